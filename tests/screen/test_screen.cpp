// The launcher's screen and actions, drawn by the software renderer into a memory surface.
#include "controls.h"
#include "screen_fixture.h"
#include "shown_settings.h"
#include "update.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

TEST_F(Screen, MainScreenElements) {
    screen_draw(W, H);
    // The list is compared in order, not as a set, so an element that is drawn earlier or later
    // than before fails here too.
    EXPECT_EQ(ids(), (std::vector<int>{9, 8, 7, 1, 10, 11, 12, 13}));
    EXPECT_FLOAT_EQ(g_window.scale, 1);
    const hit_rect *play = find(13);
    ASSERT_NE(play, nullptr);
    // With the scale at 1 and no offset these are the layout's own coordinates.
    // WideWindowIsCentred expects the same 858 moved by its margin.
    EXPECT_FLOAT_EQ(play->x, 858);
    EXPECT_FLOAT_EQ(play->w, 220);
}

// The ids are the numbers the actions, the focus rules and the demo presets were written
// against: a name that drifts from its number would send a click to another action.
TEST(ScreenNames, IdsKeepTheirNumbers) {
    struct named {
        int id, number;
    };
    const named table[] = {
        {ACT_LANG_CLOSE, 0},     {ACT_LANG, 1},           {ACT_LANG_FIRST, 2},
        {ACT_LANG_LAST, 6},      {ACT_DISCORD, 7},        {ACT_GITHUB, 8},
        {ACT_FOLDER, 9},         {ACT_RELEASES, 10},      {ACT_VERIFY, 11},
        {ACT_OPTIONS, 12},       {ACT_PLAY, 13},          {ACT_RETRY, 14},
        {ACT_CLASSIC, 15},       {ACT_RAVERE, 16},        {ACT_WINDOW_MODE, 17},
        {ACT_VOLUME, 18},        {ACT_KEYS_PAD, 19},      {ACT_KEYS_KEYBOARD, 20},
        {ACT_OPTIONS_RESET, 21}, {ACT_OPTIONS_CLOSE, 22}, {ACT_CHOOSE_ROM, 23},
        {ACT_SIZE, 24},          {ACT_KEYS_CLOSE, 25},    {ACT_KEYS_RESET, 26},
        {ACT_MENU_ENTRY, 27},    {ACT_RETRY_BUILD, 28},   {ACT_GO_BACK, 29},
        {ACT_GO_BACK_YES, 30},   {ACT_GO_BACK_NO, 31},    {ACT_GO_BACK_LINE, 32},
        {ACT_LOG_FOLDER, 33},    {ACT_CLOSE_YES, 34},     {ACT_CLOSE_NO, 35},
    };
    for (const named &n : table) EXPECT_EQ(n.id, n.number);
}

// A binding cell's id is 1000 + 3 x row + slot, and its row and slot come back from it.
TEST(ScreenNames, CellIdsGoBothWays) {
    EXPECT_EQ(screen_cell(0, 0), 1000);
    EXPECT_EQ(screen_cell(28, 2), 1086);
    EXPECT_EQ(screen_cell(5, 1), 1016);
    // 29 rows of 3 slots fill the ids from 1000 to 1086 without a gap, so the two numbers just
    // outside, 999 and 1087, must be refused below.
    for (int row = 0; row < 29; ++row)
        for (int slot = 0; slot < 3; ++slot) {
            int id = screen_cell(row, slot);
            EXPECT_TRUE(screen_is_cell(id));
            EXPECT_EQ(screen_cell_row(id), row);
            EXPECT_EQ(screen_cell_slot(id), slot);
        }
    EXPECT_FALSE(screen_is_cell(999));
    EXPECT_FALSE(screen_is_cell(1087));
    EXPECT_FALSE(screen_is_cell(ACT_PLAY));
}

TEST_F(Screen, ANewWindowSizeKeepsWhatWasBuiltAndALostDeviceDropsIt) {
    screen_draw(W, H);
    ui_stats drawn = ui_get_stats();
    // With no face built by the first draw, the comparisons of counts below would prove nothing.
    ASSERT_GT(drawn.faces, 0);
    // screen_handle_event clears this when the launcher should end. Neither event here is meant to
    // do that.
    int running = 1;
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    screen_handle_event(e, &running);
    screen_draw(W, H);
    EXPECT_EQ(ui_get_stats().faces, drawn.faces) << "the same sizes are asked for again";
    e = {};
    e.type = SDL_RENDER_DEVICE_RESET;
    screen_handle_event(e, &running);
    // The count must be 0 before the next draw: what was built for the lost device can't be used
    // again. The draw after it builds the same number anew.
    EXPECT_EQ(ui_get_stats().faces, 0);
    screen_draw(W, H);
    EXPECT_EQ(ui_get_stats().faces, drawn.faces);
}

TEST_F(Screen, PlayAreaFollowsTheState) {
    struct {
        const char *name;
        // A lambda without captures converts to a plain function pointer, so a row can carry the
        // one change it makes to the model.
        void (*change)(launcher_model *);
        int id; // 13 PLAY, 23 CHOOSE THE ROM, 28 RETRY, 0 disabled
    } cases[] = {
        {"ready", [](launcher_model *) {}, 13},
        {"rom needed", [](launcher_model *m) { m->state.rom_needed = 1; }, 23},
        {"rom needed while busy", [](launcher_model *m) { m->state.rom_needed = 1, m->busy = 1; },
         0},
        {"rom needed while building",
         [](launcher_model *m) { m->state.rom_needed = 1, m->state.build_run = RUN_RUNNING; }, 0},
        {"busy", [](launcher_model *m) { m->busy = 1; }, 0},
        {"not built", [](launcher_model *m) { m->state.game_built = 0; }, 0},
        {"the build failed, the ROM in",
         [](launcher_model *m) {
             // rom_in decides between the last two cases. With the ROM already in, the failed
             // build can be tried again (28); without it the player has to choose a ROM first
             // (23).
             m->state.rom_needed = m->state.rom_in = 1, m->state.build_run = RUN_FAILED;
         },
         28},
        {"the build failed, no ROM copy",
         [](launcher_model *m) { m->state.rom_needed = 1, m->state.build_run = RUN_FAILED; }, 23},
    };
    for (const auto &c : cases) {
        // The model is global, so it goes back to the ready state before the case's change.
        // Otherwise a busy flag or failed run of the case before would decide this one.
        ready();
        c.change(&g_m);
        screen_draw(W, H);
        std::vector<int> all = ids();
        std::set<int> got(all.begin(), all.end());
        // The three buttons share one place, so each is counted: exactly one may be there, or none
        // when the case expects 0.
        EXPECT_EQ(got.count(13), c.id == 13 ? 1u : 0u) << c.name;
        EXPECT_EQ(got.count(23), c.id == 23 ? 1u : 0u) << c.name;
        EXPECT_EQ(got.count(28), c.id == 28 ? 1u : 0u) << c.name;
        if (c.id == 0) {
            // Pixels hold alpha, blue, green and red from the high byte down, so this is an opaque
            // dark blue with red 0x14, green 0x1c and blue 0x36. The point lies inside the button,
            // whose left edge is at 858.
            EXPECT_EQ(at(870, 600), 0xff361c14u) << c.name << ": the disabled body";
        }
    }
}

