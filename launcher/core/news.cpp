#include "core/news.h"

#include "platform.h"
#include "update.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Only this many notes files take part in the local listing; the rest are never looked at.
constexpr int NEWS_MAX_TAGS = 128;
constexpr size_t NEWS_TAG_SIZE = sizeof(news_item::tag);

// The local listing's working storage, kept off the stack; only news_local uses it, and only
// on the main thread.
static char g_tags[NEWS_MAX_TAGS][NEWS_TAG_SIZE];
static char g_text[16384];

// --- JSON -----------------------------------------------------------------

// The four hex digits at `p` (fewer before the end: -1).
static int hex4(const char *p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

static bool high_surrogate(const char *p) {
    int v = hex4(p);
    return v >= 0xD800 && v <= 0xDBFF;
}

static bool low_surrogate(const char *p) {
    int v = hex4(p);
    return v >= 0xDC00 && v <= 0xDFFF;
}

void json_string(const char **cursor, char *out, size_t out_size) {
    if (!cursor || !*cursor) return;
    const char *p = *cursor;
    size_t len = 0;
    while (*p && *p != '"') {
        char c = *p++;
        // A backslash that ends the text has nothing to escape and stays itself.
        if (c == '\\' && *p) {
            char e = *p++;
            if (e == 'n' || e == 'r' || e == 't') {
                c = ' ';
            } else if (e == 'u') {
                c = '?';
                // a character beyond U+FFFF is two escapes, a surrogate pair: still one "?"
                bool high = high_surrogate(p);
                for (int i = 0; i < 4 && *p; ++i) ++p;
                if (high && p[0] == '\\' && p[1] == 'u' && low_surrogate(p + 2)) p += 6;
            } else {
                c = e;
            }
        }
        if (out && len + 1 < out_size) out[len++] = c;
    }
    if (out && out_size > 0) out[len] = 0;
    if (*p == '"') ++p;
    *cursor = p;
}

namespace {
// What the release-list scanner remembers between characters. Release objects sit at depth 2.
struct release_scan {
    int64_t depth = 0; // wide enough that no text can overflow it
    bool expect_value = false;
    bool in_release = false;
    bool draft = false;
    bool prerelease = false;
    char key[32] = {};
    news_item item = {};
};
} // namespace

static bool looks_like_version(std::string_view tag) {
    return tag.starts_with('v') && tag.find_first_of("/\\:") == std::string_view::npos &&
           tag.find("..") == std::string_view::npos;
}

// `text` into `out` (`size` bytes with the NUL). A text too long is cut after its last whole
// UTF-8 character and ends in "…" (where the buffer holds a few characters besides).
static void put_title(std::string_view text, char *out, size_t size) {
    if (size == 0) return;
    constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
    bool cut = text.size() > size - 1;
    size_t room = !cut ? text.size() : size >= 8 ? size - 1 - ELLIPSIS.size() : size - 1;
    // never before a continuation byte: the character it belongs to would lose its end
    if (cut)
        while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) --room;
    std::string_view kept = text.substr(0, room);
    if (cut && size >= 8)
        while (kept.ends_with(' ')) kept.remove_suffix(1);
    std::memcpy(out, kept.data(), kept.size());
    size_t n = kept.size();
    if (cut && size >= 8) {
        std::memcpy(out + n, ELLIPSIS.data(), ELLIPSIS.size());
        n += ELLIPSIS.size();
    }
    out[n] = 0;
}

static void read_value(release_scan &s, const char **p) {
    std::string_view key = s.key;
    if (key == "tag_name") {
        json_string(p, s.item.tag, sizeof s.item.tag);
    } else if (key == "name") {
        // read longer than it can be kept, to tell a title that must be cut
        char name[1024];
        json_string(p, name, sizeof name);
        put_title(name, s.item.title, sizeof s.item.title);
    } else if (key == "published_at") {
        char stamp[32];
        json_string(p, stamp, sizeof stamp);
        std::snprintf(s.item.date, sizeof s.item.date, "%.10s", stamp);
    } else {
        json_string(p, nullptr, 0);
    }
    s.expect_value = false;
}

// Strings are read whole so that brackets and quotes inside them are never counted.
static void on_quote(release_scan &s, const char **p) {
    ++*p;
    if (s.depth == 2 && s.expect_value)
        read_value(s, p);
    else if (s.depth == 2)
        json_string(p, s.key, sizeof s.key);
    else
        json_string(p, nullptr, 0);
}

static void on_open(release_scan &s, char c) {
    ++s.depth;
    if (c == '{' && s.depth == 2) {
        s.item = {};
        s.draft = s.prerelease = false;
        s.in_release = true;
        s.expect_value = false;
    }
    // An object or array as a value (author, assets): its keys are not the release's.
    if (s.depth == 3) s.expect_value = false;
}

// 1 when the release that ends here went into `slot`.
static int on_close(release_scan &s, char c, news_item *slot) {
    int added = 0;
    if (s.depth == 2) {
        if (c == '}' && s.in_release && !s.draft && !s.prerelease &&
            looks_like_version(s.item.tag)) {
            if (!s.item.title[0])
                std::snprintf(s.item.title, sizeof s.item.title, "%s", s.item.tag);
            *slot = s.item;
            added = 1;
        }
        s.in_release = false;
    }
    --s.depth;
    return added;
}

// true, false or null: only draft and prerelease care which.
static void on_literal(release_scan &s, char c, const char **p) {
    std::string_view key = s.key;
    if (key == "draft")
        s.draft = c == 't';
    else if (key == "prerelease")
        s.prerelease = c == 't';
    while (**p && **p != ',' && **p != '}') ++*p;
    s.expect_value = false;
}

