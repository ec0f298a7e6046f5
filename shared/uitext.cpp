// The game's menu translations: one file read into an open-addressing hash table.
#include "uitext.h"

#include "platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

struct lang_text {
    char *english; // null: a free entry
    char *translation;
};

static constexpr const char *UI_LANG_KEY[] = {"",       "english", "french",
                                              "german", "italian", "spanish"};
constexpr int LANG_ENGLISH_NUMBER = 1;
constexpr int LANG_LAST_NUMBER = 5;
constexpr unsigned FIRST_CAPACITY = 1024;
constexpr size_t LINE_SIZE = 16384;
constexpr size_t SIGNATURE_SIZE = 64;

static int g_lang = LANG_ENGLISH_NUMBER;
static lang_text *g_tab;
static unsigned g_cap;
static unsigned g_n;
static char line[LINE_SIZE];

static void free_table() {
    for (unsigned i = 0; i < g_cap; ++i) {
        std::free(g_tab[i].english);
        std::free(g_tab[i].translation);
    }
    std::free(g_tab);
    g_tab = nullptr;
    g_cap = 0;
    g_n = 0;
}

static uint32_t fnv1a(const char *text) {
    uint32_t h = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

// The entry holding `english`, or the free entry where it would go.
static lang_text *probe(lang_text *tab, unsigned cap, const char *english) {
    unsigned i = fnv1a(english) & (cap - 1);
    while (tab[i].english && std::strcmp(tab[i].english, english) != 0) i = (i + 1) & (cap - 1);
    return &tab[i];
}

static bool grow() {
    unsigned cap = g_cap ? g_cap * 2 : FIRST_CAPACITY;
    auto *tab = static_cast<lang_text *>(std::calloc(cap, sizeof(lang_text)));
    if (!tab) return false;
    for (unsigned i = 0; i < g_cap; ++i)
        if (g_tab[i].english) *probe(tab, cap, g_tab[i].english) = g_tab[i];
    std::free(g_tab);
    g_tab = tab;
    g_cap = cap;
    return true;
}

// Takes ownership of both texts.
static void insert(char *english, char *translation) {
    // At most half the entries are used, so probes stay short.
    if (2 * (g_n + 1) > g_cap && !grow()) {
        std::free(english);
        std::free(translation);
        return;
    }
    lang_text *e = probe(g_tab, g_cap, english);
    if (e->english) {
        std::free(e->translation);
        e->translation = translation;
        std::free(english);
        return;
    }
    e->english = english;
    e->translation = translation;
    ++g_n;
}

static char *unescape(const char *text) {
    char *out = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    if (!out) return nullptr;
    char *o = out;
    for (const char *p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            *o++ = *p;
            continue;
        }
        ++p;
        *o++ = *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
    }
    *o = 0;
    return out;
}

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The text of the line in `line` when it is an English line (`prefix` "en") or a translation
// line (`prefix` null); else null. Two characters, blanks or tabs, "=", and one space before
// the text, which keeps any further ones; blanks there that hold a tab all go (a tab would
// draw as "?").
static const char *value(const char *prefix) {
    if (std::strlen(line) < 3) return nullptr;
    bool english = std::strncmp(line, "en", 2) == 0;
    if (prefix ? std::strncmp(line, prefix, 2) != 0 : (line[0] == '#' || english)) return nullptr;
    const char *p = line + 2;
    while (is_blank(*p)) ++p;
    if (*p != '=') return nullptr;
    const char *text = ++p;
    while (is_blank(*text)) ++text;
    if (std::memchr(p, '\t', static_cast<size_t>(text - p))) return text;
    return *p == ' ' ? p + 1 : p;
}

// Trailing blanks an editor left: tabs (which would draw as "?") always go; of a
// translation's trailing spaces, no more stay than its English text ends with.
static void trim_end(char *text, const char *english) {
    size_t n = std::strlen(text), spaces = 0;
    if (english)
        for (size_t e = std::strlen(english); e > 0 && english[e - 1] == ' '; --e) ++spaces;
    size_t end = n;
    while (end > 0 && is_blank(text[end - 1])) --end;
    size_t run = n - end;
    bool tabs = std::memchr(text + end, '\t', run) != nullptr;
    if (!english && !tabs) return;
    size_t kept = english ? std::min(spaces, run) : 0;
    std::memset(text + end, ' ', kept);
    text[end + kept] = 0;
}

namespace {
// A conversion signature being written: what printf will read, in order.
struct signature_writer {
    char *out;
    size_t n = 0;
    bool whole = true; // every conversion fitted and was one printf is known to read safely

