#include "update.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// strtol clamped to 32 bits, so that the key arithmetic below can never overflow.
static int32_t read_int(const char *s, const char **end) {
    char *e = nullptr;
    long v = std::strtol(s, &e, 10);
    *end = e;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t version_key(const char *text) {
    if (!text || (text[0] != 'v' && text[0] != 'V')) return -1;
    const char *end;
    int64_t major = read_int(text + 1, &end);
    int64_t minor = 0;
    if (*end == '.') minor = read_int(end + 1, &end);
    int64_t nightly = 9999; // a nightly sorts below the release of the same number
    if (const char *n = std::strstr(text, "nightly")) nightly = read_int(n + 7, &end);
    // Majors from 26 up belong to an older numbering and rank below 0 to 25.
    if (major < 26) major += 1000;
    return major * 100000000 + minor * 100000 + nightly;
}

int update_newer(const char *a, const char *b) {
    return version_key(a) > version_key(b) ? 1 : 0;
}
