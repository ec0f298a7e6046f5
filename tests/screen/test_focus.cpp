// The whole launcher without a mouse: the focus over every screen with the keyboard alone and
// with a controller alone (SDL's virtual controller), and the key capture's chords.
#include "screen/keys.h"
#include "screen_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

// One input of a sequence: a key (with its modifiers) or a controller button.
struct input {
    SDL_Keycode key = SDLK_UNKNOWN;
    Uint16 mod = 0;
    int button = -1;
};
input K(SDL_Keycode key, Uint16 mod = 0) {
    return {key, mod, -1};
}
input B(int button) {
    return {SDLK_UNKNOWN, 0, button};
}

// The screens the focus moves over, as the flags open them.
struct screen {
    const char *name;
    int options, keys, lang_menu;
};
constexpr screen SCREENS[] = {{"main", 0, 0, 0},
                              {"options", 1, 0, 0},
                              {"keyboard keys", 1, 1, 0},
                              {"controller keys", 1, 2, 0},
                              {"language menu", 0, 0, 1}};

class Focus : public Screen {
  protected:
    int pad_index = -1;

    // Opens a screen: the options panel, a keys page (its list at the top) and the menu.
    void show(int options, int keys, int lang_menu) {
        screen_set_options(options);
        screen_set_lang_menu(lang_menu);
        screen_set_keys_top(0);
        if (keys)
            keys_open(keys);
        else
            screen_set_keys(0);
    }

    void TearDown() override {
        if (g_open.pad) SDL_GameControllerClose(g_open.pad);
        screen_set_pad(nullptr);
        while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        Screen::TearDown();
    }

    // A virtual controller, taken by the launcher as a player's would be.
    void connect_pad() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        pad_index = attach_pad("Sofa pad");
        ASSERT_GE(pad_index, 0) << SDL_GetError();
        pump();
        ASSERT_NE(g_open.pad, nullptr);
    }
    void pump() {
        SDL_Event e;
        int running = 1;
        SDL_PumpEvents();
        while (SDL_PollEvent(&e)) screen_handle_event(e, &running);
    }
    // Presses and releases a button of the virtual controller: real SDL events.
    void press_button(int button) {
        SDL_Joystick *j = SDL_GameControllerGetJoystick(g_open.pad);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(j, button, SDL_PRESSED), 0) << SDL_GetError();
        SDL_JoystickUpdate();
        pump();
        SDL_JoystickSetVirtualButton(j, button, SDL_RELEASED);
        SDL_JoystickUpdate();
        pump();
    }
    void press(const input &in) {
        if (in.button >= 0) return press_button(in.button);
        key(in.key, SDL_GetScancodeFromKey(in.key), in.mod);
        key_up(in.key, SDL_GetScancodeFromKey(in.key), in.mod);
    }
    void press(std::initializer_list<input> seq) {
        for (const input &in : seq) press(in);
    }
    // Every element the registry holds now.
    std::set<int> shown_ids() {
        screen_hits_refresh();
        std::set<int> out;
        for (int i = 0; i < g_nhits; ++i) out.insert(g_hits[i].id);
        return out;
    }
    // The ids Tab visits in one round from the current focus, back to where it began.
    std::vector<int> tab_round() {
        std::vector<int> seen;
        int start = g_open.focus;
        for (int i = 0; i < 200; ++i) {
            press(K(SDLK_TAB));
            seen.push_back(g_open.focus);
            if (g_open.focus == start) break;
        }
        return seen;
    }
};

constexpr int A = SDL_CONTROLLER_BUTTON_A, BB = SDL_CONTROLLER_BUTTON_B,
              X = SDL_CONTROLLER_BUTTON_X, Y = SDL_CONTROLLER_BUTTON_Y,
              START = SDL_CONTROLLER_BUTTON_START, UP = SDL_CONTROLLER_BUTTON_DPAD_UP,
              DOWN = SDL_CONTROLLER_BUTTON_DPAD_DOWN, LEFT = SDL_CONTROLLER_BUTTON_DPAD_LEFT,
              RIGHT = SDL_CONTROLLER_BUTTON_DPAD_RIGHT, RB = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
              LB = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;

