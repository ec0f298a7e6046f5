// The action table, the bindings and controls.ini.
#include "controls.h"

#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

constexpr ctl_action g_ctl[CTL_COUNT] = {
    {"a", "DS: A", 0},
    {"b", "DS: B", 1},
    {"x", "DS: X", 10},
    {"y", "DS: Y", 11},
    {"l", "DS: L (turn the camera)", 9},
    {"r", "DS: R (turn the camera)", 8},
    {"start", "DS: START", 3},
    {"select", "DS: SELECT", 2},
    {"up", "DS: Up", 6},
    {"down", "DS: Down", 7},
    {"left", "DS: Left", 5},
    {"right", "DS: Right", 4},
    {"fast_forward", "Fast forward (hold)", -1},
    {"pause", "Pause", -1},
    {"fullscreen", "Fullscreen", -1},
    {"minimap", "Show / hide the map (top right)", -1},
    {"window_size", "Window size", -1},
    {"resolution_3d", "3D resolution", -1},
    {"classic_enhanced", "Classic / Enhanced", -1},
    {"dslite_screen", "DS Lite screen", -1},
    {"dslite_console", "DS Lite console", -1},
    {"actual_size", "Actual size", -1},
    {"volume_down", "Volume down", -1},
    {"volume_up", "Volume up", -1},
    {"reset", "Reset the game", -1},
    {"screenshot", "Screenshot", -1},
    {"bug_report", "Bug report", -1},
    {"menu", "Options menu (in the game; Esc too)", -1},
    {"journal", "Journal (quests, skills, vocations)", -1},
};

constexpr pad_button PADS[PADS_COUNT] = {
    {1, "b", {"Right face button", "Circle", "B", "A"}},
    {0, "a", {"Bottom face button", "Cross", "A", "B"}},
    {3, "y", {"Top face button", "Triangle", "Y", "X"}},
    {2, "x", {"Left face button", "Square", "X", "Y"}},
    {4, "back", {"Back / Select", "Create / Share", "View", "-"}},
    {5, "guide", {"Home / Guide", "PS button", "Xbox button", "Home"}},
    {6, "start", {"Start", "Options", "Menu", "+"}},
    {7, "leftstick", {"Left stick click", "L3", "Left stick click", "Left stick click"}},
    {8, "rightstick", {"Right stick click", "R3", "Right stick click", "Right stick click"}},
    {9, "leftshoulder", {"Left shoulder", "L1", "LB", "L"}},
    {10, "rightshoulder", {"Right shoulder", "R1", "RB", "R"}},
    {11, "dpup", {"D-pad up", nullptr, nullptr, nullptr}},
    {12, "dpdown", {"D-pad down", nullptr, nullptr, nullptr}},
    {13, "dpleft", {"D-pad left", nullptr, nullptr, nullptr}},
    {14, "dpright", {"D-pad right", nullptr, nullptr, nullptr}},
    {15, "misc1", {"Share / Capture", "Mute button", "Share", "Capture"}},
    {16, "paddle1", {"Back paddle 1", "Back button 1", nullptr, nullptr}},
    {17, "paddle2", {"Back paddle 2", "Back button 2", nullptr, nullptr}},
    {18, "paddle3", {"Back paddle 3", "Back button 3", nullptr, nullptr}},
    {19, "paddle4", {"Back paddle 4", "Back button 4", nullptr, nullptr}},
    {20, "touchpad", {"Touchpad click", "Touchpad click", nullptr, nullptr}},
    {PAD_LEFT_TRIGGER, "lefttrigger", {"Left trigger", "L2", "LT", "ZL"}},
    {PAD_RIGHT_TRIGGER, "righttrigger", {"Right trigger", "R2", "RT", "ZR"}},
};

struct ctl_default {
    uint32_t key[2];
    int32_t pad;
};

