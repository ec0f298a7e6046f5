/*
 * Checks the table of key and controller bindings from its defaults through parsing, rebinding and
 * controls.ini to what counts as held on a keyboard or controller. The bindings are global arrays,
 * g_ctl_key with two slots per action and g_ctl_pad with one button, so tests reset them with
 * controls_defaults before changing them. Some changes go through controls_set_key and
 * controls_set_pad, which swap with the previous owner; others write the arrays directly to make
 * states a swap would prevent. expect_bindings then compares the whole table, so a side effect on
 * another action shows as well. File tests run load, change, save and load again in a temporary
 * folder, and controller tests feed SDL a virtual device.
 */
#include "controls.h"
#include "platform.h"
#include "test_util.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An unknown name fails the test but still gives a valid row, 0, so that callers indexing the
// arrays with the result don't write in front of them.
int ctl(const char *name) {
    int i = controls_action_named(name);
    if (i < 0) ADD_FAILURE() << "no action " << name;
    return i < 0 ? 0 : i;
}

// One action's bindings as the arrays hold them. A key is an SDL scancode with KEY_ modifier bits
// above it, and 0 is an empty slot. A pad code is SDL's button number, 100 or 101 for the left or
// right trigger, or -1 for none; 0 is a real button there, so it can't mean empty.
struct row {
    uint32_t k0, k1;
    int32_t pad;
};

// Bindings are compared as text so that a failure prints all three values, with the keys in hex
// where the modifier bits can be told from the scancode.
std::string show(const row &r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%#x %#x %d", r.k0, r.k1, r.pad);
    return buf;
}

row current(int i) {
    return {g_ctl_key[i][0], g_ctl_key[i][1], g_ctl_pad[i]};
}

// The defaults are found by running controls_defaults on the live arrays, so the bindings under
// test are copied out first and put back afterwards. Without that, expect_bindings would compare
// the defaults with themselves.
std::array<row, CTL_COUNT> defaults() {
    uint32_t keys[CTL_COUNT][2];
    int32_t pads[CTL_COUNT];
    std::memcpy(keys, g_ctl_key, sizeof keys);
    std::memcpy(pads, g_ctl_pad, sizeof pads);
    controls_defaults();
    std::array<row, CTL_COUNT> out;
    for (int i = 0; i < CTL_COUNT; ++i) out[i] = current(i);
    std::memcpy(g_ctl_key, keys, sizeof keys);
    std::memcpy(g_ctl_pad, pads, sizeof pads);
    return out;
}

// Every action holds its default bindings except those in `changed`.
void expect_bindings(const std::map<std::string, row> &changed, const std::string &context) {
    auto def = defaults();
    for (int i = 0; i < CTL_COUNT; ++i) {
        // The lookup goes from the table to `changed`, so its keys have to be spelled exactly like
        // the action names.
        auto it = changed.find(g_ctl[i].name);
        row want = it != changed.end() ? it->second : def[i];
        EXPECT_EQ(show(current(i)), show(want)) << g_ctl[i].name << " after " << context;
    }
}

std::string key_name(uint32_t key, size_t size = 64) {
    char buf[64];
    // The buffer starts full of '#' with no terminator, so a function that writes nothing or
    // forgets the terminator shows up in the result. `size` has to be 1 to 64: with 0 nothing
    // would end the string, which is why the tests for size 0 use buffers of their own.
    std::memset(buf, '#', sizeof buf);
    controls_key_name(key, buf, size);
    return buf;
}

std::string key_label(uint32_t key) {
    char buf[64];
    controls_key_label(key, buf, sizeof buf);
    return buf;
}

std::string pad_name(int32_t code, size_t size = 64) {
    char buf[64];
    // Filled for the same reason as in key_name, and with the same limits on `size`.
    std::memset(buf, '#', sizeof buf);
    controls_pad_name(code, buf, size);
    return buf;
}

// A temporary project folder as the working folder, with settings writes switched on.
class ControlsFiles : public ::testing::Test {
  protected:
    // The order of these members matters: cwd needs dir's path, and as members are destroyed in
    // reverse, the working folder is left before the temporary folder goes.
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    // The variable has to be absent, not empty: an empty value already stops the writing, as
    // NoSettingsWritesNothing shows.
    ScopedEnv writes_on{"VLMR_NO_SETTINGS", nullptr};

    void SetUp() override { controls_defaults(); }
    // Read as text, so expectations can use "\n" on every platform. Tests that care about the
    // exact bytes use read_file.
    std::string ini() const { return read_text_file(dir.file("controls.ini")); }
    void load(const std::string &text) {
        write_file(dir.file("controls.ini"), text);
        controls_load();
    }
};

// SDL's default keyboard layout and its game controllers, without a real window or device.
class ControlsSdl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The override priority makes the dummy driver win even if the environment names another
        // video driver. The subsystems are started once for the suite.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER); }
    // SDL's modifier state and the detected controller are global too, so both are cleared here
    // along with the bindings, and again in TearDown for the suites that run later.
    void SetUp() override {
        controls_defaults();
        controls_pad_detect(nullptr);
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        controls_pad_detect(nullptr);
    }
};