TEST_F(Screen, FailedLineShowsRetryLeftOfItsRightText) {
    std::snprintf(g_m.download.text, sizeof g_m.download.text, "Download failed: x");
    g_m.download.mark = LINE_FAILED;
    g_m.download.frac = 0.5f;
    screen_draw(W, H);
    const hit_rect *retry = find(14);
    ASSERT_NE(retry, nullptr);
    // With nothing on the right, RETRY stands at its rightmost place. Its top is 4 above the
    // download line's 538, and the bar is sampled 28 below that same 538.
    EXPECT_FLOAT_EQ(retry->x, 734);
    EXPECT_FLOAT_EQ(retry->y, 534);
    EXPECT_EQ(at(static_cast<int>(retry->x) + 4, static_cast<int>(retry->y) + 11), 0xff8f9affu);
    EXPECT_EQ(at(400, 538 + 28), 0xff3f45c0u) << "the failed bar";
    std::snprintf(g_m.download.right, sizeof g_m.download.right, "12 MB");
    screen_draw(W, H);
    retry = find(14);
    ASSERT_NE(retry, nullptr);
    // The text's width depends on the font, so the test asks only that RETRY moved by more than
    // the gap of 12, to the left of 722.
    EXPECT_LT(retry->x, 734 - 12) << "moved left by the right text's width and 12";
}