// The DS buttons follow the controller by position: DS A is the right face button, and so on.
constexpr ctl_default DEFAULTS[CTL_COUNT] = {
    {{27, 0}, 1},                   // a: X
    {{29, 0}, 0},                   // b: Z
    {{22, 0}, 3},                   // x: S
    {{4, 0}, 2},                    // y: A
    {{20, 0}, 9},                   // l: Q
    {{26, 0}, 10},                  // r: W
    {{40, 0}, 6},                   // start: Return
    {{229, 42}, 4},                 // select: Right Shift, Backspace
    {{82, 0}, 11},                  // up
    {{81, 0}, 12},                  // down
    {{80, 0}, 13},                  // left
    {{79, 0}, 14},                  // right
    {{43, 0}, PAD_NONE},            // fast_forward: Tab
    {{19, 72}, PAD_NONE},           // pause: P, Pause
    {{68, 0}, PAD_NONE},            // fullscreen: F11
    {{16, 0}, 8},                   // minimap: M
    {{60, 0}, PAD_NONE},            // window_size: F3
    {{61, 0}, PAD_NONE},            // resolution_3d: F4
    {{62, 0}, PAD_NONE},            // classic_enhanced: F5
    {{63, 0}, PAD_NONE},            // dslite_screen: F6
    {{64, 0}, PAD_NONE},            // dslite_console: F7
    {{65, 0}, PAD_NONE},            // actual_size: F8
    {{45, 0}, PAD_NONE},            // volume_down: -
    {{46, 0}, PAD_NONE},            // volume_up: =
    {{21 | KEY_CTRL, 0}, PAD_NONE}, // reset: Ctrl+R
    {{69, 0}, PAD_NONE},            // screenshot: F12
    {{67, 0}, PAD_NONE},            // bug_report: F10
    {{0, 0}, 5},                    // menu: guide
    {{13, 0}, 7},                   // journal: J
};

constexpr const char *CONTROLS_FILE = "controls.ini";
constexpr const char *CONTROLS_TEMP = "controls.ini.tmp";

constexpr const char *FILE_HEAD[] = {
    "# Velmora controls (Game > Controls on Windows). The game writes this file.\n",
    "# action = key | second key | controller button\n",
    "# Keys by name (X, Return, Left Shift, F9, -, Ctrl+R), or none.\n",
    "# Controller (by position): a (bottom) b (right) x (left) y (top) back guide start "
    "leftstick rightstick\n",
    "# leftshoulder rightshoulder lefttrigger righttrigger dpup dpdown dpleft dpright misc1 "
    "paddle1-4 touchpad, or none.\n",
};

// A controls.ini line is read in pieces of at most this many characters.
constexpr int LINE_PIECE = 299;

uint32_t g_ctl_key[CTL_COUNT][2];
int32_t g_ctl_pad[CTL_COUNT];

void controls_defaults_keys() {
    for (int i = 0; i < CTL_COUNT; ++i) {
        g_ctl_key[i][0] = DEFAULTS[i].key[0];
        g_ctl_key[i][1] = DEFAULTS[i].key[1];
    }
}

void controls_defaults_pad() {
    for (int i = 0; i < CTL_COUNT; ++i) g_ctl_pad[i] = DEFAULTS[i].pad;
}

void controls_defaults() {
    controls_defaults_keys();
    controls_defaults_pad();
}

void trim(char *text) {
    size_t n = std::strlen(text);
    while (n > 0 && std::strchr("\t\n\r ", text[n - 1])) text[--n] = 0;
}

static const char *skip_spaces(const char *text) {
    while (*text == ' ') ++text;
    return text;
}

uint32_t parse_key(const char *text) {
    static constexpr struct {
        const char *prefix;
        uint32_t flag;
    } PREFIXES[] = {{"Ctrl+", KEY_CTRL}, {"Alt+", KEY_ALT}, {"Shift+", KEY_SHIFT}};
    text = skip_spaces(text);
    if (!*text || std::strcmp(text, "none") == 0) return 0;
    uint32_t flags = 0;
    for (bool more = true; more;) {
        more = false;
        for (const auto &p : PREFIXES) {
            size_t n = std::strlen(p.prefix);
            if (std::strncmp(text, p.prefix, n) == 0) {
                flags |= p.flag;
                text += n;
                more = true;
            }
        }
    }
    SDL_Scancode sc = SDL_GetScancodeFromName(text);
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    return static_cast<uint32_t>(sc) | flags;
}

