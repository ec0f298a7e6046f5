// The news panel's list: the newest releases with their tag, date and one-line title, taken
// from GitHub's release list or, offline, from the notes files shipped in the game folder
// ("notes/<tag>.md" in English, "notes/<code>/<tag>.md" translated).
#pragma once

#include <cstddef>

struct news_item {
    char tag[24];    // "v3.1"
    char date[11];   // "2024-05-01", or empty
    char title[160]; // UTF-8, at most 159 bytes; a longer one is cut after a whole character
                     // and ends in "…"
};
static_assert(sizeof(news_item) == 195);

// Reads one JSON string. `*cursor` points just after the opening quote and is left just after
// the closing one, or at the end of the text. Escapes \n, \r and \t give a blank, \uXXXX gives
// "?" (a surrogate pair of two escapes one "?"), any other escaped character stands for
// itself; other bytes (UTF-8) pass unchanged.
// What doesn't fit in `out` (with its NUL) is dropped. `out` may be null to skip the string.
void json_string(const char **cursor, char *out, size_t out_size);

// Fills up to `max` items, in list order, from the text of a GitHub release list: published,
// not pre-release, with a tag that looks like a version. Returns how many.
int news_from_github(const char *json_text, news_item *items, int max);

// 1 and the first non-blank line of a notes text, cut to title_size - 1 bytes, without a
// leading "Velmora Ravere <version>:" and with its first letter capitalised; 0 and `title`
// untouched when the text holds nothing but blanks.
int news_title_from_notes(const char *notes_text, char *title, size_t title_size);

// Fills up to `max` items from the notes files in `folder`, newest version first, titled from
// the notes in `language` (a code such as "fr"; null or "" for English) or else in English.
// Dates stay empty. Returns how many (0 when the folder can't be read). Main thread only.
int news_local(const char *folder, const char *language, news_item *items, int max);

// Gives each of the first `count` items the title of its notes file under "notes" in the
// working folder, in `language` or else in English; items without such a title keep theirs.
void news_titles_from_notes(news_item *items, int count, const char *language);
