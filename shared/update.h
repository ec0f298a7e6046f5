// Keeping the project up to date from GitHub. Shared by the launcher and the game.
#pragma once

#include <cstdint>

// Version texts ("v3.2", "v3.2-nightly7") are at most 31 characters in 32-byte arrays.
constexpr int VERSION_TEXT_SIZE = 32;

// Ordering key of a version text; -1 when it is null or doesn't begin with "v" or "V".
int64_t version_key(const char *text);
// 1 when `a` is newer than `b` (a strictly greater key).
int update_newer(const char *a, const char *b);