static const char *scancode_name(uint32_t key) {
    const char *name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key & KEY_SCANCODE));
    return name && *name ? name : "?";
}

static void write_key(uint32_t key, const char *last, char *buf, size_t size) {
    if (size == 0) return;
    if (key == 0) {
        std::snprintf(buf, size, "-");
        return;
    }
    std::snprintf(buf, size, "%s%s%s%s", (key & KEY_CTRL) ? "Ctrl+" : "",
                  (key & KEY_ALT) ? "Alt+" : "", (key & KEY_SHIFT) ? "Shift+" : "", last);
}

void controls_key_name(uint32_t key, char *buf, size_t size) {
    write_key(key, scancode_name(key), buf, size);
}

// The character on the key, when it is one that reads well on a label; else null.
static const char *layout_name(uint32_t key) {
    SDL_Keycode code = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(key & KEY_SCANCODE));
    if (code < 33 || code == 127 || (code & SDLK_SCANCODE_MASK)) return nullptr;
    const char *name = SDL_GetKeyName(code);
    return name && *name ? name : nullptr;
}

void controls_key_label(uint32_t key, char *buf, size_t size) {
    const char *name = key ? layout_name(key) : nullptr;
    write_key(key, name ? name : scancode_name(key), buf, size);
}

int controls_key_owner(uint32_t key, int *slot) {
    if (key == 0) return -1;
    for (int i = 0; i < CTL_COUNT; ++i) {
        for (int s = 0; s < 2; ++s) {
            if (g_ctl_key[i][s] != key) continue;
            if (slot) *slot = s;
            return i;
        }
    }
    return -1;
}

int controls_pad_owner(int32_t code) {
    if (code == PAD_NONE) return -1;
    for (int i = 0; i < CTL_COUNT; ++i)
        if (g_ctl_pad[i] == code) return i;
    return -1;
}

void controls_set_key(int ctl, int slot, uint32_t key) {
    if (ctl < 0 || ctl >= CTL_COUNT || slot < 0 || slot > 1) return;
    int owner_slot = 0;
    int owner = controls_key_owner(key, &owner_slot);
    if (owner == ctl && owner_slot == slot) return;
    if (owner >= 0) g_ctl_key[owner][owner_slot] = g_ctl_key[ctl][slot];
    g_ctl_key[ctl][slot] = key;
}

void controls_set_pad(int ctl, int32_t code) {
    if (ctl < 0 || ctl >= CTL_COUNT) return;
    int owner = controls_pad_owner(code);
    if (owner == ctl) return;
    if (owner >= 0) g_ctl_pad[owner] = g_ctl_pad[ctl];
    g_ctl_pad[ctl] = code;
}

uint32_t controls_mod_flags(unsigned modifiers) {
    uint32_t held = 0;
    if (modifiers & KMOD_CTRL) held |= KEY_CTRL;
    if (modifiers & KMOD_ALT) held |= KEY_ALT;
    if (modifiers & KMOD_SHIFT) held |= KEY_SHIFT;
    return held;
}

static int flag_count(uint32_t key) {
    return !!(key & KEY_CTRL) + !!(key & KEY_ALT) + !!(key & KEY_SHIFT);
}

int controls_key_action(int scancode, unsigned modifiers) {
    uint32_t held = controls_mod_flags(modifiers);
    int best = -1, best_flags = -1;
    for (int i = CTL_DS_COUNT; i < CTL_COUNT; ++i) {
        for (uint32_t key : g_ctl_key[i]) {
            if (key == 0 || static_cast<int>(key & KEY_SCANCODE) != scancode) continue;
            uint32_t flags = key & KEY_MODS;
            if ((flags & held) != flags) continue;
            // A plain hotkey must not fire inside a Ctrl or Alt chord meant for something else.
            if (flags == 0 && (held & (KEY_CTRL | KEY_ALT))) continue;
            if (flag_count(key) > best_flags) {
                best = i;
                best_flags = flag_count(key);
            }
        }
    }
    return best;
}