// After a failed build of an update, the install line offers the way back beside RETRY; it
// opens the options on the question, and the gold button tries again.
TEST_F(Screen, FailedBuildOfAnUpdateOffersTheWayBack) {
    lstate &s = g_m.state;
    s.build_run = RUN_FAILED;
    // rom_in is what makes the gold button RETRY rather than CHOOSE THE ROM, and update_waiting is
    // what brings the way back. The end of the test clears the latter alone to show it.
    s.update_waiting = s.rom_needed = s.rom_in = 1;
    std::strcpy(s.local_version, "v3.3");
    std::strcpy(s.backup_version, "v3.2");
    line_set(&g_m.install, "BUILD FAILED: no compiler", "", 0.4f, LINE_FAILED);
    screen_draw(W, H);
    const hit_rect *retry = find(14), *back = find(32);
    ASSERT_NE(retry, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_LT(back->x + back->w, retry->x) << "left of RETRY";
    EXPECT_NE(find(28), nullptr) << "RETRY, not CHOOSE THE ROM";
    EXPECT_EQ(find(23), nullptr);
    // One click does two things: it opens the options panel and puts its go-back row straight into
    // the question, so YES and NO are there on the next draw.
    click_id(32);
    EXPECT_EQ(g_open.options, 1);
    EXPECT_EQ(g_open.go_back_sure, 1);
    screen_draw(W, H);
    EXPECT_NE(find(30), nullptr) << "YES";
    EXPECT_NE(find(31), nullptr) << "NO";
    // NO takes back the question but leaves the panel open, which is why the plain row, id 29, is
    // found on the next draw.
    click_id(31);
    EXPECT_EQ(g_open.go_back_sure, 0);
    screen_draw(W, H);
    EXPECT_NE(find(29), nullptr) << "the row again";
    // without an update waiting the failure is the installed version's own: no way back offered
    s.update_waiting = 0;
    // The options panel hides elements of the main screen, so it is closed before the draw.
    // Otherwise the way back could be missing for that reason alone.
    screen_set_options(0);
    screen_draw(W, H);
    EXPECT_EQ(find(32), nullptr);
}

// Every text that can stand on a failed line is read whole at 100 %, in every language, with
// the real fonts and the width the line gives it: on one line, or on two smaller ones.
TEST_F(Screen, FailedLineTextsAreReadWhole) {
    const char *version = "v3.2 \xC2\xB7 hd-pack-2";
    // A row is a translation key with up to two arguments for its format. The arguments stay null
    // where the text has no place for them, and snprintf ignores arguments that the format doesn't
    // use.
    struct sample {
        const char *key, *arg, *arg2;
        bool beside_version; // posted over a finished run's line, its version kept on the right
    };
    const sample samples[] = {
        {"err_update_damaged", nullptr, nullptr, false},
        {"err_hdpack_busy", nullptr, nullptr, false},
        {"err_hdpack_local", nullptr, nullptr, false},
        {"err_hdpack_missing", nullptr, nullptr, false},
        {"err_build_start", nullptr, nullptr, false},
        {"err_build", nullptr, nullptr, false},
        {"err_thread", nullptr, nullptr, false},
        {"err_picker", nullptr, nullptr, false},
        {"err_rom_copy", "error 13", nullptr, false},
        {"err_build_rollback", "BUILD FAILED: no compiler", "update/rollback.sh", false},
        {"err_build_rollback", "BUILD FAILED: no compiler", "update\\rollback.bat", false},
        {"err_settings", nullptr, nullptr, true},
        {"err_settings_read", nullptr, nullptr, true},
        {"err_play", "error 2", nullptr, true},
        {"err_go_back", "tar: copying the version before back", nullptr, false},
        {"upd_here", "v3.3", "unzip: write error (disk full?)", false},
        {"upd_held", "v3.3", "unzip: write error (disk full?)", false},
    };
    for (int lang = 1; lang <= 5; ++lang) {
        tr_set_language(lang);
        std::vector<std::pair<std::string, bool>> texts;
        char text[400], reason[200];
        for (const sample &c : samples) {
            std::snprintf(text, sizeof text, tr(c.key), c.arg, c.arg2);
            texts.emplace_back(text, c.beside_version);
        }
        // The argument is itself a translated text, so the longest form differs from one language
        // to the next and has to be built inside the loop.
        std::snprintf(text, sizeof text, tr("err_hdpack"), tr("err_github"));
        texts.emplace_back(text, false);
        // The download's reasons, with numbers as long as the system gives them.
        for (int i = 0; i < UPDATE_REASON_COUNT; ++i) {
            const char *key = UPDATE_REASONS[i].key;
            // The translated text decides which argument type is passed, since a %lld given an
            // unsigned long would be undefined behaviour. A reason with another kind of
            // placeholder needs a branch of its own here.
            if (std::strstr(tr(key), "%lld"))
                std::snprintf(reason, sizeof reason, tr(key), 1048576LL, 104857600LL);
            else if (std::strstr(tr(key), "%s"))
                std::snprintf(reason, sizeof reason, tr(key), "stable");
            else
                std::snprintf(reason, sizeof reason, tr(key), 4294967295UL);
            // The reason is formatted first and then set into the sentence for a failed download,
            // so what gets measured is the full text that the line shows.
            std::snprintf(text, sizeof text, tr("err_download"), reason);
            texts.emplace_back(text, false);
        }
        std::snprintf(text, sizeof text, tr("err_download"), tr("err_github"));
        texts.emplace_back(text, false);
        for (const auto &[t, beside_version] : texts) {
            progress_line line = {};
            line.mark = LINE_FAILED;
            // The text on the right takes room from the message, so a line that keeps its version
            // is measured against a smaller width than an empty one.
            std::snprintf(line.right, sizeof line.right, "%s", beside_version ? version : "");
            line_fit fit = screen_fit_line(t.c_str(), screen_line_width(line));
            EXPECT_EQ(fit.whole, 1) << "language " << lang << ": " << t;
        }
        // beside GO BACK as well as RETRY
        std::snprintf(text, sizeof text, tr("err_build_go_back"), "BUILD FAILED: no compiler",
                      "v3.2");
        progress_line line = {};
        line.mark = LINE_FAILED;
        // GO BACK takes a further 110 from the width that screen_line_width gives, which knows
        // nothing of that second button.
        EXPECT_EQ(screen_fit_line(text, screen_line_width(line) - 110).whole, 1)
            << "language " << lang << ": " << text;
    }
}

// A long reason goes on two smaller lines above the bar, RETRY and the bar where they were.
TEST_F(Screen, LongReasonTakesTwoLines) {
    tr_set_language(LANG_FRENCH);
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%s", tr("err_picker"));
    g_m.install.mark = LINE_FAILED;
    line_fit fit = screen_fit_line(g_m.install.text, screen_line_width(g_m.install));
    ASSERT_EQ(fit.whole, 1);
    // A split of 0 means the text stands on one line; above 0 it goes on two, at a size smaller
    // than the usual 13.5.
    ASSERT_GT(fit.split, 0u) << "too long for one line";
    EXPECT_LT(fit.size, 13.5f);
    screen_draw(W, H);
    const hit_rect *retry = find(14);
    ASSERT_NE(retry, nullptr);
    EXPECT_FLOAT_EQ(retry->x, 734);
    EXPECT_FLOAT_EQ(retry->y, 596 - 4);
    // The failed colour's red on both lines, and the bar's track still clear.
    auto ink_in = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 360; x < 700; ++x)
                if ((at(x, y) & 0xff) > 0xa0) return true;
        return false;
    };
    // The three bands don't overlap: the first line ends above row 603, the second lies between
    // 604 and 618, and the bar's band starts at 621. Text that slid down onto the bar would show
    // in the last one.
    EXPECT_TRUE(ink_in(586, 603)) << "the first line";
    EXPECT_TRUE(ink_in(604, 619)) << "the second line";
    EXPECT_FALSE(ink_in(621, 628)) << "the bar";
    // A short text stays on one line at the line's size.
    fit = screen_fit_line("Download failed: x", 364);
    EXPECT_EQ(fit.split, 0u);
    EXPECT_EQ(fit.size, 13.5f);
    // One word wider than the line can't be broken: cut as before.
    fit = screen_fit_line(std::string(300, 'W').c_str(), 364);
    EXPECT_EQ(fit.whole, 0);
    EXPECT_EQ(fit.split, 0u);
}

TEST_F(Screen, BarFillLimits) {
    // A fraction below zero must draw like zero. The sample at x 364 is by the bar's left end,
    // where a fill would show first.
    for (float frac : {-0.2f, 0.0f}) {
        g_m.install.frac = frac;
        screen_draw(W, H);
        EXPECT_EQ(at(364, 596 + 28), 0xff47251au) << frac << ": an empty track";
    }
    // Past 1 the bar counts as full. The sample moves to x 828, by the right end, which a fill
    // reaches last.
    g_m.install.frac = 1.5f;
    screen_draw(W, H);
    EXPECT_NE(at(828, 596 + 28), 0xff47251au) << "a full track";
}

