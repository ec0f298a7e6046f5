// The launcher's window at the display's scale, through SDL's own Windows video driver. It
// needs a display: tests/win32/dpi_wine.sh runs it under Xvfb at Wine's 96 and 144 DPI and says
// which in VLMR_TEST_WIN_DPI; without that it is skipped.
#include "app/app.h"
#include "platform.h"
#include "platform_window.h"
#include "screen/screen.h"
#include "ui/ui.h"
#include "work/work.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Every call of a later Windows missing, as on an old system (platform_win32_window.cpp).
void win_hide_late_calls(bool hidden);

class WindowDpi : public ::testing::Test {
  protected:
    int dpi = 96;
    void SetUp() override {
        std::string asked;
        if (!plat_get_env("VLMR_TEST_WIN_DPI", &asked))
            GTEST_SKIP() << "needs a display: tests/win32/dpi_wine.sh runs it under Xvfb";
        dpi = std::atoi(asked.c_str());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "windows");
        window_windows_hints();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        screen_attach(SDL_CreateWindow("window at the display's scale", SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, 1100, 674,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI),
                      g_window.ren);
        ASSERT_NE(g_window.win, nullptr) << SDL_GetError();
        screen_attach(g_window.win, SDL_CreateRenderer(g_window.win, -1, SDL_RENDERER_ACCELERATED));
        ASSERT_NE(g_window.ren, nullptr) << SDL_GetError();
        ASSERT_EQ(ui_init(g_window.ren), 1) << "fonts/ must be in the repository root";
        work_model_init();
        demo_apply("base");
        screen_pointer(-1, -1);
        screen_set_focus(-1);
    }
    void TearDown() override {
        if (!g_window.win) return;
        screen_forget_textures(true);
        ui_forget_fonts();
        SDL_DestroyRenderer(g_window.ren);
        SDL_DestroyWindow(g_window.win);
        screen_attach(nullptr, nullptr);
        SDL_Quit();
    }
    static int scaled(int points, int at) { return (points * at + 48) / 96; }
};

TEST_F(WindowDpi, WindowCountsInPointsAndTheScreenIsDrawnInPixels) {
    EXPECT_EQ(plat_window_dpi(g_window.win), dpi) << "the DPI Wine was given";
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(g_window.win, &w, &h);
    ASSERT_EQ(SDL_GetRendererOutputSize(g_window.ren, &pw, &ph), 0) << SDL_GetError();
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 674);
    EXPECT_EQ(pw, scaled(1100, dpi));
    EXPECT_EQ(ph, scaled(674, dpi));
    screen_draw(pw, ph);
    EXPECT_FLOAT_EQ(g_window.scale, float(dpi) / 96.0f)
        << "the layout's scale follows the display's";
    // Where SDL says the pointer is (in points), the screen finds what it drew there.
    struct {
        const char *what;
        int x, y, id;
    } clicks[] = {{"PLAY", 968, 583, 13}, {"OPTIONS", 104, 609, 12}, {"the language", 779, 31, 1}};
    for (const auto &c : clicks) {
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.x = c.x, click.button.y = c.y;
        window_event(&click);
        EXPECT_EQ(screen_hit_at(click.button.x, click.button.y), c.id) << c.what;
    }
    int points_w, points_h;
    EXPECT_EQ(
        window_points_stale(w, h, pw, ph, plat_window_dpi(g_window.win), &points_w, &points_h), 0)
        << "SDL's points are the pixels at the display's scale";
}

// On Windows before 10 1607 there is no GetDpiForWindow: the launcher still loads (it looks
// the call up) and takes the DPI Windows gave the session, the display's here.
TEST_F(WindowDpi, WithoutTheLaterDpiCallsTheSystemsDpiCounts) {
    struct hidden {
        hidden() { win_hide_late_calls(true); }
        ~hidden() { win_hide_late_calls(false); }
    } old_system;
    EXPECT_EQ(plat_window_dpi(g_window.win), dpi);
    int pw = 0, ph = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(g_window.ren, &pw, &ph), 0) << SDL_GetError();
    screen_draw(pw, ph);
    EXPECT_FLOAT_EQ(g_window.scale, float(dpi) / 96.0f)
        << "the layout's scale follows the display's";
}
