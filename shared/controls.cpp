// The action table, the bindings and controls.ini.
#include "controls.h"

#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string>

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

static void read_line(char *line) {
    if (line[0] == '#') return;
    char *eq = std::strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    trim(line);
    int ctl = controls_action_named(skip_spaces(line));
    if (ctl < 0) return;
    char *first = eq + 1;
    char *bar1 = std::strstr(first, " | ");
    if (!bar1) return;
    char *second = bar1 + 3;
    char *bar2 = std::strstr(second, " | ");
    if (!bar2) return;
    char *third = bar2 + 3;
    *bar1 = 0;
    *bar2 = 0;
    trim(first);
    trim(second);
    trim(third);
    g_ctl_key[ctl][0] = parse_key(first);
    g_ctl_key[ctl][1] = parse_key(second);
    g_ctl_pad[ctl] = pad_named(skip_spaces(third));
}

void controls_load() {
    controls_defaults();
    FILE *f = plat_fopen(CONTROLS_FILE, "r");
    if (!f) return;
    char line[LINE_PIECE + 1];
    while (std::fgets(line, sizeof line, f)) read_line(line);
    std::fclose(f);
}

// --- writing controls.ini ---

static const char *pad_file_name(int32_t code) {
    for (const auto &p : PADS)
        if (p.code == code) return p.name;
    return "none";
}

static void key_file_name(uint32_t key, char (&buf)[64]) {
    if (key == 0)
        std::snprintf(buf, sizeof buf, "none");
    else
        controls_key_name(key, buf, sizeof buf);
}

static bool write_all(FILE *f) {
    for (const char *line : FILE_HEAD) std::fputs(line, f);
    for (int i = 0; i < CTL_COUNT; ++i) {
        char k0[64], k1[64];
        key_file_name(g_ctl_key[i][0], k0);
        key_file_name(g_ctl_key[i][1], k1);
        std::fprintf(f, "%s = %s | %s | %s\n", g_ctl[i].name, k0, k1, pad_file_name(g_ctl_pad[i]));
    }
    return !std::ferror(f) && plat_file_sync(f);
}

int controls_save() {
    std::string ignored;
    if (plat_get_env("VLMR_NO_SETTINGS", &ignored)) return 1;
    FILE *f = plat_fopen_fresh(CONTROLS_TEMP, "w");
    if (!f) return 0;
    bool written = write_all(f);
    bool closed = std::fclose(f) == 0;
    // The game reads this file too: it is replaced whole or not at all.
    if (!written || !closed || !plat_rename(CONTROLS_TEMP, CONTROLS_FILE)) {
        plat_delete(CONTROLS_TEMP);
        return 0;
    }
    return 1;
}
