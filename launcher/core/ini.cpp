/*
 * Settings are read and edited as raw text: one scanner finds the value of the last line that sets
 * a key, and every other byte stays as it was. ini_get copies the span the scanner finds, while
 * ini_set splices a new value over it or appends a line. ini_load and ini_save move whole texts
 * between disk and heap. settings_update chains load, set and save, and gives up at the first step
 * that fails.
 */
#include "core/ini.h"

#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string_view>

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Span of the value of the last line that sets `key`; begin == end for an empty value.
static int find_last(const char *text, const char *key, const char **begin, const char **end) {
    if (!text) return 0;
    std::string_view k = key;
    int found = 0;
    for (const char *line = text; *line;) {
        const char *eol = std::strchr(line, '\n');
        if (!eol) eol = line + std::strlen(line);
        const char *p = line;
        while (p < eol && is_blank(*p)) ++p;
        // The length test keeps the comparison inside the line. This matches only a prefix: for
        // key "mode", the line "mode2 = x" passes here and is dropped at the '=' test below.
        if (static_cast<size_t>(eol - p) >= k.size() && std::string_view(p, k.size()) == k) {
            p += k.size();
            while (p < eol && is_blank(*p)) ++p;
            if (p < eol && *p == '=') {
                ++p;
                while (p < eol && is_blank(*p)) ++p;
                // Dropping '\r' keeps a CRLF ending out of the value. It stays in the text after
                // the span, so ini_set preserves it.
                const char *e = eol;
                while (e > p && (is_blank(e[-1]) || e[-1] == '\r')) --e;
                *begin = p;
                *end = e;
                // The scan goes on after a hit, so a later duplicate replaces this span.
                found = 1;
            }
        }
        line = *eol ? eol + 1 : eol;
    }
    return found;
}

int ini_get(const char *text, const char *key, char *dst, size_t capacity) {
    const char *b, *e;
    if (!find_last(text, key, &b, &e) || capacity == 0) return 0;
    size_t n = static_cast<size_t>(e - b);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(dst, b, n);
    dst[n] = 0;
    return 1;
}

char *ini_set(const char *text, const char *key, const char *value) {
    if (!text) text = "";
    size_t tlen = std::strlen(text), klen = std::strlen(key), vlen = std::strlen(value);
    // Appending needs at most 6 bytes beyond the three lengths: two newlines, " = " and the NUL.
    char *out = static_cast<char *>(std::malloc(tlen + klen + vlen + 8));
    if (!out) return nullptr;
    const char *b, *e;
    if (find_last(text, key, &b, &e)) {
        size_t head = static_cast<size_t>(b - text);
        std::memcpy(out, text, head);
        std::memcpy(out + head, value, vlen);
        // The rest of the text follows with its NUL. Setting a to 10 in "a = 1\r\nb = 2" keeps the
        // 4 bytes "a = ", writes "10", then copies "\r\nb = 2".
        std::strcpy(out + head + vlen, e);
        return out;
    }
    std::memcpy(out, text, tlen);
    char *p = out + tlen;
    // Without this newline the new key would be glued to an unfinished last line.
    if (tlen > 0 && text[tlen - 1] != '\n') *p++ = '\n';
    std::memcpy(p, key, klen);
    p += klen;
    std::memcpy(p, " = ", 3);
    p += 3;
    std::memcpy(p, value, vlen);
    p += vlen;
    *p++ = '\n';
    *p = 0;
    return out;
}

static char *empty_text() {
    return static_cast<char *>(std::calloc(1, 1));
}

// Reads the whole of an open file of at most INI_MAX_SIZE bytes; null on any failure.
static char *read_whole(FILE *f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return nullptr;
    long size = std::ftell(f);
    if (size < 0 || size > INI_MAX_SIZE || std::fseek(f, 0, SEEK_SET) != 0) return nullptr;
    char *buf = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
    if (!buf) return nullptr;
    size_t n = std::fread(buf, 1, static_cast<size_t>(size), f);
    // A short read is a failure, so that settings_update can't save a truncated text back.
    if (n != static_cast<size_t>(size)) {
        std::free(buf);
        return nullptr;
    }
    buf[size] = 0;
    return buf;
}

int ini_load(const char *path, char **text) {
    *text = empty_text();
    if (!*text) return -1;
    // A folder opens on some systems but is no settings file that can be read.
    if (plat_is_dir(path)) return -1;
    FILE *f = plat_fopen(path, "rb");
    // Telling "exists but won't open" from "missing" matters: settings_update starts a fresh text
    // only for 0.
    if (!f) return plat_exists(path) ? -1 : 0;
    char *whole = read_whole(f);
    std::fclose(f);
    if (!whole) return -1;
    std::free(*text);
    *text = whole;
    return 1;
}

int ini_save(const char *path, const char *text) {
    char tmp[1100];
    int n = std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    // A cut name would point at some other file, so a path too long for the buffer fails before
    // anything is opened.
    if (n < 0 || n >= static_cast<int>(sizeof tmp)) return 0;
    FILE *f = plat_fopen_fresh(tmp, "wb");
    if (!f) return 0;
    size_t len = std::strlen(text);
    bool ok = std::fwrite(text, 1, len, f) == len && plat_file_sync(f);
    // fclose comes first so that the file is closed even after a failed write, and its own failure
    // counts too.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        plat_delete(tmp);
        return 0;
    }
    return plat_rename(tmp, path);
}

int settings_update(const char *path, const char *key, const char *value) {
    char *raw = nullptr;
    int got = ini_load(path, &raw);
    // Takes ownership before the early return, because ini_load hands over a heap text on -1 as
    // well.
    ini_text text(raw);
    if (got < 0) return 0;
    const char *base = got == 0 ? "settings_version = 5\n" : text.get();
    ini_text updated(ini_set(base, key, value));
    return updated && ini_save(path, updated.get()) ? 1 : 0;
}