int cell(int action, int slot) {
    return screen_cell(action, slot);
}

} // namespace

// The focus appears at the first key, on PLAY, CHOOSE THE ROM or VERIFY; a mouse user who
// never presses a key never sees it, and moving the mouse puts it away.
TEST_F(Focus, AppearsAtTheFirstKeyAndGoesWithTheMouse) {
    screen_draw(W, H);
    EXPECT_EQ(g_open.focus, -1);
    press(K(SDLK_DOWN));
    EXPECT_EQ(g_open.focus, 13) << "on PLAY";
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10, e.motion.y = 10, e.motion.xrel = 3;
    int running = 1;
    screen_handle_event(e, &running);
    EXPECT_EQ(g_open.focus, -1);
    g_m.state.rom_needed = 1;
    g_m.state.game_built = 0;
    press(K(SDLK_TAB));
    EXPECT_EQ(g_open.focus, 23) << "on CHOOSE THE ROM";
    screen_set_focus(-1);
    g_m.busy = 1;
    press(K(SDLK_SPACE));
    EXPECT_EQ(g_open.focus, 11) << "no PLAY during a run: on VERIFY";
}

// The ring is drawn around the focused element, light over dark, on every background.
TEST_F(Focus, RingAroundTheFocusedElement) {
    auto light = [](uint32_t p) {
        return (p & 0xff) > 0xd0 && (p >> 8 & 0xff) > 0xd0 && (p >> 16 & 0xff) > 0xd0;
    };
    auto dark = [](uint32_t p) {
        return (p & 0xff) < 0x40 && (p >> 8 & 0xff) < 0x40 && (p >> 16 & 0xff) < 0x40;
    };
    screen_draw(W, H);
    EXPECT_FALSE(light(at(858 - 2, 583)));
    screen_set_focus(13);
    screen_draw(W, H);
    EXPECT_TRUE(light(at(858 - 2, 583))) << "the light ring beside PLAY";
    EXPECT_TRUE(dark(at(858 - 4, 583))) << "with a dark one outside it";
    screen_set_options(1);
    screen_set_focus(15);
    screen_draw(W, H);
    EXPECT_TRUE(light(at(40 - 2, 180))) << "the ring beside the Classic card";
    EXPECT_TRUE(dark(at(40 - 4, 180)));
}

// Tab visits every element of each screen once a round, in reading order; the keys list
// scrolls along, so every binding cell of all 29 rows is reached.
TEST_F(Focus, TabReachesEveryElementOfEveryScreen) {
    for (const screen &s : SCREENS) {
        show(s.options, s.keys, s.lang_menu);
        screen_set_focus(-1);
        std::set<int> expected = shown_ids();
        if (s.lang_menu) expected = {1, 2, 3, 4, 5, 6};
        if (s.keys)
            for (int a = 0; a < CTL_COUNT; ++a) {
                if (s.keys == 1)
                    expected.insert({cell(a, 0), cell(a, 1)});
                else
                    expected.insert(cell(a, 2));
            }
        focus_show();
        std::vector<int> round = tab_round();
        std::set<int> seen(round.begin(), round.end());
        EXPECT_EQ(seen, expected) << s.name;
        EXPECT_EQ(round.size(), seen.size()) << s.name << ": each once a round";
        // Shift+Tab goes round the other way.
        press(K(SDLK_TAB));
        int next = g_open.focus;
        press(K(SDLK_TAB, KMOD_LSHIFT));
        press(K(SDLK_TAB));
        EXPECT_EQ(g_open.focus, next) << s.name;
    }
}