    void put(char c) {
        if (n < SIGNATURE_SIZE - 1)
            out[n++] = c;
        else
            whole = false;
    }
    void put(const char *from, const char *to) {
        while (from < to) put(*from++);
    }
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "N$" (an argument's position) at `p`: its end, else `p`.
const char *position(const char *p) {
    const char *q = p;
    while (is_digit(*q)) ++q;
    return q > p && *q == '$' ? q + 1 : p;
}

// A width or precision: digits, or "*" (with its argument's position), which printf reads.
const char *width(const char *p, signature_writer *w) {
    if (*p == '*') {
        const char *end = position(p + 1);
        w->put(p, end);
        return end;
    }
    while (is_digit(*p)) ++p;
    return p;
}

// The length modifiers, Microsoft's I, I32 and I64 among them: they decide the type read.
const char *length(const char *p) {
    if (p[0] == 'I' && ((p[1] == '3' && p[2] == '2') || (p[1] == '6' && p[2] == '4'))) return p + 3;
    while (*p && std::strchr("hlLqjztI", *p)) ++p;
    return p;
}

// One conversion, `p` just after its "%": records it and gives where the text goes on.
const char *conversion(const char *p, signature_writer *w) {
    const char *start = position(p);
    w->put(p, start); // "%1$d" and "%1$s" read the same argument as different types
    p = start;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    p = width(p, w);
    if (*p == '.') p = width(p + 1, w);
    const char *end = length(p);
    w->put(p, end);
    p = end;
    if (!*p) return p;
    // Anything else (%n, a wide or an unknown conversion) is no text for a menu to pass on.
    if (!std::strchr("diouxXeEfFgGaAcsp", *p)) w->whole = false;
    w->put(*p);
    return p + 1;
}
} // namespace

// The printf conversions of `text` in order ("%5.1f%%" gives "f", "%-*d" gives "*d", "%lu"
// gives "lu", "%2$s" gives "2$s": what printf reads, and from where). False when they do not
// all fit, or one is a conversion this check doesn't know.
static bool conversions(const char *text, char *signature) {
    signature_writer w{signature};
    for (const char *p = text; *p;) {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        p = conversion(p, &w);
    }
    signature[w.n] = 0;
    return w.whole;
}

// A text whose conversions are too many to compare whole is never taken.
static bool same_conversions(const char *a, const char *b) {
    char sa[SIGNATURE_SIZE], sb[SIGNATURE_SIZE];
    bool whole = conversions(a, sa);
    whole = conversions(b, sb) && whole;
    return whole && std::strcmp(sa, sb) == 0;
}

// A larger file is no menu translation: it is not read.
constexpr size_t FILE_MAX = 16 * 1024 * 1024;

// The line just read into `line`, the file's piece number `number`.
static void take_line(int number, const char *path, char **pending, bool *skipped) {
    if (const char *text = value("en")) {
        std::free(*pending);
        *pending = unescape(text);
        if (*pending) trim_end(*pending, nullptr);
        return;
    }
    const char *text = *pending ? value(nullptr) : nullptr;
    if (!text) return;
    char *translation = unescape(text);
    if (translation) trim_end(translation, *pending);
    if (!translation || !*translation) {
        std::free(*pending);
        std::free(translation);
    } else if (!same_conversions(*pending, translation)) {
        plat_log("uitext: %s line %d: not the same %%-conversions as the English, skipped\n",
                 path, number);
        *skipped = true;
        std::free(*pending);
        std::free(translation);
    } else {
        insert(*pending, translation);
    }
    *pending = nullptr;
}

// Lines end in "\r\n", "\n" or "\r" alone; a longer line than `line` holds comes in pieces,
// each taken as a line and counted as one.
static void read_text(std::string_view text, const char *path) {
    char *pending = nullptr;
    int number = 0;
    bool skipped = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        for (size_t p = at;; p += LINE_SIZE - 1) {
            size_t n = std::min(end, p + LINE_SIZE - 1) - p;
            std::memcpy(line, text.data() + p, n);
            line[n] = 0;
            take_line(++number, path, &pending, &skipped);
            if (p + LINE_SIZE - 1 >= end) break;
        }
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    std::free(pending);
    plat_log("uitext: %s, %u texts%s\n", path, g_n, skipped ? " (some skipped)" : "");
}

// The file's bytes, at most FILE_MAX of them; false when it can't be read whole.
static bool read_bytes(FILE *f, std::string *bytes) {
    char buf[16384];
    size_t n;
    while (bytes->size() <= FILE_MAX && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    return bytes->size() <= FILE_MAX && !std::ferror(f);
}

void ui_lang_load(int language) {
    if (language < LANG_ENGLISH_NUMBER || language > LANG_LAST_NUMBER)
        language = LANG_ENGLISH_NUMBER;
    free_table();
    g_lang = language;
    if (language == LANG_ENGLISH_NUMBER) return;
    char path[64];
    std::snprintf(path, sizeof path, "lang/%s.txt", UI_LANG_KEY[language]);
    FILE *f = plat_fopen(path, "rb");
    if (!f) {
        plat_log("uitext: no %s, the menus stay in English\n", path);
        return;
    }
    std::string bytes;
    bool read = read_bytes(f, &bytes);
    std::fclose(f);
    if (!read) {
        plat_log("uitext: %s can't be read, the menus stay in English\n", path);
        return;
    }
    // UTF-8 with a byte-order mark or without, or UTF-16 (Notepad's "Unicode").
    int form = PLAT_TEXT_PLAIN;
    read_text(plat_text_decode(bytes, &form), path);
}

int ui_lang() {
    return g_lang;
}

const char *ui_tr(const char *text) {
    if (g_n == 0 || !text) return text;
    const lang_text *e = probe(g_tab, g_cap, text);
    return e->english ? e->translation : text;
}

unsigned ui_lang_count() {
    return g_n;
}

unsigned ui_lang_capacity() {
    return g_cap;
}
