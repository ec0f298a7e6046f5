/*
 * Checks how a key press, a pad button or a trigger pull becomes a binding, and what a save then
 * writes to controls.ini. A press goes through keys_take_key or keys_take_pad into the global
 * tables g_ctl_key and g_ctl_pad, and reaches the disk when keys_save runs. Those tables outlive a
 * test, so the fixture puts the defaults back before each one, and the expected values rest on
 * those defaults, such as P for pause and X for a.
 */
#include "controls.h"
#include "platform.h"
#include "screen/keys.h"
#include "test_util.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// An unknown name fails the test without stopping it, and gives 0 rather than the negative index,
// because callers use the result directly as a table index.
int action(const char *name) {
    int i = controls_action_named(name);
    if (i < 0) ADD_FAILURE() << "no action " << name;
    return i < 0 ? 0 : i;
}

// The launcher's working folder is a temporary project folder with settings writes on.
class KeyCapture : public ::testing::Test {
  protected:
    TempDir dir;
    // Members are built in this order and destroyed in reverse, so dir has to stand first: cwd
    // takes its path and ends before the folder does.
    ScopedCwd cwd{dir.path()};
    ScopedEnv writes_on{"VLMR_NO_SETTINGS", nullptr};

    void SetUp() override { controls_defaults(); }
    std::string ini() const { return read_text_file(dir.file("controls.ini")); }
    // The newlines on both sides make this a whole-line match, so "a = X" can't be found inside a
    // longer line. The file's very first line can't match, as no newline precedes it.
    bool has_line(const std::string &line) const {
        return ini().find("\n" + line + "\n") != std::string::npos;
    }
};

} // namespace

TEST_F(KeyCapture, WhatAKeyPressBinds) {
    const uint32_t R = SDL_SCANCODE_R;
    struct {
        const char *action;
        int slot;
        SDL_Scancode sc;
        unsigned mods;
        int result;
        uint32_t bound; // what the slot holds afterwards
    } cases[] = {
        {"reset", 0, SDL_SCANCODE_R, KMOD_LCTRL, 1, R | KEY_CTRL},
        {"reset", 1, SDL_SCANCODE_R, KMOD_RCTRL | KMOD_LSHIFT, 1, R | KEY_CTRL | KEY_SHIFT},
        {"screenshot", 0, SDL_SCANCODE_F9, KMOD_RALT, 1, SDL_SCANCODE_F9 | KEY_ALT},
        // DS buttons are always plain keys.
        {"a", 0, SDL_SCANCODE_R, KMOD_LCTRL, 1, R},
        {"select", 1, SDL_SCANCODE_K, KMOD_SHIFT | KMOD_ALT, 1, SDL_SCANCODE_K},
        // A modifier key pressed alone binds that key itself.
        {"fast_forward", 0, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 1, SDL_SCANCODE_LSHIFT},
        {"fast_forward", 0, SDL_SCANCODE_RCTRL, KMOD_RCTRL | KMOD_LSHIFT, 1, SDL_SCANCODE_RCTRL},
        {"fast_forward", 0, SDL_SCANCODE_LALT, KMOD_LALT, 1, SDL_SCANCODE_LALT},
        {"fast_forward", 0, SDL_SCANCODE_RALT, KMOD_RALT, 1, SDL_SCANCODE_RALT},
        {"fast_forward", 0, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 1, SDL_SCANCODE_LCTRL},
        {"fast_forward", 0, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 1, SDL_SCANCODE_RSHIFT},
        // The GUI keys are ordinary keys, and the GUI modifier is no chord.
        {"journal", 0, SDL_SCANCODE_LGUI, KMOD_LGUI | KMOD_LCTRL, 1, SDL_SCANCODE_LGUI | KEY_CTRL},
        {"journal", 0, SDL_SCANCODE_K, KMOD_GUI | KMOD_CAPS | KMOD_NUM, 1, SDL_SCANCODE_K},
        // Escape cancels; a key SDL doesn't know binds nothing either.
        {"pause", 0, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0, SDL_SCANCODE_P},
        {"pause", 0, SDL_SCANCODE_ESCAPE, KMOD_LCTRL, 0, SDL_SCANCODE_P},
        {"a", 0, SDL_SCANCODE_ESCAPE, KMOD_NONE, 0, SDL_SCANCODE_X},
        {"pause", 1, SDL_SCANCODE_UNKNOWN, KMOD_LCTRL, 0, SDL_SCANCODE_PAUSE},
    };
    for (const auto &c : cases) {
        // A binding can swap another action's key, so each case starts from the defaults. The
        // refused presses at the end of the table also expect the default still in place, for
        // example P in the first slot of pause.
        controls_defaults();
        int ctl = action(c.action);
        EXPECT_EQ(keys_take_key(ctl, c.slot, c.sc, c.mods), c.result)
            << c.action << " " << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(g_ctl_key[ctl][c.slot], c.bound) << c.action << " " << SDL_GetScancodeName(c.sc);
    }
    EXPECT_FALSE(fs::exists(dir.file("controls.ini"))) << "capturing alone never saves";
}