// The D-pad alone reaches every element of each screen (left and right change a focused
// value instead of moving, so they are left out there).
TEST_F(Focus, DirectionsReachEveryElementOfEveryScreen) {
    for (const screen &s : SCREENS) {
        show(s.options, s.keys, s.lang_menu);
        std::set<int> expected;
        for (int top = 0; top <= (s.keys ? 20 : 0); ++top) {
            screen_set_keys_top(top);
            std::set<int> ids = shown_ids();
            expected.insert(ids.begin(), ids.end());
        }
        if (s.lang_menu) expected = {1, 2, 3, 4, 5, 6};
        // Every (focus, first row shown) reachable, each move tried from that state; the states
        // of one scroll position are taken together, so the screen is laid out once for them.
        std::set<std::pair<int, int>> seen;
        std::map<int, std::vector<int>> todo; // first row shown -> focused ids
        screen_set_keys_top(0);
        screen_set_focus(-1);
        focus_show();
        todo[0].push_back(g_open.focus);
        seen.insert({g_open.focus, 0});
        while (!todo.empty()) {
            auto [top, ids] = *todo.begin();
            todo.erase(todo.begin());
            for (int id : ids)
                for (auto [dx, dy] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}}) {
                    if (dx && screen_action_has_steps(id)) continue;
                    screen_set_focus(id);
                    screen_set_keys_top(top);
                    focus_move(dx, dy);
                    if (seen.insert({g_open.focus, g_open.keys_top}).second)
                        todo[g_open.keys_top].push_back(g_open.focus);
                }
        }
        std::set<int> reached;
        for (auto [id, top] : seen) reached.insert(id);
        EXPECT_EQ(reached, expected) << s.name;
    }
}

// Keyboard alone: a first start chooses the ROM, opens the options, switches to Classic,
// rebinds a key, goes back level by level.
TEST_F(Focus, KeyboardAloneThroughTheOptions) {
    write_file("settings.ini", "");
    screen_draw(W, H);
    // From PLAY, up and left lead to OPTIONS (below VERIFY).
    press({K(SDLK_DOWN), K(SDLK_LEFT)});
    EXPECT_EQ(g_open.focus, 12);
    press(K(SDLK_RETURN));
    EXPECT_EQ(g_open.options, 1);
    EXPECT_EQ(g_open.focus, 16) << "into the panel, on the mode in use";
    press({K(SDLK_LEFT), K(SDLK_RETURN)});
    EXPECT_EQ(g_settings.classic, 1);
    EXPECT_NE(read_file("settings.ini").find("mode = classic"), std::string::npos);
    // Down to the keyboard's "configure", open it, capture the first key of DS: A.
    screen_set_focus(20);
    press(K(SDLK_RETURN));
    EXPECT_EQ(g_open.keys, 1);
    EXPECT_EQ(g_open.focus, cell(0, 0));
    press(K(SDLK_RETURN));
    EXPECT_EQ(g_open.cap, 0);
    press(K(SDLK_z));
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_key[0][0], static_cast<uint32_t>(SDL_SCANCODE_Z));
    EXPECT_EQ(g_open.focus, cell(0, 0)) << "the focus stays on the cell";
    press(K(SDLK_ESCAPE));
    EXPECT_EQ(g_open.keys, 0);
    EXPECT_EQ(g_open.focus, 20) << "back on the entry that opened the page";
    press(K(SDLK_ESCAPE));
    EXPECT_EQ(g_open.options, 0);
    EXPECT_EQ(g_open.focus, 12);
}