// --- reading controls.ini ---

int controls_action_named(const char *name) {
    for (int i = 0; i < CTL_COUNT; ++i)
        if (std::strcmp(g_ctl[i].name, name) == 0) return i;
    return -1;
}

static int32_t pad_named(const char *name) {
    for (const auto &p : PADS)
        if (std::strcmp(p.name, name) == 0) return p.code;
    return PAD_NONE;
}

// A larger file is no controls file: it reads as one that can't be read.
constexpr size_t FILE_MAX = 1048576;

// 1 and the file's text as UTF-8 with the form it was saved in, 0 when there is no file, -1
// when there is one that can't be read (also a FIFO, a device or a folder there).
static int read_file_text(std::string *text, int *form) {
    *form = PLAT_TEXT_PLAIN;
    text->clear();
    FILE *f = plat_fopen(CONTROLS_FILE, "rb");
    if (!f) return plat_exists(CONTROLS_FILE) ? -1 : 0;
    std::string bytes;
    char buf[8192];
    size_t n;
    while (bytes.size() <= FILE_MAX && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool ok = bytes.size() <= FILE_MAX && !std::ferror(f);
    std::fclose(f);
    if (!ok) return -1;
    *text = plat_text_decode(bytes, form);
    return 1;
}

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

static bool is_trailing(char c) {
    return is_blank(c) || c == '\r' || c == '\n';
}

namespace {
// A piece of a line as the reader takes it: at most LINE_PIECE bytes, spans in the text.
struct ctl_piece {
    size_t begin, end;
    size_t line_begin, line_end;
    int line;     // the line's number, from 1
    bool comment; // the line begins, after blanks, with "#"
};

// What a piece sets: the action (-1: none) and its three fields, spans in the text.
struct ctl_binding {
    int ctl = -1;
    size_t field[3][2] = {};
};
} // namespace

// Lines end in "\r\n", "\n" or "\r" alone (an old Mac editor's).
template <class Visit> static void each_piece(std::string_view text, Visit visit) {
    int line = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        size_t first = text.find_first_not_of(" \t", at);
        bool comment = first < end && text[first] == '#';
        ++line;
        for (size_t p = at;; p += LINE_PIECE) {
            visit(ctl_piece{p, std::min(end, p + LINE_PIECE), at, end, line, comment});
            if (p + LINE_PIECE >= end) break;
        }
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// The span of a field between `begin` and `end`, without the blanks around it.
static void field_span(std::string_view s, size_t begin, size_t end, size_t offset, size_t *out) {
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_trailing(s[end - 1])) --end;
    out[0] = offset + begin;
    out[1] = offset + end;
}

// "name = key | second key | button": blanks and tabs may stand around the name and the
// fields; a piece is read up to a NUL byte in it, as a C string.
static ctl_binding binding_of(std::string_view text, const ctl_piece &p) {
    ctl_binding b;
    std::string_view s = text.substr(p.begin, p.end - p.begin);
    s = s.substr(0, s.find('\0'));
    if (s.empty() || s[0] == '#') return b;
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) return b;
    size_t name[2];
    field_span(s, 0, eq, 0, name);
    int ctl = controls_action_named(std::string(s.substr(name[0], name[1] - name[0])).c_str());
    size_t bar1 = s.find(" | ", eq + 1);
    size_t bar2 = bar1 == std::string_view::npos ? bar1 : s.find(" | ", bar1 + 3);
    if (ctl < 0 || bar2 == std::string_view::npos) return b;
    field_span(s, eq + 1, bar1, p.begin, b.field[0]);
    field_span(s, bar1 + 3, bar2, p.begin, b.field[1]);
    field_span(s, bar2 + 3, s.size(), p.begin, b.field[2]);
    b.ctl = ctl;
    return b;
}

static std::string field_text(std::string_view text, const ctl_binding &b, int k) {
    return std::string(text.substr(b.field[k][0], b.field[k][1] - b.field[k][0]));
}