TEST_F(KeyCapture, OutOfRangeCellsBindNothing) {
    // Each row breaks one limit. An action has two key slots, so slot 2 of action 0 would land in
    // memory on slot 0 of action 1.
    struct {
        int ctl, slot, sc;
    } cases[] = {
        {-1, 0, SDL_SCANCODE_K}, {CTL_COUNT, 0, SDL_SCANCODE_K}, {0, 2, SDL_SCANCODE_K},
        {0, -1, SDL_SCANCODE_K}, {0, 0, SDL_NUM_SCANCODES},      {0, 0, -5},
    };
    for (const auto &c : cases) {
        controls_defaults();
        EXPECT_EQ(keys_take_key(c.ctl, c.slot, c.sc, KMOD_NONE), 0) << c.ctl << " " << c.slot;
        // Comparing the whole table with fresh defaults also catches a write that landed in some
        // other action's cell.
        uint32_t after[CTL_COUNT][2];
        std::memcpy(after, g_ctl_key, sizeof after);
        controls_defaults();
        EXPECT_EQ(std::memcmp(after, g_ctl_key, sizeof after), 0) << c.ctl << " " << c.slot;
    }
}

TEST_F(KeyCapture, ATakenKeySwapsAndIsSaved) {
    // X is the default of a and Z that of b, so giving X to b hands Z to a.
    ASSERT_EQ(keys_take_key(action("b"), 0, SDL_SCANCODE_X, KMOD_NONE), 1);
    EXPECT_EQ(g_ctl_key[action("a")][0], uint32_t{SDL_SCANCODE_Z});
    EXPECT_EQ(g_ctl_key[action("b")][0], uint32_t{SDL_SCANCODE_X});
    ASSERT_EQ(keys_save(), 1);
    EXPECT_TRUE(has_line("a = Z | none | b"));
    EXPECT_TRUE(has_line("b = X | none | a"));

    // A chord taken from another command swaps too.
    ASSERT_EQ(keys_take_key(action("fullscreen"), 0, SDL_SCANCODE_R, KMOD_LCTRL), 1);
    // fullscreen held F11 and reset held Ctrl+R. The chord moves as one value, its modifier with
    // it, and F11 goes back the other way.
    ASSERT_EQ(keys_save(), 1);
    EXPECT_TRUE(has_line("fullscreen = Ctrl+R | none | none"));
    EXPECT_TRUE(has_line("reset = F11 | none | none"));
}

TEST_F(KeyCapture, Triggers) {
    // The limit is strict: 12000 is still no pull, 12001 is one. The sticks give -1 however far
    // they are pushed, and so do axis numbers outside SDL's range, where 5 is the last valid one.
    struct {
        int axis, value, want;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12000, -1},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 12001, PAD_LEFT_TRIGGER},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, PAD_LEFT_TRIGGER},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, -1},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000, -1},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000, PAD_RIGHT_TRIGGER},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, -1},
        {SDL_CONTROLLER_AXIS_LEFTX, 30000, -1},
        {SDL_CONTROLLER_AXIS_RIGHTY, 30000, -1},
        {6, 30000, -1},
        {-1, 30000, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keys_trigger(c.axis, c.value), c.want) << c.axis << " at " << c.value;
}

TEST_F(KeyCapture, ATriggerPullIsBoundAndSaved) {
    int t = keys_trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    ASSERT_EQ(keys_take_pad(action("fast_forward"), t), 1);
    ASSERT_EQ(keys_save(), 1);
    EXPECT_TRUE(has_line("fast_forward = Tab | none | righttrigger"));
    // The name written for the trigger must also be read back as the same trigger value.
    controls_load();
    EXPECT_EQ(g_ctl_pad[action("fast_forward")], PAD_RIGHT_TRIGGER);
}

TEST_F(KeyCapture, ButtonsSwap) {
    // By default a sits on the pad's B and b on its A, so taking A for a gives B to b. In the same
    // way menu takes Start and leaves Guide to start.
    EXPECT_EQ(keys_take_pad(action("a"), SDL_CONTROLLER_BUTTON_A), 1);
    EXPECT_EQ(g_ctl_pad[action("a")], SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(g_ctl_pad[action("b")], SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(keys_take_pad(action("menu"), SDL_CONTROLLER_BUTTON_START), 1);
    EXPECT_EQ(g_ctl_pad[action("menu")], SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(g_ctl_pad[action("start")], SDL_CONTROLLER_BUTTON_GUIDE);
    ASSERT_EQ(keys_save(), 1);
    EXPECT_TRUE(has_line("a = X | none | a"));
    EXPECT_TRUE(has_line("b = Z | none | b"));
    EXPECT_TRUE(has_line("start = Return | none | guide"));
    EXPECT_TRUE(has_line("menu = none | none | start"));
}

TEST_F(KeyCapture, SaveResults) {
    write_file(dir.file("controls.ini"), "old\n");
    // A folder under the temporary file's name makes the write fail. The save must then answer 0
    // and leave the old file whole.
    fs::create_directory(dir.file("controls.ini.tmp"));
    EXPECT_EQ(keys_save(), 0);
    EXPECT_EQ(ini(), "old\n");
    // With VLMR_NO_SETTINGS set, the save answers 1 without writing, even though the folder is
    // still in the way.
    ASSERT_EQ(plat_set_env("VLMR_NO_SETTINGS", ""), 1);
    EXPECT_EQ(keys_save(), 1);
    EXPECT_EQ(ini(), "old\n");
}