// Going back to the version before with the keyboard alone: the options' row asks first,
// Escape takes the question back, and YES starts the way back (the rollback script, asked
// with "launcher"), the options closing onto the progress lines.
TEST_F(Focus, GoBackWithTheKeyboardAlone) {
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "game");
    fs::create_directories(dir.path() / "update");
    ASSERT_EQ(plat_set_cwd((dir.path() / "game").string().c_str()), 1);
    if (plat_conv().batch_scripts)
        write_file((dir.path() / "update/rollback.bat").string(),
                   "@echo off\r\n>update\\asked.txt echo %*\r\n");
    else
        write_file((dir.path() / "update/rollback.sh").string(),
                   "echo \"$@\" > update/asked.txt\n");
    ScopedEnv source{"VLMR_UPDATE_SOURCE", (dir.path() / "no-source").string()};
    std::strcpy(g_m.state.local_version, "v3.3");
    std::strcpy(g_m.state.backup_version, "v3.2");
    screen_draw(W, H);
    press({K(SDLK_DOWN), K(SDLK_LEFT), K(SDLK_RETURN)});
    ASSERT_EQ(g_open.options, 1);
    for (int i = 0; i < 40 && g_open.focus != 29; ++i) press(K(SDLK_TAB));
    ASSERT_EQ(g_open.focus, 29) << "Tab reaches the row";
    screen_draw(W, H);
    press(K(SDLK_RETURN));
    EXPECT_EQ(g_open.go_back_sure, 1);
    EXPECT_EQ(g_open.focus, 31) << "the answer that changes nothing";
    press(K(SDLK_ESCAPE));
    EXPECT_EQ(g_open.go_back_sure, 0);
    EXPECT_EQ(g_open.options, 1) << "only the question went";
    EXPECT_EQ(g_open.focus, 29);
    press({K(SDLK_RETURN), K(SDLK_LEFT)});
    EXPECT_EQ(g_open.focus, 30);
    EXPECT_FALSE(fs::exists(dir.path() / "update/asked.txt")) << "nothing before YES";
    press(K(SDLK_RETURN));
    EXPECT_EQ(g_open.options, 0);
    EXPECT_EQ(g_open.focus, 12);
    ASSERT_TRUE(wait_until([] {
        launcher_model m;
        work_model_copy(&m);
        return !m.busy;
    })) << waited_for("the way back's end");
    work_stop();
    EXPECT_TRUE(read_file((dir.path() / "update/asked.txt").string()).starts_with("launcher"));
}

// A controller alone: A asks, B takes the question back, A on NO answers it.
TEST_F(Focus, GoBackQuestionWithAController) {
    connect_pad();
    std::strcpy(g_m.state.local_version, "v3.3");
    std::strcpy(g_m.state.backup_version, "v3.2");
    show(1, 0, 0);
    screen_set_focus(29);
    press(B(A));
    EXPECT_EQ(g_open.go_back_sure, 1);
    EXPECT_EQ(g_open.focus, 31);
    press(B(BB));
    EXPECT_EQ(g_open.go_back_sure, 0);
    EXPECT_EQ(g_open.focus, 29);
    press({B(A), B(A)});
    EXPECT_EQ(g_open.go_back_sure, 0) << "NO";
    EXPECT_EQ(g_open.focus, 29);
    EXPECT_EQ(g_open.options, 1);
    // the version installed, or a run under way, offers nothing to go back to
    std::strcpy(g_m.state.backup_version, "v3.3");
    EXPECT_EQ(shown_ids().count(29), 0u);
    std::strcpy(g_m.state.backup_version, "v3.2");
    g_m.busy = 1;
    EXPECT_EQ(shown_ids().count(29), 0u);
    g_m.busy = 0;
    EXPECT_EQ(shown_ids().count(29), 1u);
}