int news_from_github(const char *json_text, news_item *items, int max) {
    if (!json_text || !*json_text || !items || max < 1) return 0;
    release_scan s;
    int n = 0;
    const char *p = json_text;
    while (*p && n < max) {
        char c = *p;
        if (c == '"') {
            on_quote(s, &p);
        } else if (c == '[' || c == '{') {
            on_open(s, c);
            ++p;
        } else if (c == ']' || c == '}') {
            n += on_close(s, c, &items[n]);
            ++p;
        } else if (s.depth == 2 && (c == ':' || c == ',')) {
            s.expect_value = c == ':';
            ++p;
        } else if (s.depth == 2 && s.expect_value && (c == 't' || c == 'f' || c == 'n')) {
            on_literal(s, c, &p);
        } else {
            ++p;
        }
    }
    return n;
}

// --- notes files ----------------------------------------------------------

static bool is_blank(char c) {
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

// Release notes begin "Velmora Ravere v3.2: what changed"; the version is already on show.
static std::string_view without_product(std::string_view line) {
    size_t colon = line.find(':');
    if (!line.starts_with("Velmora Ravere ") || colon == std::string_view::npos) return line;
    line.remove_prefix(colon + 1);
    while (line.starts_with(' ')) line.remove_prefix(1);
    return line;
}

// Covers ASCII and the Latin-1 small letters, which is what the notes' languages start with.
static void capitalise(char *title) {
    auto *t = reinterpret_cast<unsigned char *>(title);
    if (t[0] >= 'a' && t[0] <= 'z') {
        t[0] = static_cast<unsigned char>(t[0] - 'a' + 'A');
    } else if (t[0] == 0xC3 && t[1] >= 0xA0 && t[1] <= 0xBE && t[1] != 0xB7) {
        t[1] = static_cast<unsigned char>(t[1] - 0x20); // t[1] is at worst the NUL
    }
}

int news_title_from_notes(const char *notes_text, char *title, size_t title_size) {
    if (!notes_text) return 0;
    const char *p = notes_text;
    while (is_blank(*p)) ++p;
    if (!*p) return 0;
    std::string_view line(p, std::strcspn(p, "\n"));
    while (line.ends_with('\r') || line.ends_with(' ')) line.remove_suffix(1);
    line = without_product(line);
    if (!title || title_size == 0) return 1;
    put_title(line, title, title_size);
    capitalise(title);
    return 1;
}

// Reads at most size - 1 bytes and NUL-terminates them. A read error counts as a file that
// didn't open: a folder named like a notes file opens on some systems but can't be read.
static bool read_text(const char *path, char *buf, size_t size) {
    FILE *f = plat_fopen(path, "rb");
    if (!f) return false;
    size_t n = 0;
    while (n < size - 1) {
        size_t got = std::fread(buf + n, 1, size - 1 - n, f);
        if (got == 0) break;
        n += got;
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    buf[ok ? n : 0] = 0;
    return ok;
}

static bool is_notes_name(std::string_view name) {
    return name.size() >= 5 && name.size() <= 23 && name.starts_with('v') && name.ends_with(".md");
}

static int collect_tags(const std::vector<std::string> &names) {
    int n = 0;
    for (const std::string &name : names) {
        if (n == NEWS_MAX_TAGS) break;
        if (!is_notes_name(name)) continue;
        std::snprintf(g_tags[n++], NEWS_TAG_SIZE, "%.*s", static_cast<int>(name.size() - 3),
                      name.data());
    }
    return n;
}

// Insertion sort moving a tag only past strictly older ones, so equal versions keep the
// folder's order.
static void sort_newest_first(int n) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && update_newer(g_tags[j], g_tags[j - 1]); --j)
            std::swap(g_tags[j], g_tags[j - 1]);
}

static void local_item(const char *folder, const char *language, const char *tag, news_item *item) {
    char path[1200];
    bool opened = false;
    if (language && *language) {
        std::snprintf(path, sizeof path, "%.900s/%.8s/%.23s.md", folder, language, tag);
        opened = read_text(path, g_text, sizeof g_text);
    }
    if (!opened) {
        std::snprintf(path, sizeof path, "%.900s/%.23s.md", folder, tag);
        opened = read_text(path, g_text, sizeof g_text);
    }
    *item = {};
    std::snprintf(item->tag, sizeof item->tag, "%s", tag);
    if (!opened || !news_title_from_notes(g_text, item->title, sizeof item->title))
        std::snprintf(item->title, sizeof item->title, "%s", tag);
}

int news_local(const char *folder, const char *language, news_item *items, int max) {
    std::vector<std::string> names;
    if (!folder || !items || max < 1 || !plat_list_dir(folder, &names)) return 0;
    int n = collect_tags(names);
    sort_newest_first(n);
    int count = std::min(n, max);
    for (int i = 0; i < count; ++i) local_item(folder, language, g_tags[i], &items[i]);
    return count;
}

// Unlike the local listing, a blank translation here falls through to the English notes.
static bool title_from_file(const char *path, news_item *item) {
    char text[4096];
    return read_text(path, text, sizeof text) &&
           news_title_from_notes(text, item->title, sizeof item->title);
}

void news_titles_from_notes(news_item *items, int count, const char *language) {
    if (!items) return;
    for (int i = 0; i < count; ++i) {
        char path[128];
        if (language && *language) {
            std::snprintf(path, sizeof path, "notes/%s/%.23s.md", language, items[i].tag);
            if (title_from_file(path, &items[i])) continue;
        }
        std::snprintf(path, sizeof path, "notes/%.23s.md", items[i].tag);
        title_from_file(path, &items[i]);
    }
}