TEST_F(Screen, LanguageMenuLiesOnTop) {
    screen_set_lang_menu(1);
    screen_draw(W, H);
    std::vector<int> got = ids();
    ASSERT_GE(got.size(), 5u);
    // The five language rows must be the last ids registered, after whatever they cover, to go
    // with being drawn on top.
    EXPECT_EQ(std::vector<int>(got.end() - 5, got.end()), (std::vector<int>{2, 3, 4, 5, 6}));
    // A click on a row picks the language, whatever lies beneath.
    click_id(3);
    // The rows have ids 2 to 6 for languages 1 to 5, so the language is the id less one: row 3
    // gives 2, French.
    EXPECT_EQ(g_settings.lang, 2);
    EXPECT_EQ(g_open.lang_menu, 0);
    EXPECT_STREQ(tr("play"), "JOUER");
    std::string ini = read_file("settings.ini");
    EXPECT_NE(ini.find("language = french\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("menu_language = french\n"), std::string::npos) << ini;
}

TEST_F(Screen, LanguageMenuSwallowsOtherClicks) {
    screen_set_lang_menu(1);
    // While the menu is open, an action meant for something else just closes it. VERIFY must not
    // start a run, and further down OPTIONS must not open its panel.
    screen_action(11);
    EXPECT_EQ(g_open.lang_menu, 0);
    EXPECT_EQ(g_m.busy, 0) << "no run started";
    screen_set_lang_menu(1);
    screen_action(12);
    EXPECT_EQ(g_open.options, 0);
    // The language button itself is a toggle: the first press opens the menu and the second closes
    // it.
    screen_action(1);
    EXPECT_EQ(g_open.lang_menu, 1);
    screen_action(1);
    EXPECT_EQ(g_open.lang_menu, 0);
}

TEST_F(Screen, OptionsPanelAndCards) {
    screen_set_options(1);
    screen_draw(W, H);
    for (int id : {22, 15, 16, 17, 18, 19, 20, 24, 21}) EXPECT_NE(find(id), nullptr) << id;
    EXPECT_EQ(find(10), nullptr) << "no news link under the panel";
    // The two cards start at x 40 and 556, and the same spot is read on both, 252 in and at row
    // 133. The colour there tells selected, plain and under the pointer apart.
    EXPECT_EQ(at(556 + 252, 133), GOLD) << "Ravere is selected";
    EXPECT_EQ(at(40 + 252, 133), 0xff77422fu) << "Classic is not";
    click_id(15);
    EXPECT_EQ(g_settings.classic, 1);
    EXPECT_NE(read_file("settings.ini").find("mode = classic"), std::string::npos);
    screen_draw(W, H);
    EXPECT_EQ(at(40 + 252, 133), GOLD) << "now Classic is";
    EXPECT_EQ(at(556 + 252, 133), 0xff77422fu) << "and Ravere is not";
    screen_pointer(700, 150);
    // Moving the pointer changes nothing on the surface by itself; the hover colour appears with
    // the next draw.
    screen_draw(W, H);
    EXPECT_EQ(at(556 + 252, 133), 0xffc0806au) << "Ravere under the pointer";
    click_id(17);
    EXPECT_EQ(g_settings.fullscreen, 1);
    EXPECT_NE(read_file("settings.ini").find("fullscreen = 1"), std::string::npos);
}

TEST_F(Screen, FailedSettingsWriteKeepsTheMirror) {
    // A folder where the temporary file would go makes every write fail.
    std::filesystem::create_directory("settings.ini.tmp");
    // The choice must not stick in memory when it can't be stored: classic stays 0 and the install
    // line carries the error.
    screen_action(15);
    EXPECT_EQ(g_settings.classic, 0);
    EXPECT_STREQ(g_m.install.text, tr("err_settings"));
    EXPECT_EQ(g_m.install.mark, LINE_FAILED);
    // The file now differs from what the launcher holds, so a mirror that was merely left alone
    // can be told from one that was read again from the disk.
    write_file("settings.ini", "mode = classic\nvolume = 30\n");
    screen_action(21);
    EXPECT_EQ(g_settings.classic, 1) << "the reset failed: the mirrors show the file";
    EXPECT_EQ(g_settings.volume, 30);
}

TEST_F(Screen, ResetWritesAllThree) {
    write_file("settings.ini", "mode = classic\nfullscreen = 1\nvolume = 30\n");
    // The mirrors have to hold the unusual values first, or the reset would find the defaults
    // already there.
    settings_read();
    screen_action(21);
    EXPECT_EQ(g_settings.classic, 0);
    EXPECT_EQ(g_settings.fullscreen, 0);
    EXPECT_EQ(g_settings.volume, 100);
    // The whole file is compared, so the reset must replace the three values in place, without
    // changing their order or adding a line.
    EXPECT_EQ(read_file("settings.ini"), "mode = enhanced\nfullscreen = 0\nvolume = 100\n");
}

TEST_F(Screen, SettingsRead) {
    // menu_language wins unless it is English, and then language decides: english with german
    // gives 3, and german with french gives 3 as well. An unknown name falls back to 1. A volume
    // outside 0 to 100 becomes 100 instead of being cut to the nearest limit, so -5 gives 100 and
    // not 0. A fullscreen of 2 counts as 1.
    struct {
        const char *ini;
        int lang, classic, fullscreen, volume;
    } cases[] = {
        {"menu_language = english\nlanguage = german\n", 3, 0, 0, 100},
        {"menu_language = german\nlanguage = french\n", 3, 0, 0, 100},
        {"language = spanish\n", 5, 0, 0, 100},
        {"menu_language = klingon\n", 1, 0, 0, 100},
        {"volume = 250\n", 1, 0, 0, 100},
        {"volume = -5\n", 1, 0, 0, 100},
        {"volume = 0\nmode = classic\nfullscreen = 2\n", 1, 1, 1, 0},
        {"mode = enhanced\n", 1, 0, 0, 100},
    };
    for (const auto &c : cases) {
        write_file("settings.ini", c.ini);
        settings_read();
        EXPECT_EQ(g_settings.lang, c.lang) << c.ini;
        EXPECT_EQ(g_settings.classic, c.classic) << c.ini;
        EXPECT_EQ(g_settings.fullscreen, c.fullscreen) << c.ini;
        EXPECT_EQ(g_settings.volume, c.volume) << c.ini;
        EXPECT_EQ(g_settings.unreadable, 0);
    }
    // One byte over INI_MAX_SIZE is enough for the file to count as unreadable.
    write_file("settings.ini", std::string(INI_MAX_SIZE + 1, 'x'));
    settings_read();
    EXPECT_EQ(g_settings.unreadable, 1);
}

TEST_F(Screen, VolumeSlider) {
    screen_draw(W, H);
    // The track runs from 840 to 1010, 170 wide, so 925 is 85 along it and gives 50. Positions
    // beyond either end are held at 0 or 100.
    EXPECT_EQ(settings_volume_from_mouse(840), 0);
    EXPECT_EQ(settings_volume_from_mouse(1010), 100);
    EXPECT_EQ(settings_volume_from_mouse(925), 50);
    EXPECT_EQ(settings_volume_from_mouse(2000), 100);
    EXPECT_EQ(settings_volume_from_mouse(0), 0);
    // A drag writes the volume only when the button is released.
    screen_set_options(1);
    screen_draw(W, H);
    click(925, 268);
    EXPECT_EQ(g_open.drag_volume, 1);
    EXPECT_EQ(g_settings.volume, 50);
    // The mirror already shows 50, but during the drag nothing goes to the disk.
    EXPECT_FALSE(std::filesystem::exists("settings.ini"));
    SDL_Event up = {};
    up.type = SDL_MOUSEBUTTONUP;
    // The release of another button than the left must end the drag and save as well, or the
    // slider would go on following the mouse.
    up.button.button = SDL_BUTTON_RIGHT;
    int running = 1;
    screen_handle_event(up, &running);
    EXPECT_EQ(g_open.drag_volume, 0);
    EXPECT_NE(read_file("settings.ini").find("volume = 50"), std::string::npos);
}

TEST_F(Screen, KeysPanelCaptureMovesAndCancels) {
    screen_set_options(1);
    keys_open(1);
    screen_draw(W, H);
    EXPECT_NE(find(25), nullptr);
    EXPECT_NE(find(26), nullptr);
    EXPECT_NE(find(1000), nullptr);
    // Slots 0 and 1 are the two keyboard cells of row 0. Slot 2, id 1002, is its controller cell
    // and belongs to the other page.
    EXPECT_NE(find(1001), nullptr);
    EXPECT_EQ(find(1002), nullptr) << "no controller column on the keyboard page";
    click_id(screen_cell(2, 1));
    EXPECT_EQ(g_open.cap, 2);
    EXPECT_EQ(g_open.cap_slot, 1);
    // The prompt's colour appears when the cell is drawn again, and the draw also registers the
    // hit areas that the next click needs.
    screen_draw(W, H);
    const hit_rect *cell = find(screen_cell(2, 1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(at(static_cast<int>(cell->x) + 4, static_cast<int>(cell->y) + 12), 0xff102f3au)
        << "the capture prompt cell";
    click_id(screen_cell(4, 0));
    EXPECT_EQ(g_open.cap, 4) << "a click on another cell moves the capture";
    EXPECT_EQ(g_open.cap_slot, 0);
    click(5, 300);
    EXPECT_EQ(g_open.cap, -1) << "a click on nothing cancels it";
}

TEST_F(Screen, KeyCaptureSwapsAndSaves) {
    screen_set_options(1);
    keys_open(1);
    // Rows 0 and 1 are a and b. Pressing Z for a takes the key that b holds by default, so b must
    // end up with something else.
    uint32_t b_key = g_ctl_key[1][0];
    screen_set_capture(0, 0);
    key(SDLK_z, SDL_SCANCODE_Z);
    EXPECT_EQ(g_open.cap, -1);
    EXPECT_EQ(g_ctl_key[0][0], static_cast<uint32_t>(SDL_SCANCODE_Z));
    EXPECT_NE(g_ctl_key[1][0], b_key) << "the key was taken from B: they swap";
    // In the panel a captured key is saved at once, with no separate step for the player.
    EXPECT_TRUE(std::filesystem::exists("controls.ini"));
}

// A release of this year shows its day and month; one of another year shows its year too.
TEST_F(Screen, NewsFromAnotherYearShowTheirYear) {
    struct {
        const char *date;
        int this_year;
        // The texts are UTF-8. A C right after an escape would be read as another hex digit, so
        // the French DEC is split into two literals. An incomplete or empty date gives an empty
        // month, not a guess.
        const char *english, *french;
    } cases[] = {
        {"2026-11-22", 2026, "NOV", "NOV"},
        {"2025-02-03", 2026, "FEB 2025", "F\xC3\x89V 2025"},
        {"2027-12-01", 2026, "DEC 2027",
         "D\xC3\x89"
         "C 2027"},
        {"2026-11", 2026, "", ""},
        {"", 2026, "", ""},
    };
    for (const auto &c : cases) {
        tr_set_language(1);
        EXPECT_EQ(screen_news_month(c.date, c.this_year), c.english) << c.date;
        tr_set_language(2);
        EXPECT_EQ(screen_news_month(c.date, c.this_year), c.french) << c.date;
    }
    // The language is global, so English is put back for the tests that follow.
    tr_set_language(1);
}

// Notepad's "Unicode" controls.ini with a line the launcher can't read: the player's bindings
// show, the line is named once on the install line, and a rebinding keeps everything else of
// the file as it was, in UTF-16.
TEST_F(Screen, APlayersControlsFileSurvivesTheKeysPanel) {
    // Writes the little-endian byte order mark, then a zero byte after each character. That is
    // right for ASCII text only.
    auto utf16 = [](const std::string &ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    const std::string before = "# mine\r\nb\t=\tF2 | none | a\r\nx=F1|F2|x\r\n";
    write_file("controls.ini", utf16(before));
    int line = 0;
    char text[80];
    // Empties the list of unread lines that earlier loads may have left, so that the line named
    // below comes from this file.
    while (controls_take_unread(&line, text, sizeof text)) {}
    screen_set_options(1);
    keys_open(1);
    EXPECT_EQ(g_ctl_key[1][0], static_cast<uint32_t>(SDL_SCANCODE_F2)) << "read as UTF-16";
    EXPECT_STREQ(g_m.install.text,
                 "controls.ini line 3 can't be read: it stays as you wrote it (x=F1|F2|x)");
    EXPECT_EQ(g_m.install.mark, LINE_FAILED);
    // Row 0, slot 1 is the second key of a, an action that the file doesn't mention.
    screen_set_capture(0, 1);
    key(SDLK_F9, SDL_SCANCODE_F9);
    // The old bytes stay as they are, tabs and the unreadable line included. As a had no line, a
    // new one goes at the end with its three cells, X and b being defaults, and with the file's
    // own line ending.
    EXPECT_EQ(read_file("controls.ini"), utf16(before + "a = X | F9 | b\r\n"));
    // A marker text stands in the line, so opening the panel a second time would overwrite it if
    // the notice were given again.
    std::snprintf(g_m.install.text, sizeof g_m.install.text, "%s", "ready");
    keys_open(1);
    EXPECT_STREQ(g_m.install.text, "ready") << "said once";
}

// One level per press: the language menu, then the keys panel, then the options.
TEST_F(Screen, EscapeClosesFromTheInsideOut) {
    screen_set_options(1);
    screen_set_keys(1);
    screen_set_lang_menu(1);
    key(SDLK_ESCAPE);
    EXPECT_EQ(g_open.lang_menu, 0);
    EXPECT_EQ(g_open.keys, 1);
    key(SDLK_ESCAPE);
    EXPECT_EQ(g_open.keys, 0);
    EXPECT_EQ(g_open.options, 1);
    key(SDLK_ESCAPE);
    EXPECT_EQ(g_open.options, 0);
}

TEST_F(Screen, KeysScrollLimits) {
    screen_set_options(1);
    screen_set_keys(1);
    keys_scroll(100);
    // 9 of the 29 rows are in view, so the top row can go no further than 29 - 9 = 20. Page Down
    // moves by the same 9, and Up by one.
    EXPECT_EQ(g_open.keys_top, 20);
    keys_scroll(-100);
    EXPECT_EQ(g_open.keys_top, 0);
    key(SDLK_PAGEDOWN);
    EXPECT_EQ(g_open.keys_top, 9);
    key(SDLK_UP);
    EXPECT_EQ(g_open.keys_top, 8);
}

TEST_F(Screen, ReturnPlaysOnlyWhenAllowed) {
    if (plat_conv().batch_scripts)
        GTEST_SKIP() << "Linux only: the stand-in game is a shell script";
    // Each start adds a line, so a start that should have been refused shows at the end too.
    write_file(plat_conv().game_exe, "#!/bin/sh\necho ran >> game-ran.txt\n");
    // The script has to be executable, or the one allowed press would fail as well.
    std::filesystem::permissions(plat_conv().game_exe, std::filesystem::perms::owner_all);
    g_m.busy = 1;
    key(SDLK_RETURN);
    EXPECT_EQ(g_open.focus, 11) << "refused: the focus shows instead, on VERIFY";
    screen_set_focus(-1); // the mouse moved: Return plays again when it may
    g_m.busy = 0;
    // The second refusal has its own cause: no longer busy, but with no game built.
    g_m.state.game_built = 0;
    key(SDLK_RETURN);
    // The refused press put the focus on an element, and Return would then go to that element
    // instead of PLAY.
    screen_set_focus(-1);
    // A start that was wrongly allowed runs as its own process, so it gets 200 ms to write its
    // line before the file is looked for.
    for (int i = 0; i < 20; ++i) SDL_Delay(10);
    EXPECT_FALSE(std::filesystem::exists("game-ran.txt")) << "refused while busy or not built";
    g_m.state.game_built = 1;
    key(SDLK_RETURN);
    // Waiting for the newline and not just for the file means that the line is complete when it is
    // read below.
    EXPECT_TRUE(wait_until([] { return read_file("game-ran.txt").ends_with('\n'); }))
        << waited_for("game-ran.txt");
    // A refused press that started the game anyway did so before the allowed one: its line
    // is in by now.
    for (int i = 0; i < 20; ++i) SDL_Delay(10);
    EXPECT_EQ(read_file("game-ran.txt"), "ran\n") << "only the allowed press started the game";
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e)) quit = quit || e.type == SDL_QUIT;
    EXPECT_TRUE(quit) << "PLAY closes the launcher";
}

TEST_F(Screen, PlayWithoutTheGameShowsWhy) {
    // Nothing in this test puts a game program in the folder, so it is the start itself that
    // fails.
    screen_action(13);
    EXPECT_EQ(g_m.install.mark, LINE_FAILED);
    // the system's words for why, not a bare number
    EXPECT_TRUE(std::string(g_m.install.text).starts_with("The game couldn't start ("))
        << g_m.install.text;
    EXPECT_NE(std::string(g_m.install.text).find(", error "), std::string::npos)
        << g_m.install.text;
}

TEST_F(Screen, RegistryHoldsSixtyFour) {
    screen_draw(W, H);
    // These come on top of what the draw registered, so the list runs over. The rest must be
    // dropped and the count stop at MAX_HITS, without writing past the end.
    for (int i = 0; i < 70; ++i) screen_hit(0, 0, 1, 1, 500 + i);
    EXPECT_EQ(g_nhits, MAX_HITS);
}

TEST_F(Screen, WideWindowIsCentred) {
    SDL_Surface *wide = SDL_CreateRGBSurfaceWithFormat(0, 2200, 674, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer *r = SDL_CreateSoftwareRenderer(wide);
    // The fixture's renderer is kept, since it has to be attached again before the test ends.
    SDL_Renderer *old = g_window.ren;
    screen_attach(g_window.win, r);
    ui_init(r);
    // Textures belong to the renderer that made them, so those of the old one can't be drawn with
    // the new one.
    screen_forget_textures(true);
    screen_draw(2200, 674);
    EXPECT_FLOAT_EQ(g_window.scale, 1);
    // The height of 674 keeps the scale at 1 although the width would allow 2. The layout is 1100
    // wide, so (2200 - 1100) / 2 = 550 is left on each side, and PLAY moves from 858 to 1408.
    EXPECT_FLOAT_EQ(g_window.ox, 550);
    EXPECT_FLOAT_EQ(g_window.oy, 0);
    EXPECT_FLOAT_EQ(find(13)->x, 858 + 550);
    // What was made with this renderer goes first, then the renderer, then the surface it draws
    // into. Another order would leave something pointing at freed memory.
    screen_forget_textures(true);
    ui_forget_fonts();
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(wide);
    screen_attach(g_window.win, old);
    ui_init(old);
}

// One launcher per folder, with folder names compared as the system's file names are: on
// Linux CaseA/game and casea/game are two projects.
TEST_F(Screen, InstanceHashComparesNamesAsTheSystemDoes) {
    // The second argument says whether letter case is ignored: the same two paths agree with it
    // and differ without it.
    EXPECT_EQ(instance_hash("/Games/Velmora/game", true),
              instance_hash("/games/velmora/GAME", true));
    EXPECT_NE(instance_hash("/Games/Velmora/game", false),
              instance_hash("/games/velmora/GAME", false));
    EXPECT_NE(instance_hash("/games/velmora/game", true),
              instance_hash("/games/velmora/game2", true));
    EXPECT_EQ(instance_hash("", false), 0xcbf29ce484222325ULL);
    EXPECT_EQ(plat_conv().names_ignore_case, plat_conv().batch_scripts)
        << "Windows ignores letter case in file names, Linux doesn't";
}

TEST_F(Screen, DemoPresets) {
    struct {
        const char *preset;
        // For cap, -1 means that no cell waits for a key. keys-wait waits on the last row, 28, so
        // the list must be scrolled to its end at 20 for that row to be in view.
        int options, keys, lang_menu, cap, keys_top;
    } cases[] = {
        {"base", 0, 0, 0, -1, 0},
        {"options", 1, 0, 0, -1, 0},
        {"options-classic", 1, 0, 0, -1, 0},
        {"keys", 1, 1, 0, -1, 0},
        {"keys-pad", 1, 2, 0, -1, 0},
        {"keys-wait", 1, 1, 0, 28, 20},
        {"options-back", 1, 0, 0, -1, 0},
        {"options-back-sure", 1, 0, 0, -1, 0},
        {"build-failed", 0, 0, 0, -1, 0},
        {"language", 0, 0, 1, -1, 0},
        {"something else", 0, 0, 0, -1, 0},
    };
    for (const auto &c : cases) {
        // A preset builds on what is already open, so panels, capture, scroll position and mode
        // are cleared before the next one. An unknown name must leave them that way.
        screen_set_options(0);
        screen_set_keys(0);
        screen_set_lang_menu(0);
        screen_end_capture();
        screen_set_keys_top(0);
        show_setting(&screen_settings::classic, 0);
        demo_apply(c.preset);
        EXPECT_EQ(g_open.options, c.options) << c.preset;
        EXPECT_EQ(g_open.keys, c.keys) << c.preset;
        EXPECT_EQ(g_open.lang_menu, c.lang_menu) << c.preset;
        EXPECT_EQ(g_open.cap, c.cap) << c.preset;
        EXPECT_EQ(g_open.keys_top, c.keys_top) << c.preset;
        // Classic mode belongs to one preset alone; the others have to leave the 0 set above.
        EXPECT_EQ(g_settings.classic, std::string(c.preset) == "options-classic") << c.preset;
        screen_draw(W, H);
    }
    demo_apply("rom");
    EXPECT_EQ(g_m.state.rom_needed, 1);
    EXPECT_STREQ(g_m.install.text, tr("st_rom_drop"));
    demo_apply("failed");
    EXPECT_EQ(g_m.download.mark, LINE_FAILED);
    EXPECT_STREQ(g_m.download.text, "Download failed: GitHub didn't answer (are you online?)");
    // The language is held in two places, the settings mirror and the translation table, and both
    // are switched by hand. The sizes then use the French units and a decimal comma.
    show_setting(&screen_settings::lang, 2);
    tr_set_language(2);
    demo_apply("download");
    EXPECT_STREQ(g_m.download.right, "610 Mo / 1,4 Go \xC2\xB7 8 Mo/s \xC2\xB7 1 min 40");
}

TEST_F(Screen, OneControllerInUseAndTheNextTakesOver) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Gathers what SDL has noticed about devices and hands it to the screen as the launcher's loop
    // would. Until this runs, an attached or detached pad changes nothing in g_open.
    auto pump = [] {
        SDL_Event e;
        int running = 1;
        SDL_PumpEvents();
        while (SDL_PollEvent(&e)) screen_handle_event(e, &running);
    };
    int first = attach_pad("First pad");
    ASSERT_GE(first, 0) << SDL_GetError();
    pump();
    ASSERT_NE(g_open.pad, nullptr);
    EXPECT_STREQ(SDL_GameControllerName(g_open.pad), "First pad");
    // The id stays with the device for as long as it is connected, while the index is just its
    // present place in the list.
    SDL_JoystickID first_id = SDL_JoystickGetDeviceInstanceID(first);
    int second = attach_pad("Second pad");
    ASSERT_GE(second, 0);
    pump();
    EXPECT_STREQ(SDL_GameControllerName(g_open.pad), "First pad") << "a second one is not taken";
    // Indexes shift when a device goes; find the first one's index again by its id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == first_id) SDL_JoystickDetachVirtual(i);
    // Losing the pad in use must make the screen look for another one by itself: the second pad
    // was attached earlier and isn't announced again here.
    pump();
    ASSERT_NE(g_open.pad, nullptr) << "the next connected controller is taken";
    EXPECT_STREQ(SDL_GameControllerName(g_open.pad), "Second pad");
    EXPECT_STREQ(g_ctl_pad_label, "Second pad");
    // The pad is closed while its subsystem still runs, and the screen's pointer is cleared so
    // that later tests don't meet a closed controller.
    SDL_GameControllerClose(g_open.pad);
    screen_set_pad(nullptr);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(Screen, RomBannerIcon) {
    if (plat_conv().batch_scripts) GTEST_SKIP() << "Linux only: the ROM is made with python3";
    std::string cmd = "/usr/bin/python3 '" VLMR_SOURCE_DIR "/tools/sample/make_rom.py' '" +
                      dir.file("v.nds") + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // 64 x 64 pixels of 4 bytes are 16 KB, kept off the stack.
    static uint32_t pixels[64 * 64];
    ASSERT_EQ(window_rom_icon(dir.file("v.nds").c_str(), pixels), 1);
    int opaque = 0, clear = 0;
    // Steps over the 32 x 32 blocks by their top left pixel, 1024 in all. A block is either fully
    // opaque or entirely zero, with nothing half clear between.
    for (int y = 0; y < 64; y += 2)
        for (int x = 0; x < 64; x += 2) {
            uint32_t p = pixels[y * 64 + x];
            // Every icon pixel becomes a 2 x 2 block.
            ASSERT_EQ(p, pixels[y * 64 + x + 1]);
            ASSERT_EQ(p, pixels[(y + 1) * 64 + x + 1]);
            opaque += (p >> 24) == 0xff;
            clear += (p >> 24) == 0;
            ASSERT_TRUE((p >> 24) == 0xff || p == 0) << "palette entry 0 is fully clear";
        }
    // The limits ask for a real picture with a cut-out background: an icon read as one solid or
    // one empty square would fail one of them.
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 10);
    std::string rom = read_file(dir.file("v.nds"));
    // Each row damages the good ROM in one way. The second zeroes the 4 bytes at offset 104, where
    // the header says where the icon block lies, and keeps the length the same. The third ends the
    // file at 0x900, before the block does.
    struct {
        const char *name;
        std::string bytes;
    } bad[] = {
        {"short header", rom.substr(0, 50)},
        {"no icon block", rom.substr(0, 104) + std::string(4, '\0') + rom.substr(108)},
        {"cut in the icon block", rom.substr(0, 0x900)},
    };
    for (const auto &b : bad) {
        write_file(dir.file("bad.nds"), b.bytes);
        EXPECT_EQ(window_rom_icon(dir.file("bad.nds").c_str(), pixels), 0) << b.name;
    }
    EXPECT_EQ(window_rom_icon(dir.file("missing.nds").c_str(), pixels), 0);
}

TEST(LauncherSize, FitAndCycle) {
    struct {
        // A request of 0 takes the largest size that fits, and a size too large for the screen
        // goes down to one that does: 150 on 1920 x 1040 gives 125. 110 isn't one of the steps and
        // becomes 100. 100 is also the answer when even that is too large, as on 800 x 560.
        int requested, w, h, fit;
    } fits[] = {
        {0, 2560, 1400, 150},   {0, 1920, 1040, 125},   {150, 1920, 1040, 125},
        {100, 2560, 1400, 100}, {110, 2560, 1400, 100}, {0, 1280, 760, 100},
        {0, 800, 560, 100},     {125, 2560, 1400, 125},
    };
    for (const auto &f : fits)
        EXPECT_EQ(size_fit_in(f.requested, f.w, f.h), f.fit)
            << f.requested << " on " << f.w << "x" << f.h;
    // Where only 125 fits: 100, 125, 100. Where 150 fits: 100, 125, 150, 100. Only 100: 100.
    EXPECT_EQ(size_next(100, 125), 125);
    EXPECT_EQ(size_next(125, 125), 100);
    EXPECT_EQ(size_next(100, 150), 125);
    EXPECT_EQ(size_next(125, 150), 150);
    EXPECT_EQ(size_next(150, 150), 100);
    EXPECT_EQ(size_next(100, 100), 100);
}

// Closing the window while a build, an apply or the HD pack runs asks once: a second close, or
// the answer CLOSE, goes through; KEEP GOING (or Escape) goes back. A quit that comes from a
// signal, and a close with nothing under way, end the launcher as before.
TEST_F(Screen, ClosingDuringABuildAsksOnce) {
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    int running = 1;
    screen_handle_event(close, &running);
    EXPECT_EQ(running, 0) << "nothing under way: closed at once";

    const struct {
        // A pointer to the member picks which of the three runs is under way, so one loop covers
        // them and each must bring its own question.
        int32_t lstate::*run;
        const char *question;
    } runs[] = {{&lstate::build_run, "ask_close_build"},
                {&lstate::update_run, "ask_close_update"},
                {&lstate::pack_run, "ask_close_pack"}};
    for (const auto &r : runs) {
        ready();
        g_m.busy = 1;
        g_m.state.*r.run = RUN_RUNNING;
        EXPECT_STREQ(screen_close_question(), r.question);
        running = 1;
        // The menu is opened on purpose, to see that the question closes it and doesn't share the
        // screen with it.
        screen_set_lang_menu(1);
        screen_handle_event(close, &running);
        EXPECT_EQ(running, 1) << r.question;
        EXPECT_EQ(g_open.ask_close, 1) << r.question;
        EXPECT_EQ(g_open.lang_menu, 0) << "the question lies alone on top";
        screen_draw(W, H);
        ASSERT_NE(find(34), nullptr);
        ASSERT_NE(find(35), nullptr);
        // a click beside the answers does nothing
        screen_action(11);
        EXPECT_EQ(g_open.ask_close, 1);
        screen_handle_event(close, &running);
        EXPECT_EQ(running, 0) << "the second close goes through";
        // The question is still open after the second close. Without this the next case's first
        // close would count as its second one.
        screen_reset();
    }

    running = 1;
    // The model still holds the last case's running pack, so this close asks again.
    screen_handle_event(close, &running);
    screen_action(35);
    EXPECT_EQ(g_open.ask_close, 0) << "KEEP GOING";
    EXPECT_EQ(running, 1);
    screen_handle_event(close, &running);
    ASSERT_EQ(g_open.ask_close, 1) << "asked again after the answer";
    screen_handle_event(escape, &running);
    EXPECT_EQ(g_open.ask_close, 0) << "Escape keeps going";
    screen_handle_event(close, &running);
    // Removes quit events that are already queued, so that the one found below can only come from
    // the CLOSE answer.
    SDL_FlushEvent(SDL_QUIT);
    // screen_action can't reach running, so the answer ends the launcher by queuing an SDL_QUIT
    // for the event loop.
    screen_action(34);
    SDL_Event e;
    EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1) << "CLOSE quits";
    running = 1;
    // busy is still set here, so the quit goes through although a window close would have asked
    // first.
    screen_handle_event(quit, &running);
    EXPECT_EQ(running, 0) << "a signal's quit is never asked about";
    g_m.busy = 0;
}

// A failure the screen posted follows the language the player picks next.
TEST_F(Screen, PostedFailureFollowsTheLanguage) {
    screen_post_error_key("err_open", "/home/ana/Velmora/");
    EXPECT_STREQ(g_m.install.text,
                 "Couldn't open /home/ana/Velmora/: the system has no program for it");
    // The screen has to remember the key and its argument, not just the finished text, to write
    // the line again in German with the same path. The mark must survive the change too.
    settings_choose_language(3);
    EXPECT_STREQ(g_m.install.text, "/home/ana/Velmora/ konnte nicht ge\xC3\xB6"
                                   "ffnet werden: Das System hat kein "
                                   "Programm daf\xC3\xBCr");
    EXPECT_EQ(g_m.install.mark, LINE_FAILED);
    // Puts English back, as the language is shared with the tests that follow.
    settings_choose_language(1);
}