// The table of what each key or button does with the focus somewhere, from a fresh screen.
TEST_F(Focus, KeysAndButtonsActOnTheFocus) {
    connect_pad();
    struct step_case {
        const char *name;
        int options, keys, focus;
        std::vector<input> seq;
        int want_focus, want_options, want_keys, want_lang_menu;
    } cases[] = {
        {"Y opens the options on the mode in use", 0, 0, -1, {B(Y)}, 16, 1, 0, 0},
        {"B goes back to OPTIONS", 1, 0, 16, {B(BB)}, 12, 0, 0, 0},
        {"A on a configure opens its page", 1, 0, 19, {B(A)}, cell(0, 2), 1, 2, 0},
        {"B closes the page, back on its entry", 1, 2, cell(0, 2), {B(BB)}, 19, 1, 0, 0},
        {"a shoulder turns the page", 1, 1, cell(0, 0), {B(RB)}, cell(0, 2), 1, 2, 0},
        {"and back", 1, 2, cell(0, 2), {B(LB)}, cell(0, 0), 1, 1, 0},
        {"the language menu opens on the language in use", 0, 0, 1, {B(A)}, 2, 0, 0, 1},
        {"down the menu", 0, 0, 1, {B(A), B(DOWN), B(DOWN)}, 4, 0, 0, 1},
        {"B closes only the menu", 1, 1, 1, {K(SDLK_RETURN), B(BB)}, 1, 1, 1, 0},
        {"Escape likewise", 1, 1, 1, {K(SDLK_SPACE), K(SDLK_ESCAPE)}, 1, 1, 1, 0},
        {"the × closes the options", 1, 0, 22, {K(SDLK_RETURN)}, 12, 0, 0, 0},
        {"the keys page's × goes back to the options", 1, 1, 25, {B(A)}, 20, 1, 0, 0},
        {"down from the ninth row scrolls", 1, 1, cell(8, 1), {B(DOWN)}, cell(9, 1), 1, 1, 0},
        {"Tab past the last cell shown scrolls",
         1,
         1,
         cell(8, 1),
         {K(SDLK_TAB)},
         cell(9, 0),
         1,
         1,
         0},
    };
    for (const step_case &c : cases) {
        show(c.options, c.keys, 0);
        screen_set_focus(c.focus);
        for (const input &in : c.seq) press(in);
        EXPECT_EQ(g_open.focus, c.want_focus) << c.name;
        EXPECT_EQ(g_open.options, c.want_options) << c.name;
        EXPECT_EQ(g_open.keys, c.want_keys) << c.name;
        EXPECT_EQ(g_open.lang_menu, c.want_lang_menu) << c.name;
    }
    EXPECT_EQ(g_open.keys_top, 1) << "the last case scrolled by one row";
}

// Left and right change a focused value: the volume, the window mode, the size and the
// language; each change is written at once.
TEST_F(Focus, LeftAndRightChangeAFocusedValue) {
    connect_pad();
    write_file("settings.ini", "volume = 50\n");
    settings_read();
    screen_set_options(1);
    screen_set_focus(18);
    press({K(SDLK_RIGHT), B(RIGHT)});
    EXPECT_EQ(g_settings.volume, 60);
    press(K(SDLK_LEFT));
    EXPECT_EQ(g_settings.volume, 55);
    EXPECT_NE(read_file("settings.ini").find("volume = 55"), std::string::npos);
    EXPECT_EQ(g_open.focus, 18) << "the focus stays on the slider";
    screen_set_focus(17);
    press(K(SDLK_RIGHT));
    EXPECT_EQ(g_settings.fullscreen, 1);
    screen_set_focus(1);
    screen_set_options(0);
    press(K(SDLK_RIGHT));
    EXPECT_EQ(g_settings.lang, 2);
    EXPECT_STREQ(tr("play"), "JOUER");
    press(K(SDLK_LEFT));
    press(K(SDLK_LEFT));
    EXPECT_EQ(g_settings.lang, 5) << "round from English to Spanish";
    // The size row steps both ways within what fits.
    EXPECT_EQ(size_prev(100, 150), 150);
    EXPECT_EQ(size_prev(150, 150), 125);
    EXPECT_EQ(size_prev(125, 125), 100);
    EXPECT_EQ(size_prev(100, 100), 100);
}