// A virtual controller that SDL treats as a game controller of the given make.
class VirtualPad {
  public:
    // Attaching gives a device index, opening that gives the game controller, and the raw joystick
    // is borrowed from it for setting buttons and axes. If a step fails the later pointers stay
    // null, so a test checks get() before it uses the pad.
    VirtualPad(uint16_t vendor, uint16_t product, const char *name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = name;
        index_ = SDL_JoystickAttachVirtualEx(&d);
        if (index_ >= 0) pad_ = SDL_GameControllerOpen(index_);
        if (pad_) joy_ = SDL_GameControllerGetJoystick(pad_);
    }
    // The controller is closed before its device is detached. The joystick belongs to the
    // controller and isn't closed separately. The queue is flushed so that this pad's events don't
    // reach the next test.
    ~VirtualPad() {
        if (pad_) SDL_GameControllerClose(pad_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    SDL_GameController *get() const { return pad_; }
    // A virtual button changes only when SDL updates, so without the update the next read would
    // still see the old state. Controller button numbers are passed as raw button numbers, which
    // match on this virtual pad.
    void button(int b, bool down) {
        SDL_JoystickSetVirtualButton(joy_, b, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    // Sets the raw axis so that SDL reports exactly `value` for the trigger; false when no raw
    // value gives it.
    bool trigger(SDL_GameControllerAxis axis, int value) {
        // A binary search for the lowest raw value that reports at least `value`; it relies on the
        // reported value never falling as the raw one rises. Searching is needed because SDL maps
        // the full raw range, negative half included, onto 0 to 32767 for a trigger.
        int lo = SDL_JOYSTICK_AXIS_MIN, hi = SDL_JOYSTICK_AXIS_MAX;
        while (lo < hi) {
            // Halving the distance rounds towards lo, so mid stays below hi and the loop ends. (lo
            // + hi) / 2 rounds towards zero: with -3 and -2 it gives -2, which is hi again, and
            // the search would never finish.
            int mid = lo + (hi - lo) / 2;
            if (read_raw(axis, mid) < value)
                lo = mid + 1;
            else
                hi = mid;
        }
        // This read also sets the axis. The loop's last probe may have been another value, so the
        // trigger rests at the wanted position only after it.
        return read_raw(axis, lo) == value;
    }

  private:
    // Reading moves the axis: it sets the raw value, lets SDL take it in, and returns what SDL
    // then reports.
    int read_raw(SDL_GameControllerAxis axis, int raw) {
        SDL_JoystickSetVirtualAxis(joy_, axis, static_cast<Sint16>(raw));
        SDL_GameControllerUpdate();
        return SDL_GameControllerGetAxis(pad_, axis);
    }
    int index_ = -1;
    SDL_GameController *pad_ = nullptr;
    SDL_Joystick *joy_ = nullptr;
};

// USB vendor ids, which together with the product id let SDL tell a controller's family.
constexpr uint16_t SONY = 0x054c, MICROSOFT = 0x045e, NINTENDO = 0x057e;

} // namespace

// --- the tables and the defaults ---

TEST(ControlsTable, DefaultsInTheirFileForm) {
    struct {
        const char *action, *key, *key2, *pad;
    } cases[] = {
        {"a", "X", "-", "b"},
        {"b", "Z", "-", "a"},
        {"x", "S", "-", "y"},
        {"y", "A", "-", "x"},
        {"l", "Q", "-", "leftshoulder"},
        {"r", "W", "-", "rightshoulder"},
        {"start", "Return", "-", "start"},
        {"select", "Right Shift", "Backspace", "back"},
        {"up", "Up", "-", "dpup"},
        {"down", "Down", "-", "dpdown"},
        {"left", "Left", "-", "dpleft"},
        {"right", "Right", "-", "dpright"},
        {"fast_forward", "Tab", "-", "none"},
        {"pause", "P", "Pause", "none"},
        {"fullscreen", "F11", "-", "none"},
        {"minimap", "M", "-", "rightstick"},
        {"window_size", "F3", "-", "none"},
        {"resolution_3d", "F4", "-", "none"},
        {"classic_enhanced", "F5", "-", "none"},
        {"dslite_screen", "F6", "-", "none"},
        {"dslite_console", "F7", "-", "none"},
        {"actual_size", "F8", "-", "none"},
        {"volume_down", "-", "-", "none"},
        {"volume_up", "=", "-", "none"},
        {"reset", "Ctrl+R", "-", "none"},
        {"screenshot", "F12", "-", "none"},
        {"bug_report", "F10", "-", "none"},
        {"menu", "-", "-", "guide"},
        {"journal", "J", "-", "leftstick"},
    };
    // The cases are matched to the table by position, so a new action needs its line at the same
    // place here. The row numbers written out in the owner tests depend on that order as well.
    static_assert(std::size(cases) == CTL_COUNT);
    controls_defaults();
    for (int i = 0; i < CTL_COUNT; ++i) {
        const auto &c = cases[i];
        EXPECT_STREQ(g_ctl[i].name, c.action);
        EXPECT_EQ(key_name(g_ctl_key[i][0]), c.key) << c.action;
        EXPECT_EQ(key_name(g_ctl_key[i][1]), c.key2) << c.action;
        // An unbound action matches no entry of PADS and keeps "none".
        std::string pad = "none";
        for (const auto &p : PADS)
            if (p.code == g_ctl_pad[i]) pad = p.name;
        EXPECT_EQ(pad, c.pad) << c.action;
    }
    // volume_down's key is the "-" key itself, not an empty slot.
    EXPECT_EQ(g_ctl_key[ctl("volume_down")][0], uint32_t{SDL_SCANCODE_MINUS});
    EXPECT_EQ(g_ctl_key[ctl("menu")][0], 0u);
}

TEST(ControlsTable, OnlyTheDsButtonsHaveDsBits) {
    uint32_t seen = 0;
    for (int i = 0; i < CTL_COUNT; ++i) {
        if (i < CTL_DS_COUNT) {
            // The range is asserted before the shift below, which would be undefined for a
            // negative bit.
            ASSERT_GE(g_ctl[i].ds_bit, 0) << g_ctl[i].name;
            ASSERT_LT(g_ctl[i].ds_bit, 12) << g_ctl[i].name;
            EXPECT_EQ(seen & (1u << g_ctl[i].ds_bit), 0u) << g_ctl[i].name << " shares a bit";
            seen |= 1u << g_ctl[i].ds_bit;
        } else {
            EXPECT_EQ(g_ctl[i].ds_bit, -1) << g_ctl[i].name;
        }
    }
    // 0xfff is twelve bits, and none was seen twice, so the DS buttons cover bits 0 to 11 with no
    // gap.
    EXPECT_EQ(seen, 0xfffu);
}

TEST(ControlsTable, PadCodesAreSdlButtonsAndTriggers) {
    for (const auto &p : PADS) {
        // SDL reports triggers as axes, so they have no button name to compare with.
        if (p.code == PAD_LEFT_TRIGGER || p.code == PAD_RIGHT_TRIGGER) continue;
        ASSERT_GE(p.code, 0);
        ASSERT_LT(p.code, SDL_CONTROLLER_BUTTON_MAX);
        // The file's names are SDL's own names for the buttons.
        EXPECT_STREQ(
            SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(p.code)),
            p.name);
        ASSERT_NE(p.labels[PAD_STYLE_GENERIC], nullptr) << p.name;
    }
}

// --- key names ---

TEST(ControlsKeys, ParseKey) {
    // The two halves of a key follow different rules. Modifier prefixes must match in case but may
    // come in any order and repeat; the key's name goes by SDL's lookup, which ignores case.
    // Leading spaces are skipped, a leading tab isn't. Text that names no key gives 0, the value
    // of an empty slot, so "none" needs no case of its own.
    struct {
        const char *text;
        uint32_t want;
    } cases[] = {
        {"Ctrl+Shift+R", SDL_SCANCODE_R | KEY_CTRL | KEY_SHIFT},
        {"Shift+Ctrl+R", SDL_SCANCODE_R | KEY_CTRL | KEY_SHIFT},
        {"Ctrl+Ctrl+R", SDL_SCANCODE_R | KEY_CTRL},
        {"Alt+Return", SDL_SCANCODE_RETURN | KEY_ALT},
        {"Ctrl+Alt+Shift+F9", SDL_SCANCODE_F9 | KEY_MODS},
        {"ctrl+R", 0},
        {"CTRL+R", 0},
        {"Ctrl+", 0},
        {"Ctrl+Bogus", 0},
        {"return", SDL_SCANCODE_RETURN},
        {"RIGHT SHIFT", SDL_SCANCODE_RSHIFT},
        {"Left Shift", SDL_SCANCODE_LSHIFT},
        {"   X", SDL_SCANCODE_X},
        {"\tX", 0},
        {"-", SDL_SCANCODE_MINUS},
        {"=", SDL_SCANCODE_EQUALS},
        {"Shift+=", SDL_SCANCODE_EQUALS | KEY_SHIFT},
        {"", 0},
        {"   ", 0},
        {"none", 0},
        {"None", 0},
        {"?", 0},
        {"\xff\xfe", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(parse_key(c.text), c.want) << '"' << c.text << '"';
}

TEST(ControlsKeys, Trim) {
    // Only trailing spaces, tabs and line ends are cut. Leading blanks stay, and a vertical tab
    // isn't counted as a blank.
    struct {
        const char *text, *want;
    } cases[] = {
        {"X \t\r\n", "X"}, {"  X", "  X"}, {"Left Shift  ", "Left Shift"},
        {" \t\r\n", ""},   {"", ""},       {"a\vb\v", "a\vb\v"},
    };
    for (const auto &c : cases) {
        // trim shortens the text in place, which a string literal wouldn't allow, so it gets a
        // copy. The std::string's own length doesn't change, hence the comparison through c_str().
        std::string s = c.text;
        trim(s.data());
        EXPECT_STREQ(s.c_str(), c.want) << '"' << c.text << '"';
    }
}

TEST(ControlsKeys, FileNames) {
    // Modifiers come out in the fixed order Ctrl, Alt, Shift, so a chord has one spelling however
    // it was typed. A scancode without a name, or past SDL's range, reads "?" but keeps its
    // prefixes. 0xffff shows no prefix, so the modifier bits lie above the low 16.
    struct {
        uint32_t key;
        const char *want;
    } cases[] = {
        {0, "-"},
        {SDL_SCANCODE_R | KEY_CTRL, "Ctrl+R"},
        {SDL_SCANCODE_F9 | KEY_SHIFT | KEY_ALT, "Alt+Shift+F9"},
        {SDL_SCANCODE_X | KEY_MODS, "Ctrl+Alt+Shift+X"},
        {SDL_SCANCODE_LSHIFT, "Left Shift"},
        {SDL_SCANCODE_MINUS, "-"},
        {SDL_SCANCODE_RETURN, "Return"},
        {1, "?"},
        {1 | KEY_CTRL, "Ctrl+?"},
        {SDL_NUM_SCANCODES, "?"},
        {0xffff, "?"},
        // Bits above the modifiers are not part of any name.
        {SDL_SCANCODE_A | 0x80000000u, "A"},
    };
    for (const auto &c : cases) EXPECT_EQ(key_name(c.key), c.want) << std::hex << c.key;
}

TEST(ControlsKeys, NamesAreCutToTheBuffer) {
    uint32_t key = SDL_SCANCODE_R | KEY_CTRL;
    // The size counts the terminator: 4 leaves room for "Ctr", 7 is exactly enough for "Ctrl+R",
    // and 1 holds just the empty string.
    EXPECT_EQ(key_name(key, 4), "Ctr");
    EXPECT_EQ(key_name(key, 7), "Ctrl+R");
    EXPECT_EQ(key_name(key, 1), "");
    EXPECT_EQ(key_name(0, 1), "");
    // With a size of 0 not even a terminator may be written, so the old text has to survive both
    // calls.
    char buf[4] = "abc";
    controls_key_name(key, buf, 0);
    controls_key_label(key, buf, 0);
    EXPECT_STREQ(buf, "abc");
    char small[5];
    controls_key_label(SDL_SCANCODE_F9 | KEY_ALT, small, sizeof small);
    EXPECT_STREQ(small, "Alt+");
}

TEST_F(ControlsSdl, KeyLabelsNameWhatTheLayoutPutsOnTheKey) {
    // Labels are for showing, names for the file: the slash key is labelled by the character "/"
    // that the layout puts on it. The expected characters are those of SDL's default layout, which
    // the dummy driver leaves in place.
    struct {
        uint32_t key;
        const char *want;
    } cases[] = {
        {0, "-"},
        {SDL_SCANCODE_Z, "Z"},
        {SDL_SCANCODE_R | KEY_CTRL, "Ctrl+R"},
        {SDL_SCANCODE_MINUS, "-"},
        {SDL_SCANCODE_SLASH | KEY_SHIFT, "Shift+/"},
        // Control characters, space and Delete read as the key's own name.
        {SDL_SCANCODE_RETURN, "Return"},
        {SDL_SCANCODE_SPACE, "Space"},
        {SDL_SCANCODE_TAB, "Tab"},
        {SDL_SCANCODE_BACKSPACE, "Backspace"},
        {SDL_SCANCODE_DELETE, "Delete"},
        // Keys without a character.
        {SDL_SCANCODE_F9, "F9"},
        {SDL_SCANCODE_RSHIFT, "Right Shift"},
        {SDL_SCANCODE_KP_5, "Keypad 5"},
        {1, "?"},
        {SDL_NUM_SCANCODES + 5, "?"},
    };
    for (const auto &c : cases) EXPECT_EQ(key_label(c.key), c.want) << std::hex << c.key;
}

// --- owners and the swap rule ---

TEST(ControlsOwners, FirstHolderOfTheExactBinding) {
    controls_defaults();
    // The whole binding has to match, so Ctrl+R belongs to row 24 while plain R and Ctrl+Shift+R
    // belong to nobody. 0 has no owner either, although many slots hold it. The 99 is a mark: with
    // no owner, `slot` must be left as it was.
    struct {
        uint32_t key;
        int owner, slot;
    } cases[] = {
        {SDL_SCANCODE_X, 0, 0},
        {SDL_SCANCODE_BACKSPACE, 7, 1},
        {SDL_SCANCODE_PAUSE, 13, 1},
        {SDL_SCANCODE_R | KEY_CTRL, 24, 0},
        {SDL_SCANCODE_R, -1, 99},
        {SDL_SCANCODE_R | KEY_CTRL | KEY_SHIFT, -1, 99},
        {0, -1, 99},
    };
    for (const auto &c : cases) {
        int slot = 99;
        EXPECT_EQ(controls_key_owner(c.key, &slot), c.owner) << std::hex << c.key;
        EXPECT_EQ(slot, c.slot) << std::hex << c.key;
        EXPECT_EQ(controls_key_owner(c.key, nullptr), c.owner);
    }
    // Code 0 is a real button with an owner, row 1, whereas PAD_NONE has none even though many
    // rows hold it.
    struct {
        int32_t code;
        int owner;
    } pads[] = {{1, 0}, {0, 1}, {5, 27}, {7, 28}, {PAD_NONE, -1}, {100, -1}, {42, -1}};
    for (const auto &c : pads) EXPECT_EQ(controls_pad_owner(c.code), c.owner) << c.code;
    // With duplicates, as a hand-edited file may hold, the first in table order is the owner.
    g_ctl_key[20][1] = SDL_SCANCODE_X;
    // Button 5 is menu's by default, in row 27. Row 20 comes earlier and takes it over, while X
    // stays with row 0, which comes before row 20.
    g_ctl_pad[20] = 5;
    EXPECT_EQ(controls_key_owner(SDL_SCANCODE_X, nullptr), 0);
    EXPECT_EQ(controls_pad_owner(5), 20);
    // Actions come first, slots second: y's second key is found before l's first.
    g_ctl_key[ctl("y")][1] = SDL_SCANCODE_Q;
    int slot = 99;
    EXPECT_EQ(controls_key_owner(SDL_SCANCODE_Q, &slot), ctl("y"));
    EXPECT_EQ(slot, 1);
}

TEST(ControlsSwap, Keys) {
    // `want` lists only the rows that differ from the defaults after the change; an empty map
    // means nothing may have moved.
    struct change {
        const char *action;
        int slot;
        uint32_t key;
        std::map<std::string, row> want;
    };
    const uint32_t X = SDL_SCANCODE_X, Z = SDL_SCANCODE_Z, R = SDL_SCANCODE_R;
    const uint32_t RSHIFT = SDL_SCANCODE_RSHIFT, BKSP = SDL_SCANCODE_BACKSPACE;
    // The previous owner receives what the changed slot held, so no key is bound twice and none is
    // dropped. Giving b the X of a hands Z to a. The rule also holds inside one action: setting
    // select's second key to Right Shift moves Backspace to the first.
    change cases[] = {
        {"b", 0, X, {{"a", {Z, 0, 1}}, {"b", {X, 0, 0}}}},
        {"select", 1, RSHIFT, {{"select", {BKSP, RSHIFT, 4}}}},
        {"select", 0, BKSP, {{"select", {BKSP, RSHIFT, 4}}}},
        {"a", 0, X, {}},
        {"select", 1, BKSP, {}},
        // The owner's slot takes this slot's empty binding.
        {"fast_forward", 1, X, {{"a", {0, 0, 1}}, {"fast_forward", {SDL_SCANCODE_TAB, X, -1}}}},
        {"a", 1, X, {{"a", {0, X, 1}}}},
        // Modifiers are part of the key: R is free while Ctrl+R is taken.
        {"fullscreen", 0, R, {{"fullscreen", {R, 0, -1}}}},
        {"fullscreen",
         0,
         R | KEY_CTRL,
         {{"fullscreen", {R | KEY_CTRL, 0, -1}}, {"reset", {SDL_SCANCODE_F11, 0, -1}}}},
        // Clearing a slot never touches the other empty slots.
        {"a", 0, 0, {{"a", {0, 0, 1}}}},
        {"menu", 1, 0, {}},
        {"menu", 0, SDL_SCANCODE_ESCAPE, {{"menu", {SDL_SCANCODE_ESCAPE, 0, 5}}}},
        // Out-of-range rows and slots change nothing.
        {"a", 2, Z, {}},
        {"a", -1, Z, {}},
    };
    for (const auto &c : cases) {
        // Each case starts from the defaults, as its expected rows are given relative to them.
        controls_defaults();
        controls_set_key(ctl(c.action), c.slot, c.key);
        expect_bindings(c.want, std::string(c.action) + " slot " + std::to_string(c.slot));
    }
    // These rows are passed directly, since ctl() would turn a bad name into row 0. CTL_COUNT is
    // the first row past the end.
    for (int bad : {-1, CTL_COUNT, 1000}) {
        controls_defaults();
        controls_set_key(bad, 0, X);
        expect_bindings({}, "row " + std::to_string(bad));
    }
}

TEST(ControlsSwap, Pads) {
    struct change {
        const char *action;
        int32_t code;
        std::map<std::string, row> want;
    };
    const uint32_t X = SDL_SCANCODE_X, Z = SDL_SCANCODE_Z, TAB = SDL_SCANCODE_TAB;
    // The swap works as for keys, with -1 as the empty value. Taking button 1 for fast_forward,
    // which had none, leaves a with -1. Binding a button nobody holds, such as the right trigger,
    // changes one row only.
    change cases[] = {
        {"a", 0, {{"a", {X, 0, 0}}, {"b", {Z, 0, 1}}}},
        {"a", 1, {}},
        {"fast_forward", 1, {{"a", {X, 0, -1}}, {"fast_forward", {TAB, 0, 1}}}},
        {"fast_forward", PAD_RIGHT_TRIGGER, {{"fast_forward", {TAB, 0, PAD_RIGHT_TRIGGER}}}},
        // Unbinding never hands -1 around: many actions hold it.
        {"a", PAD_NONE, {{"a", {X, 0, -1}}}},
        {"pause", PAD_NONE, {}},
    };
    for (const auto &c : cases) {
        controls_defaults();
        controls_set_pad(ctl(c.action), c.code);
        expect_bindings(c.want, std::string(c.action) + " pad " + std::to_string(c.code));
    }
    for (int bad : {-1, CTL_COUNT}) {
        controls_defaults();
        controls_set_pad(bad, 0);
        expect_bindings({}, "row " + std::to_string(bad));
    }
}

TEST(ControlsSwap, SwappingTwiceRestores) {
    controls_defaults();
    // The first call gives journal P and pause J; the second finds J at pause and hands P back.
    // The pads do the same: x gives its 3 to b for 0, then takes it back.
    controls_set_key(ctl("journal"), 0, SDL_SCANCODE_P);
    controls_set_key(ctl("journal"), 0, SDL_SCANCODE_J);
    controls_set_pad(ctl("x"), 0);
    controls_set_pad(ctl("x"), 3);
    expect_bindings({}, "two swaps");
}

// --- hotkeys ---

TEST(ControlsHotkeys, KeyActionUnderTheDefaults) {
    controls_defaults();
    // Extra modifiers aren't treated alike. Shift, the GUI key and the lock keys don't stop a
    // plain binding, but Ctrl or Alt does. A chord needs its own modifiers and puts up with any
    // others, so Ctrl+Shift+Alt+R is still reset.
    struct {
        SDL_Scancode sc;
        unsigned mods;
        const char *want; // null: no command
    } cases[] = {
        {SDL_SCANCODE_TAB, KMOD_NONE, "fast_forward"},
        {SDL_SCANCODE_TAB, KMOD_LCTRL, nullptr},
        {SDL_SCANCODE_TAB, KMOD_RALT, nullptr},
        {SDL_SCANCODE_TAB, KMOD_LSHIFT, "fast_forward"},
        {SDL_SCANCODE_TAB, KMOD_RSHIFT, "fast_forward"},
        {SDL_SCANCODE_TAB, KMOD_LGUI | KMOD_CAPS | KMOD_NUM, "fast_forward"},
        {SDL_SCANCODE_R, KMOD_LCTRL, "reset"},
        {SDL_SCANCODE_R, KMOD_RCTRL, "reset"},
        {SDL_SCANCODE_R, KMOD_CTRL | KMOD_SHIFT | KMOD_ALT, "reset"},
        {SDL_SCANCODE_R, KMOD_NONE, nullptr},
        {SDL_SCANCODE_R, KMOD_SHIFT, nullptr},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, "pause"},
        {SDL_SCANCODE_P, KMOD_NONE, "pause"},
        {SDL_SCANCODE_J, KMOD_NONE, "journal"},
        // DS buttons are never hotkeys.
        {SDL_SCANCODE_X, KMOD_NONE, nullptr},
        {SDL_SCANCODE_RETURN, KMOD_NONE, nullptr},
        {SDL_SCANCODE_UNKNOWN, KMOD_NONE, nullptr},
    };
    for (const auto &c : cases) {
        // -1 is the answer for "no command", and ctl() is called only when there is a name to look
        // up.
        int want = c.want ? ctl(c.want) : -1;
        EXPECT_EQ(controls_key_action(c.sc, c.mods), want)
            << SDL_GetScancodeName(c.sc) << " mods " << std::hex << c.mods;
    }
}

TEST(ControlsHotkeys, TheChordWithMostModifiersWins) {
    const uint32_t R = SDL_SCANCODE_R;
    controls_defaults();
    // The arrays are written directly, so the bindings can overlap without a swap moving any of
    // them.
    g_ctl_key[ctl("screenshot")][1] = R;
    g_ctl_key[ctl("bug_report")][1] = R | KEY_CTRL | KEY_SHIFT;
    g_ctl_key[ctl("fullscreen")][1] = R | KEY_ALT;
    // The same plain key twice, as a hand-edited file may have it: the lower action wins.
    g_ctl_key[ctl("minimap")][1] = SDL_SCANCODE_P;
    // All chords on R whose modifiers are down compete, and the one asking for most wins: with
    // Ctrl and Shift down, reset matches one and bug_report two. With Ctrl and Alt down,
    // fullscreen in row 14 and reset in row 24 match one each, so the row decides.
    struct {
        unsigned mods;
        const char *want;
    } cases[] = {
        {KMOD_NONE, "screenshot"},
        {KMOD_LSHIFT, "screenshot"},
        {KMOD_LCTRL, "reset"},
        {KMOD_LCTRL | KMOD_RSHIFT, "bug_report"},
        {KMOD_LCTRL | KMOD_RSHIFT | KMOD_LALT, "bug_report"},
        {KMOD_LALT, "fullscreen"},
        // Ctrl+R and Alt+R tie on one modifier each: the lower action comes first.
        {KMOD_LCTRL | KMOD_LALT, "fullscreen"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(controls_key_action(SDL_SCANCODE_R, c.mods), ctl(c.want)) << std::hex << c.mods;
    EXPECT_EQ(controls_key_action(SDL_SCANCODE_P, KMOD_NONE), ctl("pause"));
}

// --- reading controls.ini ---

TEST_F(ControlsFiles, MissingFileGivesTheDefaults) {
    // The bindings are spoiled first; otherwise a load that did nothing would pass.
    g_ctl_key[0][0] = 0;
    g_ctl_pad[0] = 7;
    controls_load();
    expect_bindings({}, "no file");
}

TEST_F(ControlsFiles, ReadingLines) {
    const uint32_t X = SDL_SCANCODE_X, Z = SDL_SCANCODE_Z, R = SDL_SCANCODE_R;
    const uint32_t P = SDL_SCANCODE_P, PAUSE = SDL_SCANCODE_PAUSE, F1 = SDL_SCANCODE_F1;
    // 299 characters, which fill one piece of the reader's line exactly. What follows on the same
    // line is then read as a line of its own, so the "b = X" after the comment takes effect.
    const std::string long_comment = "#" + std::string(298, 'x');
    // The text holds zero bytes, so it is an array whose length comes from sizeof; as a plain C
    // string it would end at the first of them.
    static const char BINARY[] = "\0\xff\xfe = \x01 | \x02 | \x03\n\x80\x81\n"
                                 "\0a = Z | none | a\npause = P | Pause | bogus\n";
    // A line counts only with a known action, an equals sign and two " | " separators; otherwise
    // the bindings stay as they were. Within a line that counts, an unknown key or button empties
    // its own field and the others still apply. The name ends at the first equals sign, so
    // "volume_up = =" works, and the last field is all that follows the second separator, so "b |
    // junk" names no button. Unlike controls_set_key, loading doesn't swap: a key given twice
    // stays with both actions.
    struct {
        const char *what;
        std::string text;
        std::map<std::string, row> want;
    } cases[] = {
        {"empty", "", {}},
        {"a full line", "a = Z | X | start\n", {{"a", {Z, X, 6}}}},
        {"crlf",
         "a = Z | X | start\r\nb = none | none | none\r\n",
         {{"a", {Z, X, 6}}, {"b", {0, 0, -1}}}},
        {"no final line end", "a = Z | X | start", {{"a", {Z, X, 6}}}},
        {"later lines win", "pause = F1 | none | b\npause = P | Pause | none\n", {}},
        {"a line without separators is ignored",
         "pause = F1 | none | b\npause = P\n",
         {{"pause", {F1, 0, 1}}}},
        {"one separator", "a = Z | X\n", {}},
        {"separators need their spaces", "a = Z|X|start\n", {}},
        {"blanks around the name", "  a \t= Z | none | b\n", {{"a", {Z, 0, 1}}}},
        {"names are case-sensitive", "A = Z | none | b\n", {}},
        {"unknown action", "jump = Z | none | b\n", {}},
        {"comment", "# a = Z | none | a\n", {}},
        {"no equals sign", "a Z | none | a\n", {}},
        {"prefixes are case-sensitive",
         "reset = ctrl+R | Ctrl+Shift+R | none\n",
         {{"reset", {0, R | KEY_CTRL | KEY_SHIFT, -1}}}},
        {"key names are not",
         "start = return | RETURN | START\n",
         {{"start", {SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, -1}}}},
        {"unknown key clears its slot", "pause = Bogus | P | none\n", {{"pause", {0, P, -1}}}},
        {"buttons: leading spaces, trailing blanks",
         "a = X | none |    b \t\r\n",
         {{"a", {X, 0, 1}}}},
        {"buttons are case-sensitive", "a = X | none | B\n", {{"a", {X, 0, -1}}}},
        {"triggers",
         "l = Q | none | lefttrigger\nr = W | none | righttrigger\n",
         {{"l", {SDL_SCANCODE_Q, 0, 100}}, {"r", {SDL_SCANCODE_W, 0, 101}}}},
        {"a fourth field", "a = X | Z | b | junk\n", {{"a", {X, Z, -1}}}},
        {"equals keys",
         "volume_up = = | Keypad = | none\n",
         {{"volume_up", {SDL_SCANCODE_EQUALS, SDL_SCANCODE_KP_EQUALS, -1}}}},
        {"duplicates are kept", "b = X | none | b\n", {{"b", {X, 0, 1}}}},
        {"a partial last line", "a = Z | X | start\nb = X | Z", {{"a", {Z, X, 6}}}},
        {"a long line goes in pieces", long_comment + "b = X | none | none\n", {{"b", {X, 0, -1}}}},
        {"a long comment's rest is junk",
         long_comment + "yyyy = Z\n" + std::string(1000, 'q') + "\npause = P | none | a\n",
         {{"pause", {P, 0, 0}}}},
        {"binary bytes", std::string(BINARY, sizeof BINARY - 1), {{"pause", {P, PAUSE, -1}}}},
    };
    for (const auto &c : cases) {
        load(c.text);
        expect_bindings(c.want, c.what);
    }
}

// --- writing controls.ini ---

TEST_F(ControlsFiles, DefaultsFile) {
    // There is no file yet, so the save writes the whole text, heading and a line for each action
    // included.
    ASSERT_EQ(controls_save(), 1);
    // The platform's own text line ends, which the game's reader expects there.
    std::string raw = read_file(dir.file("controls.ini"));
    EXPECT_EQ(raw.find("\r\n") != std::string::npos, plat_conv().batch_scripts == 1);
    // The file writes an empty slot as "none" where controls_key_name gives "-". That keeps the
    // minus key of volume_down apart from an empty slot when the line is read back.
    EXPECT_EQ(ini(), "# Velmora controls (Game > Controls on Windows). The game writes this file.\n"
                     "# action = key | second key | controller button\n"
                     "# Keys by name (X, Return, Left Shift, F9, -, Ctrl+R), or none.\n"
                     "# Controller (by position): a (bottom) b (right) x (left) y (top) back "
                     "guide start leftstick rightstick\n"
                     "# leftshoulder rightshoulder lefttrigger righttrigger dpup dpdown dpleft "
                     "dpright misc1 paddle1-4 touchpad, or none.\n"
                     "a = X | none | b\n"
                     "b = Z | none | a\n"
                     "x = S | none | y\n"
                     "y = A | none | x\n"
                     "l = Q | none | leftshoulder\n"
                     "r = W | none | rightshoulder\n"
                     "start = Return | none | start\n"
                     "select = Right Shift | Backspace | back\n"
                     "up = Up | none | dpup\n"
                     "down = Down | none | dpdown\n"
                     "left = Left | none | dpleft\n"
                     "right = Right | none | dpright\n"
                     "fast_forward = Tab | none | none\n"
                     "pause = P | Pause | none\n"
                     "fullscreen = F11 | none | none\n"
                     "minimap = M | none | rightstick\n"
                     "window_size = F3 | none | none\n"
                     "resolution_3d = F4 | none | none\n"
                     "classic_enhanced = F5 | none | none\n"
                     "dslite_screen = F6 | none | none\n"
                     "dslite_console = F7 | none | none\n"
                     "actual_size = F8 | none | none\n"
                     "volume_down = - | none | none\n"
                     "volume_up = = | none | none\n"
                     "reset = Ctrl+R | none | none\n"
                     "screenshot = F12 | none | none\n"
                     "bug_report = F10 | none | none\n"
                     "menu = none | none | guide\n"
                     "journal = J | none | leftstick\n");
    // The save goes through controls.ini.tmp, which must be gone once it has succeeded.
    EXPECT_FALSE(fs::exists(dir.file("controls.ini.tmp")));
    // Spoiled so that only a real read can bring the default back.
    g_ctl_key[0][0] = 0;
    controls_load();
    expect_bindings({}, "reading the defaults back");
}

TEST_F(ControlsFiles, WhatIsWrittenReadsBack) {
    controls_defaults();
    // These values cover what the defaults don't: all three modifiers at once, a chord in a second
    // slot, an emptied key, a modifier key bound by itself, a trigger and a button past the usual
    // ones.
    g_ctl_key[0][0] = SDL_SCANCODE_F9 | KEY_MODS;
    g_ctl_key[0][1] = SDL_SCANCODE_KP_ENTER | KEY_ALT;
    g_ctl_key[6][0] = 0;
    g_ctl_key[12][1] = SDL_SCANCODE_LSHIFT;
    g_ctl_pad[12] = PAD_LEFT_TRIGGER;
    g_ctl_pad[13] = 20;
    // Neither a key without a name nor a button outside the table survives a save.
    g_ctl_key[14][1] = 1;
    g_ctl_pad[14] = 42;
    ASSERT_EQ(controls_save(), 1);
    EXPECT_NE(ini().find("a = Ctrl+Alt+Shift+F9 | Alt+Keypad Enter | b\n"), std::string::npos);
    // A key without a name is written as "?", which names no key, so the next load finds the slot
    // empty. Button 42 is written as none.
    EXPECT_NE(ini().find("fullscreen = F11 | ? | none\n"), std::string::npos);
    controls_defaults();
    controls_load();
    expect_bindings({{"a", {SDL_SCANCODE_F9 | KEY_MODS, SDL_SCANCODE_KP_ENTER | KEY_ALT, 1}},
                     {"start", {0, 0, 6}},
                     {"fast_forward", {SDL_SCANCODE_TAB, SDL_SCANCODE_LSHIFT, PAD_LEFT_TRIGGER}},
                     {"pause", {SDL_SCANCODE_P, SDL_SCANCODE_PAUSE, 20}},
                     {"fullscreen", {SDL_SCANCODE_F11, 0, -1}}},
                    "a save");
}

TEST_F(ControlsFiles, EveryNamedKeyReadsBack) {
    std::vector<uint32_t> keys;
    // Scancode 0 is left out, as it is the empty slot.
    for (uint32_t sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        // SDL names Return2 "Return", which reads back as Return; "Keypad |" holds the
        // file's separator.
        if (sc == SDL_SCANCODE_RETURN2 || sc == SDL_SCANCODE_KP_VERTICALBAR) continue;
        if (*SDL_GetScancodeName(static_cast<SDL_Scancode>(sc))) keys.push_back(sc);
    }
    // Makes sure the loop below has something to test, should SDL's names not be available.
    ASSERT_GT(keys.size(), 200u);
    // The table has room for 2 * CTL_COUNT keys, so the names are tried in batches of that size:
    // key j goes to action j / 2, slot j % 2. The last batch is filled up with 0, which has to
    // read back as empty.
    for (size_t first = 0; first < keys.size(); first += 2 * CTL_COUNT) {
        for (size_t j = 0; j < 2 * CTL_COUNT; ++j) {
            uint32_t key = first + j < keys.size() ? keys[first + j] : 0;
            // Modifiers travel with every kind of name.
            if (key && j % 3 == 1) key |= KEY_CTRL | KEY_SHIFT;
            g_ctl_key[j / 2][j % 2] = key;
        }
        // controls_load overwrites the live arrays, so the comparison needs a copy made before it.
        uint32_t before[CTL_COUNT][2];
        std::memcpy(before, g_ctl_key, sizeof before);
        ASSERT_EQ(controls_save(), 1);
        controls_load();
        for (int i = 0; i < CTL_COUNT; ++i)
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(g_ctl_key[i][s], before[i][s]) << key_name(before[i][s]);
    }
}

TEST_F(ControlsFiles, NoSettingsWritesNothing) {
    // The variable's presence switches writing off, whatever its value. The save still returns 1:
    // leaving the file alone on request isn't a failure.
    for (const char *value : {"", "1"}) {
        write_file(dir.file("controls.ini"), "old");
        ASSERT_EQ(plat_set_env("VLMR_NO_SETTINGS", value), 1);
        EXPECT_EQ(controls_save(), 1) << '"' << value << '"';
        EXPECT_EQ(ini(), "old");
        EXPECT_FALSE(fs::exists(dir.file("controls.ini.tmp")));
        plat_unset_env("VLMR_NO_SETTINGS");
    }
    // With writing off, a missing file isn't created either.
    fs::remove(dir.file("controls.ini"));
    ASSERT_EQ(plat_set_env("VLMR_NO_SETTINGS", ""), 1);
    EXPECT_EQ(controls_save(), 1);
    EXPECT_FALSE(fs::exists(dir.file("controls.ini")));
}

// What the launcher doesn't understand is the player's: it stays, byte for byte, and only
// bindings away from the defaults are added after it.
TEST_F(ControlsFiles, ASaveKeepsWhatItDoesntUnderstand) {
    // The text has no line end, so the first save also shows that none is added when there is
    // nothing to write.
    const std::string junk = std::string(5000, 'x');
    write_file(dir.file("controls.ini"), junk);
    ASSERT_EQ(controls_save(), 1);
    EXPECT_EQ(read_file(dir.file("controls.ini")), junk) << "nothing new to hold";
    // The added line needs a line end in front of it, or it would become part of the junk. The
    // file has none to copy, so the platform's is used.
    g_ctl_key[ctl("a")][1] = SDL_SCANCODE_F9;
    ASSERT_EQ(controls_save(), 1);
    EXPECT_EQ(read_file(dir.file("controls.ini")),
              junk + (plat_conv().batch_scripts ? "\r\n" : "\n") + "a = X | F9 | b" +
                  (plat_conv().batch_scripts ? "\r\n" : "\n"));
}

// The bytes of a text in each form an editor saves (the text in UTF-16 units).
static std::string saved_as(const std::u16string &text, const std::string &form) {
    std::string out;
    // Both UTF-8 forms differ only in the mark at the front. A form that isn't UTF-8 or "UTF-16
    // BE" is written as UTF-16 LE, and both UTF-16 forms start with their byte order mark.
    if (form == "UTF-8" || form == "UTF-8 with BOM") {
        if (form == "UTF-8 with BOM") out = "\xEF\xBB\xBF";
        return out + plat_utf16_to_utf8(text);
    }
    bool big = form == "UTF-16 BE";
    out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        // The unit is split by hand so that the bytes don't depend on the machine's own order.
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // The braces make a string of these two characters; with parentheses the first would be
        // taken as a count.
        out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

static std::u16string with_line_ends(const std::u16string &text, const std::u16string &end) {
    std::u16string out;
    // Expects "\n" alone as the line end in `text`; a "\r" already there would be kept.
    for (char16_t c : text) out += c == u'\n' ? end : std::u16string(1, c);
    return out;
}

// A player's controls.ini as Notepad and other editors save it, in every encoding and with
// every kind of line end: read as text, and after a rebinding written back in its own form
// with only the changed field touched.
TEST_F(ControlsFiles, FilesAsEditorsSaveThem) {
    const uint32_t F1 = SDL_SCANCODE_F1, F9 = SDL_SCANCODE_F9;
    const std::u16string before = u"# Mes touches \u00e0 moi\n"
                                  u"a\t=\tF1 | none | x\n"
                                  u"  pause   =  P | Pause | none\t\n"
                                  u"b=F1|F2|x\n"
                                  u"select = Bogus | Backspace | back\n"
                                  u"\n";
    // Differs from `before` in one field only, the second key of a. The tabs around the equals
    // sign, the line without separators and the unknown "Bogus" have to come through unchanged,
    // since no binding behind them was altered.
    const std::u16string after = u"# Mes touches \u00e0 moi\n"
                                 u"a\t=\tF1 | F9 | x\n"
                                 u"  pause   =  P | Pause | none\t\n"
                                 u"b=F1|F2|x\n"
                                 u"select = Bogus | Backspace | back\n"
                                 u"\n";
    for (const char *form : {"UTF-8", "UTF-8 with BOM", "UTF-16 LE", "UTF-16 BE"}) {
        for (const char16_t *end : {u"\n", u"\r\n", u"\r"}) {
            // "\n" is told by its first character; of the other two only "\r\n" has a second one.
            SCOPED_TRACE(std::string(form) + (end[0] == '\n' ? ", LF"
                                              : end[1]       ? ", CRLF"
                                                             : ", CR"));
            write_file(dir.file("controls.ini"), saved_as(with_line_ends(before, end), form));
            controls_load();
            // "b" has no separators and keeps its defaults; "Bogus" is no key and reads as none.
            expect_bindings({{"a", {F1, 0, 2}}, {"select", {0, SDL_SCANCODE_BACKSPACE, 4}}}, form);
            // Nobody holds F9, so no swap touches a second line.
            controls_set_key(ctl("a"), 1, F9);
            ASSERT_EQ(controls_save(), 1);
            EXPECT_EQ(read_file(dir.file("controls.ini")),
                      saved_as(with_line_ends(after, end), form));
            // Reading again checks that the rewritten file is still recognised in its encoding,
            // not only that its bytes are the expected ones.
            controls_load();
            expect_bindings({{"a", {F1, F9, 2}}, {"select", {0, SDL_SCANCODE_BACKSPACE, 4}}},
                            "reading it back");
        }
    }
}

// A changed binding lands in the player's line that counts (the last for its action), in the
// field that changed; an action without a line gets one at the end, in the file's line ends.
TEST_F(ControlsFiles, ChangesGoWhereTheyCount) {
    const uint32_t Z = SDL_SCANCODE_Z, X = SDL_SCANCODE_X, F9 = SDL_SCANCODE_F9;
    // `change` runs between the load and the save, so the save has a difference between memory and
    // file to write. `after` is the exact file expected, or null where only the outcome is
    // checked.
    struct {
        const char *what;
        std::string before;
        std::function<void()> change;
        const char *after;
    } cases[] = {
        {"the last line of two", "b = X | none | b\r\nb = Q | none | b\r\n",
         [&] { g_ctl_key[ctl("b")][0] = F9; }, "b = X | none | b\r\nb = F9 | none | b\r\n"},
        {"a swap touches both lines", "a = X | none | b\nb = Z | none | a\n",
         [&] { controls_set_key(ctl("b"), 0, X); }, "a = Z | none | b\nb = X | none | a\n"},
        {"an action without a line", "# mine\ra = X | none | b",
         [&] { g_ctl_pad[ctl("journal")] = 9; },
         "# mine\ra = X | none | b\rjournal = J | none | leftshoulder\r"},
        {"a line it can't read is left, and a new one counts", "pause = P | Bogus | a\n",
         [&] { g_ctl_key[ctl("pause")][1] = Z | KEY_CTRL; },
         "pause = P | Bogus | a\npause = P | Ctrl+Z | a\n"},
        {"a comment after the fields is no field the launcher reads",
         "a = X | none | none   # mine\n", [&] { g_ctl_pad[ctl("a")] = PAD_LEFT_TRIGGER; },
         "a = X | none | none   # mine\na = X | none | lefttrigger\n"},
        {"a line too long to grow in place is left, and a new one counts",
         "a = X | none | none" + std::string(276, ' ') + "\n",
         [&] { g_ctl_pad[ctl("a")] = PAD_LEFT_TRIGGER; }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string &before = c.before;
        write_file(dir.file("controls.ini"), before);
        controls_load();
        c.change();
        ASSERT_EQ(controls_save(), 1);
        std::string written = read_file(dir.file("controls.ini"));
        if (c.after) {
            EXPECT_EQ(written, c.after);
        }
        // The bindings in memory are kept before the file is loaded again. Whatever form the save
        // chose, reading it back has to give exactly these.
        uint32_t keys[CTL_COUNT][2];
        int32_t pads[CTL_COUNT];
        std::memcpy(keys, g_ctl_key, sizeof keys);
        std::memcpy(pads, g_ctl_pad, sizeof pads);
        controls_load();
        EXPECT_EQ(std::memcmp(keys, g_ctl_key, sizeof keys), 0) << written;
        EXPECT_EQ(std::memcmp(pads, g_ctl_pad, sizeof pads), 0) << written;
        if (!c.after) {
            // The player's own text has to stand untouched at the front, with anything new after
            // it.
            EXPECT_TRUE(written.starts_with(before)) << written;
        }
    }
}

// A line the launcher can't read is told once a run, on standard error and to the launcher,
// and one it has told of is not told again when the file is read anew.
TEST_F(ControlsFiles, ALineNotUnderstoodIsToldOnce) {
    int line = 0;
    char text[80];
    // Reports outlive a single load, so those left by earlier tests in the same process are taken
    // out first.
    while (controls_take_unread(&line, text, sizeof text)) {}
    write_file(dir.file("controls.ini"),
               "# fine\n\n  # fine too\na = X | none | b\nb=F1|F2|x\nx = S | none | \x1b[2J\n");
    testing::internal::CaptureStderr();
    controls_load();
    // The second load reads the same two lines and must add nothing to the captured text.
    controls_load();
    std::string said = testing::internal::GetCapturedStderr();
    // The line numbers count empty lines and comments too, so the first bad line is 5. A control
    // character is printed as "?" and doesn't reach the terminal.
    EXPECT_EQ(said, "controls: controls.ini line 5 isn't understood and stays as it is: b=F1|F2|x\n"
                    "controls: controls.ini line 6 isn't understood and stays as it is: x = S | "
                    "none | ?[2J\n");
    ASSERT_EQ(controls_take_unread(&line, text, sizeof text), 1);
    EXPECT_EQ(line, 5);
    EXPECT_STREQ(text, "b=F1|F2|x");
    // Both lines went to standard error, but the launcher is handed only the first.
    EXPECT_EQ(controls_take_unread(&line, text, sizeof text), 0);
    controls_load();
    EXPECT_EQ(controls_take_unread(&line, text, sizeof text), 0) << "told already";
    // a long line is shown cut after a whole character
    write_file(dir.file("controls.ini"),
               "journal = " + std::string(60, 'e') + "\xC3\xA9 | none | a\n");
    controls_load();
    ASSERT_EQ(controls_take_unread(&line, text, sizeof text), 1);
    // The cut comes from the report's own limit, not from `text`: 60 bytes and the three of the
    // ellipsis make 63, while the buffer holds 80.
    EXPECT_EQ(std::string(text), "journal = " + std::string(50, 'e') + "\xE2\x80\xA6");
}

// A file that can't be read (too large to be a controls file) may hold the player's bindings:
// it is never replaced.
TEST_F(ControlsFiles, AFileThatCantBeReadIsNeverReplaced) {
    std::string big = "a = Z | none | b\n" + std::string(1048576, '#');
    write_file(dir.file("controls.ini"), big);
    controls_load();
    // The first line is a valid binding for a, and even that isn't applied: the file is refused as
    // a whole.
    expect_bindings({}, "too large to read");
    g_ctl_key[ctl("a")][1] = SDL_SCANCODE_F9;
    // 0 reports the failure, and the new binding exists only in memory.
    EXPECT_EQ(controls_save(), 0);
    EXPECT_EQ(read_file(dir.file("controls.ini")), big);
    EXPECT_FALSE(fs::exists(dir.file("controls.ini.tmp")));
}

TEST_F(ControlsFiles, AFailedOpenLeavesTheOldFile) {
    write_file(dir.file("controls.ini"), "pause = F1 | none | b\n");
    // A folder under the temporary file's name makes opening it for writing fail. The save has to
    // give up before it touches controls.ini, and must leave the folder there.
    fs::create_directory(dir.file("controls.ini.tmp"));
    EXPECT_EQ(controls_save(), 0);
    EXPECT_EQ(ini(), "pause = F1 | none | b\n");
    EXPECT_TRUE(fs::is_directory(dir.file("controls.ini.tmp")));
}

TEST_F(ControlsFiles, AFailedRenameLeavesNoTemporaryFile) {
    // A folder in the place of controls.ini can't be replaced by a file. The file inside it shows
    // that nothing was cleared away to make room.
    fs::create_directory(dir.file("controls.ini"));
    write_file(dir.file("controls.ini/keep"), "x");
    EXPECT_EQ(controls_save(), 0);
    EXPECT_FALSE(fs::exists(dir.file("controls.ini.tmp")));
    EXPECT_EQ(read_file(dir.file("controls.ini/keep")), "x");
}

// --- controllers ---

TEST(ControlsPad, StyleOfEachControllerType) {
    std::map<int, int> want = {
        {SDL_CONTROLLER_TYPE_XBOX360, PAD_STYLE_XBOX},
        {SDL_CONTROLLER_TYPE_XBOXONE, PAD_STYLE_XBOX},
        {SDL_CONTROLLER_TYPE_PS3, PAD_STYLE_PLAYSTATION},
        {SDL_CONTROLLER_TYPE_PS4, PAD_STYLE_PLAYSTATION},
        {SDL_CONTROLLER_TYPE_PS5, PAD_STYLE_PLAYSTATION},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, PAD_STYLE_NINTENDO},
    };
    // The loop runs three past the last type named here, so numbers the style function doesn't
    // know are tried as well. They have to give the generic style.
    for (int t = SDL_CONTROLLER_TYPE_UNKNOWN;
         t <= SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR + 3; ++t) {
        // count() is asked first because want[t] would insert an entry for a missing type.
        int expected = want.count(t) ? want[t] : PAD_STYLE_GENERIC;
        EXPECT_EQ(controls_pad_style_of(static_cast<SDL_GameControllerType>(t)), expected) << t;
    }
}

TEST(ControlsPad, LabelsByFamily) {
    // A code means a position, and the family decides what is printed there: code 1, the right
    // face button, is "Circle", "B" or "A". Codes outside the table and PAD_NONE read "-", which
    // is also the label of button 4 in the Nintendo style.
    struct {
        SDL_GameControllerType type;
        int32_t code;
        const char *want;
    } cases[] = {
        {SDL_CONTROLLER_TYPE_XBOXONE, PAD_LEFT_TRIGGER, "LT"},
        {SDL_CONTROLLER_TYPE_UNKNOWN, PAD_LEFT_TRIGGER, "Left trigger"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, PAD_RIGHT_TRIGGER, "ZR"},
        {SDL_CONTROLLER_TYPE_PS5, PAD_RIGHT_TRIGGER, "R2"},
        {SDL_CONTROLLER_TYPE_PS4, 16, "Back button 1"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 16, "Back paddle 1"},
        {SDL_CONTROLLER_TYPE_XBOX360, 19, "Back paddle 4"},
        {SDL_CONTROLLER_TYPE_PS4, 1, "Circle"},
        {SDL_CONTROLLER_TYPE_XBOXONE, 1, "B"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 1, "A"},
        {SDL_CONTROLLER_TYPE_VIRTUAL, 1, "Right face button"},
        {SDL_CONTROLLER_TYPE_PS3, 0, "Cross"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 4, "-"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 6, "+"},
        {SDL_CONTROLLER_TYPE_PS4, 5, "PS button"},
        {SDL_CONTROLLER_TYPE_XBOXONE, 7, "Left stick click"},
        {SDL_CONTROLLER_TYPE_PS4, 11, "D-pad up"},
        {SDL_CONTROLLER_TYPE_XBOXONE, 14, "D-pad right"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 15, "Capture"},
        {SDL_CONTROLLER_TYPE_PS5, 15, "Mute button"},
        {SDL_CONTROLLER_TYPE_XBOXONE, 20, "Touchpad click"},
        {SDL_CONTROLLER_TYPE_GOOGLE_STADIA, 9, "Left shoulder"},
        {SDL_CONTROLLER_TYPE_PS4, 42, "-"},
        {SDL_CONTROLLER_TYPE_PS4, PAD_NONE, "-"},
        {SDL_CONTROLLER_TYPE_UNKNOWN, 21, "-"},
    };
    for (const auto &c : cases) {
        // Sets the family from a type alone, so no device is needed for the labels.
        controls_pad_describe("pad", c.type);
        EXPECT_EQ(pad_name(c.code), c.want) << "type " << c.type << " code " << c.code;
    }
    controls_pad_describe("pad", SDL_CONTROLLER_TYPE_PS4);
    EXPECT_EQ(pad_name(1, 4), "Cir");
    EXPECT_EQ(pad_name(1, 1), "");
    char buf[4] = "abc";
    controls_pad_name(1, buf, 0);
    EXPECT_STREQ(buf, "abc");
    // The family is global, so it is forgotten again before other tests ask for labels.
    controls_pad_detect(nullptr);
}

TEST(ControlsPad, DescribeAndForget) {
    // Without a name the label falls back to "Controller", while the type still sets the style.
    controls_pad_describe(nullptr, SDL_CONTROLLER_TYPE_PS4);
    EXPECT_STREQ(g_ctl_pad_label, "Controller");
    EXPECT_EQ(controls_pad_style(), PAD_STYLE_PLAYSTATION);
    std::string long_name(200, 'n');
    controls_pad_describe(long_name.c_str(), SDL_CONTROLLER_TYPE_XBOXONE);
    // The label keeps 95 characters of a longer name.
    EXPECT_EQ(std::string(g_ctl_pad_label), long_name.substr(0, 95));
    EXPECT_EQ(controls_pad_style(), PAD_STYLE_XBOX);
    controls_pad_detect(nullptr);
    EXPECT_STREQ(g_ctl_pad_label, "");
    EXPECT_EQ(controls_pad_style(), PAD_STYLE_GENERIC);
    EXPECT_EQ(pad_name(1), "Right face button");
}

TEST(ControlsPad, NoControllerIsNeverDown) {
    controls_defaults();
    for (int32_t code : {PAD_NONE, 0, 1, 20, PAD_LEFT_TRIGGER, PAD_RIGHT_TRIGGER, 42})
        EXPECT_EQ(controls_pad_down(nullptr, code), 0) << code;
    // The range takes in -1 and CTL_COUNT, the nearest rows outside the table on either side.
    for (int i = -1; i <= CTL_COUNT; ++i) EXPECT_EQ(controls_pad_held(i, nullptr), 0) << i;
    EXPECT_EQ(controls_ds_pad(nullptr), 0u);
}

TEST_F(ControlsSdl, DetectRecognisesTheFamily) {
    struct {
        uint16_t vendor, product;
        int style;
    } cases[] = {
        {SONY, 0x09cc, PAD_STYLE_PLAYSTATION},  // DualShock 4
        {SONY, 0x0ce6, PAD_STYLE_PLAYSTATION},  // DualSense
        {MICROSOFT, 0x02ea, PAD_STYLE_XBOX},    // Xbox One
        {MICROSOFT, 0x028e, PAD_STYLE_XBOX},    // Xbox 360
        {NINTENDO, 0x2009, PAD_STYLE_NINTENDO}, // Switch Pro
        {0x1234, 0x5678, PAD_STYLE_GENERIC},
    };
    for (const auto &c : cases) {
        // The pad lives for one pass of the loop, so it is detached before the next one is
        // attached.
        VirtualPad pad(c.vendor, c.product, "Test pad");
        ASSERT_NE(pad.get(), nullptr) << SDL_GetError();
        controls_pad_detect(pad.get());
        EXPECT_STREQ(g_ctl_pad_label, "Test pad");
        EXPECT_EQ(controls_pad_style(), c.style) << std::hex << c.vendor << ":" << c.product;
    }
}

TEST_F(ControlsSdl, ButtonsAndTriggers) {
    VirtualPad pad(SONY, 0x09cc, "Test pad");
    ASSERT_NE(pad.get(), nullptr) << SDL_GetError();
    SDL_GameController *c = pad.get();
    EXPECT_EQ(controls_ds_pad(c), 0u);
    EXPECT_EQ(controls_pad_down(c, SDL_CONTROLLER_BUTTON_B), 0);

    // Under the defaults the right face button is DS A.
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(controls_pad_down(c, SDL_CONTROLLER_BUTTON_B), 1);
    EXPECT_EQ(controls_pad_down(c, SDL_CONTROLLER_BUTTON_A), 0);
    EXPECT_EQ(controls_pad_held(ctl("a"), c), 1);
    EXPECT_EQ(controls_pad_held(ctl("b"), c), 0);
    EXPECT_EQ(controls_ds_pad(c), 1u);
    // An extra command on the same button is not a DS button.
    g_ctl_pad[ctl("pause")] = SDL_CONTROLLER_BUTTON_B;
    // pause and a now share the button: pause counts as held, but the DS mask keeps only the bit
    // of a.
    EXPECT_EQ(controls_pad_held(ctl("pause"), c), 1);
    EXPECT_EQ(controls_ds_pad(c), 1u);
    pad.button(SDL_CONTROLLER_BUTTON_B, false);

    // Every DS button sets its own bit.
    for (int i = 0; i < CTL_DS_COUNT; ++i) {
        pad.button(g_ctl_pad[i], true);
        // The whole mask is compared, so a button that set a second bit would fail. The defaults
        // give the DS actions buttons and no triggers, which is why button() can press them all.
        EXPECT_EQ(controls_ds_pad(c), 1u << g_ctl[i].ds_bit) << g_ctl[i].name;
        pad.button(g_ctl_pad[i], false);
    }

    // Unbound DS buttons are skipped, even while button a (code 0) is down.
    for (int i = 0; i < CTL_DS_COUNT; ++i) g_ctl_pad[i] = PAD_NONE;
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(controls_ds_pad(c), 0u);
    // The three codes are unbound, unknown and negative; they must answer 0 and not be passed off
    // as some button.
    EXPECT_EQ(controls_pad_down(c, PAD_NONE), 0);
    EXPECT_EQ(controls_pad_down(c, 42), 0);
    EXPECT_EQ(controls_pad_down(c, -7), 0);
    pad.button(SDL_CONTROLLER_BUTTON_A, false);

    // The loop above unbound all DS buttons, so from here on only l and r can set a bit: 9 for the
    // left trigger, 8 for the right.
    g_ctl_pad[ctl("l")] = PAD_LEFT_TRIGGER;
    g_ctl_pad[ctl("r")] = PAD_RIGHT_TRIGGER;
    // A trigger counts as down above 12000, not at it, hence the pair 12000 and 12001.
    struct {
        SDL_GameControllerAxis axis;
        int value;
        uint32_t mask;
    } triggers[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12000, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12001, 1u << 9},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 1u << 9},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000, 0},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12001, 1u << 8},
    };
    for (const auto &t : triggers) {
        // Both triggers are released first, since the case before may have left one pulled and its
        // bit would join the mask.
        ASSERT_TRUE(pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0));
        ASSERT_TRUE(pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
        ASSERT_TRUE(pad.trigger(t.axis, t.value)) << t.value;
        EXPECT_EQ(controls_ds_pad(c), t.mask) << t.axis << " at " << t.value;
        int32_t code =
            t.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? PAD_LEFT_TRIGGER : PAD_RIGHT_TRIGGER;
        EXPECT_EQ(controls_pad_down(c, code), t.mask ? 1 : 0) << t.value;
    }
}

// --- held keys ---

TEST_F(ControlsSdl, DsKeysFromTheKeyboard) {
    // `down` fills the key array and `mods` SDL's modifier state, which are separate inputs here:
    // holding Right Shift needs both. Either key of select gives bit 2, and Return gives none
    // while Alt is down. Commands such as fast_forward have no DS bit, so their keys leave the
    // mask at 0.
    struct {
        std::vector<SDL_Scancode> down;
        unsigned mods;
        uint32_t mask;
    } cases[] = {
        {{}, KMOD_NONE, 0},
        {{SDL_SCANCODE_X}, KMOD_NONE, 1u << 0},
        {{SDL_SCANCODE_Z}, KMOD_NONE, 1u << 1},
        {{SDL_SCANCODE_RSHIFT}, KMOD_RSHIFT, 1u << 2},
        {{SDL_SCANCODE_BACKSPACE}, KMOD_NONE, 1u << 2},
        {{SDL_SCANCODE_RETURN}, KMOD_NONE, 1u << 3},
        {{SDL_SCANCODE_RETURN}, KMOD_LALT, 0},
        {{SDL_SCANCODE_RETURN}, KMOD_RALT, 0},
        {{SDL_SCANCODE_RETURN}, KMOD_LSHIFT, 1u << 3},
        {{SDL_SCANCODE_RIGHT}, KMOD_NONE, 1u << 4},
        {{SDL_SCANCODE_LEFT}, KMOD_NONE, 1u << 5},
        {{SDL_SCANCODE_UP}, KMOD_NONE, 1u << 6},
        {{SDL_SCANCODE_DOWN}, KMOD_NONE, 1u << 7},
        {{SDL_SCANCODE_W}, KMOD_NONE, 1u << 8},
        {{SDL_SCANCODE_Q}, KMOD_NONE, 1u << 9},
        {{SDL_SCANCODE_S}, KMOD_NONE, 1u << 10},
        {{SDL_SCANCODE_A}, KMOD_NONE, 1u << 11},
        // Plain keys count whatever modifiers are down.
        {{SDL_SCANCODE_X, SDL_SCANCODE_UP}, KMOD_CTRL | KMOD_ALT | KMOD_SHIFT, 1u << 0 | 1u << 6},
        {{SDL_SCANCODE_TAB, SDL_SCANCODE_R, SDL_SCANCODE_P}, KMOD_CTRL, 0},
        {{SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_Q,
          SDL_SCANCODE_W, SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_UP,
          SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT},
         KMOD_NONE,
         0xfff},
    };
    for (const auto &c : cases) {
        // As long as SDL's own keyboard array, which is indexed by scancode.
        std::vector<uint8_t> state(SDL_NUM_SCANCODES, 0);
        for (auto sc : c.down) state[sc] = 1;
        SDL_SetModState(static_cast<SDL_Keymod>(c.mods));
        EXPECT_EQ(controls_ds_keys(state.data()), c.mask)
            << c.down.size() << " keys, mods " << std::hex << c.mods;
    }
}

TEST_F(ControlsSdl, KeyHeldWithModifiers) {
    const uint32_t RET = SDL_SCANCODE_RETURN;
    // Return is now start's key, screenshot's plain key and part of fullscreen's Alt chord, so one
    // key can be tried under different modifiers.
    g_ctl_key[ctl("fullscreen")][1] = RET | KEY_ALT;
    g_ctl_key[ctl("screenshot")][1] = RET;
    // Holding is more lenient than the hotkeys of controls_key_action: a plain P counts as held
    // with Alt down. Plain Return is the exception.
    struct {
        const char *action;
        SDL_Scancode down;
        unsigned mods;
        int held;
    } cases[] = {
        {"reset", SDL_SCANCODE_R, KMOD_LCTRL, 1},
        {"reset", SDL_SCANCODE_R, KMOD_RCTRL | KMOD_LSHIFT, 1},
        {"reset", SDL_SCANCODE_R, KMOD_NONE, 0},
        {"reset", SDL_SCANCODE_R, KMOD_SHIFT, 0},
        {"reset", SDL_SCANCODE_T, KMOD_CTRL, 0},
        {"fullscreen", SDL_SCANCODE_RETURN, KMOD_LALT, 1},
        {"fullscreen", SDL_SCANCODE_RETURN, KMOD_NONE, 0},
        // The Alt+Return rule holds for every action's plain Return.
        {"screenshot", SDL_SCANCODE_RETURN, KMOD_LALT, 0},
        {"screenshot", SDL_SCANCODE_RETURN, KMOD_LCTRL, 1},
        {"pause", SDL_SCANCODE_PAUSE, KMOD_NONE, 1},
        {"pause", SDL_SCANCODE_P, KMOD_ALT, 1},
        {"menu", SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> state(SDL_NUM_SCANCODES, 0);
        // For menu this marks scancode 0, which is also the value of an empty slot. An unbound
        // action must not be taken as held because of it.
        state[c.down] = 1;
        SDL_SetModState(static_cast<SDL_Keymod>(c.mods));
        EXPECT_EQ(controls_key_held(ctl(c.action), state.data()), c.held)
            << c.action << " " << SDL_GetScancodeName(c.down) << " mods " << std::hex << c.mods;
    }
}

TEST_F(ControlsSdl, KeyHeldGuards) {
    // With every key marked as down, a missing guard gives 1 and not a lucky 0.
    std::vector<uint8_t> state(SDL_NUM_SCANCODES, 1);
    EXPECT_EQ(controls_key_held(-1, state.data()), 0);
    EXPECT_EQ(controls_key_held(CTL_COUNT, state.data()), 0);
    EXPECT_EQ(controls_key_held(0, nullptr), 0);
    EXPECT_EQ(controls_ds_keys(nullptr), 0u);
    // A binding beyond SDL's scancodes is never read from the array.
    g_ctl_key[0][0] = 0xfff0;
    // The other slot is emptied so that X, marked as down, can't make the action held by itself.
    g_ctl_key[0][1] = 0;
    EXPECT_EQ(controls_key_held(0, state.data()), 0);
    // Every slot empty: nothing is held even with every key down.
    g_ctl_key[1][0] = 0;
    EXPECT_EQ(controls_key_held(1, state.data()), 0);
}
