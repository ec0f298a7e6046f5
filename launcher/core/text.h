// The launcher's own texts in five languages, looked up by key.
#pragma once

// Language numbers; each is also the column of that language in a row.
enum { LANG_ENGLISH = 1, LANG_FRENCH = 2, LANG_GERMAN = 3, LANG_ITALIAN = 4, LANG_SPANISH = 5 };

// Languages by number 0..5 (0 is never chosen): the notes suffix and the settings.ini name.
extern const char *const NOTES_LANG[6];
extern const char *const LANG_NAMES[6];

// The launcher's language for a locale name ("de_DE.UTF-8", "fr", "es-419"): its language
// part when it is one of the five, else English.
int tr_language_of_locale(const char *locale);

constexpr int TR_ROWS = 160;

// Text of `key` in the current language; the English text when that cell is missing;
// `key` itself (the same pointer) when no row has that key.
const char *tr(const char *key);
// Same as tr for an explicit language; a number outside 1..5 means English.
const char *tr_in(const char *key, int language);
// Sets the current language; a number outside 1..5 sets English. Safe from any thread.
void tr_set_language(int language);
// Key of row 0..TR_ROWS-1, or nullptr for any other number.
const char *tr_key(int row);
// 1 when the row and language exist and that cell is present and non-empty.
int tr_has(int row, int language);