// The left stick moves past its dead zone, once, then again after a pause and steadily while
// held; the right stick scrolls the keys list.
TEST_F(Focus, SticksMoveAndRepeat) {
    connect_pad();
    SDL_Joystick *j = SDL_GameControllerGetJoystick(g_open.pad);
    auto axis = [&](int a, int value) {
        SDL_JoystickSetVirtualAxis(j, a, static_cast<Sint16>(value));
        SDL_JoystickUpdate();
        pump();
    };
    screen_set_options(1);
    keys_open(1);
    screen_set_focus(cell(0, 0));
    axis(SDL_CONTROLLER_AXIS_LEFTY, 9000);
    EXPECT_EQ(g_open.focus, cell(0, 0)) << "inside the dead zone";
    axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    EXPECT_EQ(g_open.focus, cell(1, 0));
    EXPECT_EQ(focus_tick(1000), 1) << "held";
    focus_tick(1300);
    EXPECT_EQ(g_open.focus, cell(1, 0)) << "not before the pause";
    focus_tick(1400);
    EXPECT_EQ(g_open.focus, cell(2, 0));
    focus_tick(1520);
    EXPECT_EQ(g_open.focus, cell(3, 0));
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_EQ(focus_tick(5000), 0) << "let go";
    EXPECT_EQ(g_open.focus, cell(3, 0));
    axis(SDL_CONTROLLER_AXIS_RIGHTY, 30000);
    EXPECT_EQ(g_open.keys_top, 1);
    axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
}

// With a controller alone: the first A (nothing playable yet) shows the focus on CHOOSE THE
// ROM; Start plays when PLAY is allowed, whatever has the focus.
TEST_F(Focus, ControllerStartsAndShows) {
    connect_pad();
    g_m.state.rom_needed = 1;
    g_m.state.game_built = 0;
    press(B(A));
    EXPECT_EQ(g_open.focus, 23);
    press(B(START));
    EXPECT_EQ(g_open.focus, 23) << "nothing to play: Start only shows the focus";
}

// X or Delete on a focused cell, or a right click on it, clears that binding to "—" and saves.
TEST_F(Focus, ClearingABinding) {
    connect_pad();
    screen_set_options(1);
    keys_open(1);
    screen_set_focus(cell(2, 1));
    press(K(SDLK_DELETE));
    EXPECT_EQ(g_ctl_key[2][1], 0u);
    EXPECT_TRUE(std::filesystem::exists("controls.ini"));
    keys_open(2);
    screen_set_focus(cell(3, 2));
    press(B(X));
    EXPECT_EQ(g_ctl_pad[3], PAD_NONE);
    screen_draw(W, H);
    const hit_rect *c = find(cell(4, 2));
    ASSERT_NE(c, nullptr);
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = static_cast<int>(c->x + 5), e.button.y = static_cast<int>(c->y + 5);
    int running = 1;
    screen_handle_event(e, &running);
    EXPECT_EQ(g_ctl_pad[4], PAD_NONE);
    controls_load();
    EXPECT_EQ(g_ctl_pad[3], PAD_NONE) << "saved";
    EXPECT_EQ(g_ctl_key[2][1], 0u) << "saved";
}

// Each page's "Reset to defaults" resets its own bindings only.
TEST_F(Focus, EachPageResetsItsOwnBindings) {
    screen_set_options(1);
    keys_open(1);
    controls_set_key(24, 0, SDL_SCANCODE_F9);
    controls_set_pad(24, SDL_CONTROLLER_BUTTON_X);
    int32_t pad = g_ctl_pad[24];
    screen_action(26);
    EXPECT_NE(g_ctl_key[24][0], static_cast<uint32_t>(SDL_SCANCODE_F9)) << "keys back";
    EXPECT_EQ(g_ctl_pad[24], pad) << "the controller's untouched";
    controls_set_key(24, 0, SDL_SCANCODE_F9);
    keys_open(2);
    controls_set_key(24, 0, SDL_SCANCODE_F9);
    uint32_t key = g_ctl_key[24][0];
    screen_action(26);
    EXPECT_EQ(g_ctl_key[24][0], key) << "the keyboard's untouched";
    EXPECT_NE(g_ctl_pad[24], SDL_CONTROLLER_BUTTON_X);
}