// What the player wrote can be read: a known name, "none", or nothing; "?" is how a key
// without a name is written.
static bool readable(const std::string &field, bool pad) {
    if (field.empty() || field == "none" || (!pad && field == "?")) return true;
    return pad ? pad_named(field.c_str()) != PAD_NONE : parse_key(field.c_str()) != 0;
}

static bool understood(std::string_view text, const ctl_piece &p, const ctl_binding &b) {
    std::string_view s = text.substr(p.begin, p.end - p.begin);
    if (p.comment || s.find_first_not_of(" \t") == std::string_view::npos) return true;
    if (b.ctl < 0) return false;
    for (int k = 0; k < 3; ++k)
        if (!readable(field_text(text, b, k), k == 2)) return false;
    return true;
}

// Lines not understood that were told of in this run ("<number>:<text>"), and the first of the
// last load's that the launcher has not yet taken.
static std::set<std::string> g_told;
static int g_unread_line = 0;
static std::string g_unread_text;

// A line as it may be shown: control bytes as "?", cut after a whole character.
static std::string shown_line(std::string_view line) {
    constexpr size_t SHOWN_MAX = 60;
    std::string out;
    for (char c : line) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (out.size() <= SHOWN_MAX) return out;
    size_t cut = SHOWN_MAX;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    return out.substr(0, cut) + "\xE2\x80\xA6";
}

static void tell_unread(int line, std::string_view text) {
    std::string shown = shown_line(text);
    if (!g_told.insert(std::to_string(line) + ":" + shown).second) return;
    std::fprintf(stderr, "controls: controls.ini line %d isn't understood and stays as it is: %s\n",
                 line, shown.c_str());
    if (g_unread_line) return;
    g_unread_line = line;
    g_unread_text = shown;
}

int controls_take_unread(int *line, char *text, size_t size) {
    if (!g_unread_line) return 0;
    *line = g_unread_line;
    if (size) std::snprintf(text, size, "%s", g_unread_text.c_str());
    g_unread_line = 0;
    g_unread_text.clear();
    return 1;
}

void controls_load() {
    controls_defaults();
    std::string text;
    int form;
    if (read_file_text(&text, &form) != 1) return;
    int told_line = 0;
    each_piece(text, [&](const ctl_piece &p) {
        ctl_binding b = binding_of(text, p);
        if (b.ctl >= 0) {
            g_ctl_key[b.ctl][0] = parse_key(field_text(text, b, 0).c_str());
            g_ctl_key[b.ctl][1] = parse_key(field_text(text, b, 1).c_str());
            g_ctl_pad[b.ctl] = pad_named(field_text(text, b, 2).c_str());
        }
        if (p.line == told_line || understood(text, p, b)) return;
        told_line = p.line;
        tell_unread(p.line, std::string_view(text).substr(p.line_begin, p.line_end - p.line_begin));
    });
}

// --- writing controls.ini ---

static const char *pad_file_name(int32_t code) {
    for (const auto &p : PADS)
        if (p.code == code) return p.name;
    return "none";
}

static std::string key_file_name(uint32_t key) {
    char buf[64];
    if (key == 0) return "none";
    controls_key_name(key, buf, sizeof buf);
    return buf;
}

static std::string binding_line(int i) {
    return std::string(g_ctl[i].name) + " = " + key_file_name(g_ctl_key[i][0]) + " | " +
           key_file_name(g_ctl_key[i][1]) + " | " + pad_file_name(g_ctl_pad[i]);
}

// The line ends of the platform's text files, which the game's reader expects there.
static const char *own_line_end() {
    return plat_conv().batch_scripts ? "\r\n" : "\n";
}

static std::string fresh_text() {
    std::string out;
    for (const char *line : FILE_HEAD)
        out += std::string(line, std::strlen(line) - 1) + own_line_end();
    for (int i = 0; i < CTL_COUNT; ++i) out += binding_line(i) + own_line_end();
    return out;
}

