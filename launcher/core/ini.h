// The flat "key = value" text store behind settings.ini and launcher.ini.
// A file is always handled whole, as one zero-terminated heap text (malloc'd; free() it,
// or hold it in an ini_text).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

// Files above this size count as unreadable.
constexpr long INI_MAX_SIZE = 1048576;

struct ini_free {
    void operator()(char *p) const { std::free(p); }
};
using ini_text = std::unique_ptr<char, ini_free>;

// 1 read (also empty), 0 no such file, -1 exists but can't be read. `*text` always
// receives a heap text (empty unless 1); it is null only when even that failed (-1).
int ini_load(const char *path, char **text);
// 1 and the value of the last line that sets `key`, cut to capacity - 1 bytes; 0 and
// `dst` untouched when no line sets it or `text` is null.
int ini_get(const char *text, const char *key, char *dst, size_t capacity);
// A new heap text with `key` set to `value`, every other byte kept; null when out of memory.
char *ini_set(const char *text, const char *key, const char *value);
// 1 when `path` now holds exactly `text`, replaced through "<path>.tmp" and a rename.
int ini_save(const char *path, const char *text);
// 1 when the file at `path` now sets `key` to `value`. A file that exists but can't be
// read is never replaced; a missing file starts as "settings_version = 5\n".
int settings_update(const char *path, const char *key, const char *value);