// What a capture binds, from synthetic events that carry their own modifier state (the
// keyboard's state when the event is handled is not looked at: here it is empty).
TEST_F(Focus, CaptureBindsWhatWasPressed) {
    constexpr int RESET = 24, DS_A = 0;
    auto down = [&](SDL_Scancode sc, Uint16 mod) { key(SDL_GetKeyFromScancode(sc), sc, mod); };
    auto up = [&](SDL_Scancode sc, Uint16 mod) { key_up(SDL_GetKeyFromScancode(sc), sc, mod); };
    screen_set_options(1);
    keys_open(1);
    const uint32_t ctrl_r = SDL_SCANCODE_R | controls_mod_flags(KMOD_LCTRL);

    // Ctrl, then R while it is held: the chord.
    screen_action(cell(RESET, 0));
    down(SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    EXPECT_EQ(g_open.cap, RESET) << "a modifier alone waits";
    down(SDL_SCANCODE_R, KMOD_LCTRL);
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_key[RESET][0], ctrl_r);

    // Ctrl pressed and released alone: Left Ctrl itself.
    screen_action(cell(RESET, 1));
    down(SDL_SCANCODE_RCTRL, KMOD_RCTRL);
    up(SDL_SCANCODE_RCTRL, 0);
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_key[RESET][1], static_cast<uint32_t>(SDL_SCANCODE_RCTRL));
    EXPECT_EQ(g_ctl_key[RESET][0], ctrl_r) << "the chord stays where it was";

    // Shift held for a DS button: the button stays a plain key.
    screen_action(cell(DS_A, 0));
    down(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    down(SDL_SCANCODE_K, KMOD_LSHIFT);
    EXPECT_EQ(g_ctl_key[DS_A][0], static_cast<uint32_t>(SDL_SCANCODE_K));

    // Two modifiers, then a key: both come from the key's own event.
    screen_action(cell(RESET, 0));
    down(SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    down(SDL_SCANCODE_LALT, KMOD_LCTRL | KMOD_LALT);
    down(SDL_SCANCODE_T, KMOD_LCTRL | KMOD_LALT);
    EXPECT_EQ(g_ctl_key[RESET][0], SDL_SCANCODE_T | controls_mod_flags(KMOD_LCTRL | KMOD_LALT));

    // Escape cancels; a key released that was not the waiting modifier binds nothing.
    uint32_t before = g_ctl_key[RESET][0];
    screen_action(cell(RESET, 0));
    up(SDL_SCANCODE_RETURN, 0);
    EXPECT_EQ(g_open.cap, RESET);
    down(SDL_SCANCODE_ESCAPE, 0);
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_key[RESET][0], before);
}

// A controller alone can leave a keyboard cell's capture with B; in a controller cell B binds.
TEST_F(Focus, ControllerCaptures) {
    connect_pad();
    screen_set_options(1);
    keys_open(1);
    screen_set_focus(cell(5, 0));
    uint32_t key = g_ctl_key[5][0];
    press(B(A));
    EXPECT_EQ(g_open.cap, 5);
    press(B(BB));
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_key[5][0], key);
    keys_open(2);
    screen_set_focus(cell(5, 2));
    press(B(A));
    EXPECT_EQ(g_open.cap, 5);
    press(B(BB));
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_pad[5], SDL_CONTROLLER_BUTTON_B);
}

// The keys list's nine rows, their cells and the scroll track stay above the foot's rule.
TEST_F(Focus, KeysListEndsAboveTheFoot) {
    screen_set_options(1);
    keys_open(1);
    screen_draw(W, H);
    const hit_rect *ninth = find(cell(8, 0));
    ASSERT_NE(ninth, nullptr);
    EXPECT_LE(ninth->y + ninth->h, 408);
    EXPECT_EQ(at(1068, 396), 0xff47251au) << "the track";
    EXPECT_NE(at(1068, 404), 0xff47251au) << "ends above the rule";
}

// A demo shows made-up lines: VERIFY and RETRY start no run there.
TEST_F(Focus, DemoNeverStartsTheWorker) {
    screen_set_demo(1);
    demo_apply("failed");
    screen_action(11);
    screen_action(14);
    EXPECT_EQ(g_m.busy, 0);
    EXPECT_STREQ(g_m.install.text, tr("dl_waiting")) << "the preset's lines stay";
}