// A file's own line end, for the lines added to it.
static std::string line_end_of(std::string_view text) {
    size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return own_line_end();
    if (text[at] == '\n') return "\n";
    return text.compare(at, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

static bool at_defaults(int i) {
    return g_ctl_key[i][0] == DEFAULTS[i].key[0] && g_ctl_key[i][1] == DEFAULTS[i].key[1] &&
           g_ctl_pad[i] == DEFAULTS[i].pad;
}

namespace {
struct ctl_edit {
    size_t begin, end;
    std::string with;
};
} // namespace

// The fields of the line that counts for action `i` whose bindings changed, with the file form
// of the new ones; everything else on the line stays as the player wrote it.
static std::vector<ctl_edit> field_edits(std::string_view text, const ctl_binding &b, int i,
                                         int64_t *growth) {
    std::vector<ctl_edit> edits;
    *growth = 0;
    for (int k = 0; k < 3; ++k) {
        std::string was = field_text(text, b, k);
        bool same = k < 2 ? parse_key(was.c_str()) == g_ctl_key[i][k]
                          : pad_named(was.c_str()) == g_ctl_pad[i];
        if (same) continue;
        std::string now = k < 2 ? key_file_name(g_ctl_key[i][k]) : pad_file_name(g_ctl_pad[i]);
        *growth += static_cast<int64_t>(now.size()) - static_cast<int64_t>(was.size());
        edits.push_back({b.field[k][0], b.field[k][1], now});
    }
    return edits;
}

// The player's file with the bindings of now: each action's line that counts (the last one)
// gets the changed fields. An action without one gets a line at the end when it is away from
// its defaults; so does one whose line the launcher doesn't understand (that line stays as the
// player wrote it) or would grow past what a reader takes as one line.
static std::string updated_text(std::string text) {
    ctl_binding counting[CTL_COUNT];
    ctl_piece where[CTL_COUNT] = {};
    each_piece(text, [&](const ctl_piece &p) {
        ctl_binding b = binding_of(text, p);
        if (b.ctl < 0) return;
        counting[b.ctl] = b;
        where[b.ctl] = p;
    });
    std::vector<ctl_edit> edits;
    std::vector<int> added;
    for (int i = 0; i < CTL_COUNT; ++i) {
        if (counting[i].ctl < 0) {
            if (!at_defaults(i)) added.push_back(i);
            continue;
        }
        int64_t growth = 0;
        std::vector<ctl_edit> mine = field_edits(text, counting[i], i, &growth);
        auto line = static_cast<int64_t>(where[i].line_end - where[i].line_begin);
        if (mine.empty()) continue;
        if (understood(text, where[i], counting[i]) && line + growth <= LINE_PIECE)
            edits.insert(edits.end(), mine.begin(), mine.end());
        else
            added.push_back(i);
    }
    std::sort(edits.begin(), edits.end(),
              [](const ctl_edit &a, const ctl_edit &b) { return a.begin > b.begin; });
    for (const ctl_edit &e : edits) text.replace(e.begin, e.end - e.begin, e.with);
    if (added.empty()) return text;
    std::string end = line_end_of(text);
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += end;
    for (int i : added) text += binding_line(i) + end;
    return text;
}

int controls_save() {
    std::string ignored;
    if (plat_get_env("VLMR_NO_SETTINGS", &ignored)) return 1;
    std::string text;
    int form;
    int got = read_file_text(&text, &form);
    // A file that can't be read may hold the player's bindings: it is never replaced.
    if (got < 0) return 0;
    std::string bytes =
        plat_text_encode(got && !text.empty() ? updated_text(text) : fresh_text(), form);
    FILE *f = plat_fopen_fresh(CONTROLS_TEMP, "wb");
    if (!f) return 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                   !std::ferror(f) && plat_file_sync(f);
    bool closed = std::fclose(f) == 0;
    // The game reads this file too: it is replaced whole or not at all.
    if (!written || !closed || !plat_rename(CONTROLS_TEMP, CONTROLS_FILE)) {
        plat_delete(CONTROLS_TEMP);
        return 0;
    }
    return 1;
}
