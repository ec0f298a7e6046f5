// The window's size against the display: the cap that keeps a window and its frame within the
// usable area, the refit after a move to another display, and mouse positions from the
// window's points to the renderer's pixels.
#include "app/app.h"
#include "screen/screen.h"
#include "shown_settings.h"

#include <SDL.h>
#include <gtest/gtest.h>

// The frame comes off the usable area first, then the tighter side decides and the other follows
// the 1100 : 674 shape, both rounded down: 688 - 39 leaves 649, 649 * 1100 / 674 gives 1059, and
// 1059 * 674 / 1100 gives 648. The minimum of 960 x 588 outranks the cap, so the last case ends up
// larger than its 800 x 500 area.
TEST(WindowSize, CapKeepsTheWindowAndItsFrameInTheUsableArea) {
    struct {
        const char *what;
        int w, h, usable_w, usable_h, frame_w, frame_h, want_w, want_h;
    } cases[] = {
        {"fits as it is", 1100, 674, 1920, 1040, 16, 39, 1100, 674},
        {"fits to the pixel", 1100, 674, 1116, 713, 16, 39, 1100, 674},
        {"1920 x 1080 at 150 %: too low by its title bar", 1100, 674, 1280, 688, 16, 39, 1059, 648},
        {"too narrow: the width decides", 1100, 674, 1000, 900, 0, 0, 1000, 612},
        {"150 % of a large display", 1650, 1011, 2560, 1400, 16, 39, 1650, 1011},
        {"never below the minimum size", 1100, 674, 800, 500, 16, 39, 960, 588},
    };
    for (const auto &c : cases) {
        int w = c.w, h = c.h;
        size_cap(&w, &h, c.usable_w, c.usable_h, c.frame_w, c.frame_h);
        EXPECT_EQ(w, c.want_w) << c.what;
        EXPECT_EQ(h, c.want_h) << c.what;
    }
}

// The expected sizes are worked out in the desktop's points and only then turned into pixels,
// which shows in the rounding. 125 % is 1375 x 842.5 points, cut to 842 and doubled to 1684 at 200
// %, not 1685. In the capped case at 150 %, 1920 x 1032 is 1280 x 688 points; a frame 38 points
// high leaves 650, which gives 1060 x 649 points and so 1590 x 973 pixels.
TEST(WindowSize, TheDesktopsScaleIsTheSizeSettingsBase) {
    // A step above 100 % isn't taken just because its pixels go inside the area: 1650 x 1011 is
    // smaller than 1920 x 1040, yet automatic stops at 1375 x 842 there. The same 1650 x 1011 is
    // kept when it is the 100 % size of a desktop at 150 %.
    struct {
        const char *what;
        int requested, scale, usable_w, usable_h, frame_w, frame_h, want_w, want_h;
    } cases[] = {
        {"no scale: automatic on 1920 x 1040", 0, 100, 1920, 1040, 0, 0, 1375, 842},
        {"4K at 200 %: 100 % is twice the pixels", 100, 200, 3840, 2120, 0, 0, 2200, 1348},
        {"4K at 200 %: automatic takes what fits its 1920 x 1060", 0, 200, 3840, 2120, 0, 0, 2750,
         1684},
        {"4K at 200 %: 150 % doesn't fit, 125 % does", 150, 200, 3840, 2120, 0, 0, 2750, 1684},
        {"1920 x 1080 at 150 %: 100 %", 100, 150, 1920, 1040, 0, 0, 1650, 1011},
        {"1920 x 1080 at 150 %: capped with its frame", 100, 150, 1920, 1032, 24, 58, 1590, 973},
        {"at 200 %, a frame too big for 100 %: capped, in points", 100, 200, 2400, 1400, 40, 80,
         2154, 1318},
        {"at 200 %, never below the minimum in pixels", 100, 200, 1600, 1000, 0, 0, 1920, 1176},
        {"125 % of the desktop: 100 % is 1375 pixels wide", 100, 125, 2560, 1400, 0, 0, 1375, 842},
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        size_window(c.requested, c.scale, c.usable_w, c.usable_h, c.frame_w, c.frame_h, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.what;
        EXPECT_EQ(h, c.want_h) << c.what;
    }
}

TEST(WindowSize, MousePositionsFromPointsToPixels) {
    // Each axis is scaled by its own pixels / points and rounded down: 583 * 1011 / 674 is 874.5
    // and becomes 874. A window size of 0 x 0 leaves the position as it came, since there is
    // nothing to divide by.
    struct {
        const char *what;
        Uint32 type;
        int points_w, points_h, pixels_w, pixels_h, x, y, want_x, want_y;
    } cases[] = {
        {"motion at 150 %", SDL_MOUSEMOTION, 1100, 674, 1650, 1011, 100, 50, 150, 75},
        {"a click on PLAY at 150 %", SDL_MOUSEBUTTONDOWN, 1100, 674, 1650, 1011, 968, 583, 1452,
         874},
        {"a release at 125 %", SDL_MOUSEBUTTONUP, 1100, 674, 1375, 843, 800, 400, 1000, 500},
        {"no scale", SDL_MOUSEBUTTONDOWN, 1100, 674, 1100, 674, 968, 583, 968, 583},
        {"no size known", SDL_MOUSEMOTION, 0, 0, 1650, 1011, 968, 583, 968, 583},
    };
    for (const auto &c : cases) {
        SDL_Event e{};
        e.type = c.type;
        if (c.type == SDL_MOUSEMOTION) {
            e.motion.x = c.x, e.motion.y = c.y, e.motion.xrel = c.x, e.motion.yrel = c.y;
        } else {
            e.button.x = c.x, e.button.y = c.y;
        }
        window_to_pixels(&e, c.points_w, c.points_h, c.pixels_w, c.pixels_h);
        int x = c.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
        int y = c.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
        EXPECT_EQ(x, c.want_x) << c.what;
        EXPECT_EQ(y, c.want_y) << c.what;
        if (c.type == SDL_MOUSEMOTION) {
            EXPECT_EQ(e.motion.xrel, c.want_x) << c.what << ": the motion scales too";
            EXPECT_EQ(e.motion.yrel, c.want_y) << c.what << ": the motion scales too";
        }
    }
    // SDL_Event is a union, so scaling a mouse position inside a key event would write over the
    // key's own fields.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    window_to_pixels(&key, 1100, 674, 1650, 1011);
    EXPECT_EQ(key.key.keysym.scancode, SDL_SCANCODE_A) << "other events are left alone";
}

// The pixels and the dpi are taken as right, and the points are checked against them: at 144 dpi,
// 1650 pixels are 1650 * 96 / 144 = 1100 points, so a window still counted as 1650 points is
// stale. Rounding alone must not count as stale: 1101 points make 1651.5 pixels, reported as 1652.
// With a dpi of 0 nothing is stale.
TEST(WindowSize, PointsLeftFromTheScaleBeforeAreFound) {
    struct {
        const char *what;
        int w, h, pw, ph, dpi, stale, points_w, points_h;
    } cases[] = {
        {"150 %, as it should be", 1100, 674, 1650, 1011, 144, 0, 1100, 674},
        {"moved to 150 %: the new pixels counted at 100 %", 1650, 1011, 1650, 1011, 144, 1, 1100,
         674},
        {"back at 100 %: the pixels counted at 150 %", 733, 449, 1100, 674, 96, 1, 1100, 674},
        {"a size that rounds at 150 %", 1101, 675, 1652, 1013, 144, 0, 1101, 675},
        {"a window in pixels", 1100, 674, 1650, 1011, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int points_w = 0, points_h = 0;
        EXPECT_EQ(window_points_stale(c.w, c.h, c.pw, c.ph, c.dpi, &points_w, &points_h), c.stale)
            << c.what;
        // The corrected points are compared only where the window was found stale.
        if (!c.stale) continue;
        EXPECT_EQ(points_w, c.points_w) << c.what;
        EXPECT_EQ(points_h, c.points_h) << c.what;
    }
}

// SDL's dummy display (1024 x 768) stands in for a display the window has just moved to.
class WindowOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        // The hint has to be set before SDL_Init, which picks the video driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Rect usable;
        ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
        usable_w = usable.w, usable_h = usable.h;
        ASSERT_LT(usable_w, 1100) << "the dummy display stands in for one too small for 100 %";
        show_setting(&screen_settings::size, 0);
    }
    void TearDown() override {
        // The renderer goes before the window it draws to, and both before SDL_Quit. A test that
        // has already destroyed them leaves null pointers here, so nothing is destroyed twice.
        if (g_window.ren) SDL_DestroyRenderer(g_window.ren);
        if (g_window.win) SDL_DestroyWindow(g_window.win);
        screen_attach(nullptr, nullptr);
        SDL_Quit();
    }
    void open(int w, int h) {
        // The window is attached before its renderer exists, because the renderer is created from
        // g_window.win. A failed assertion here leaves only open(), not the test that called it.
        screen_attach(SDL_CreateWindow("window size", 0, 0, w, h, SDL_WINDOW_RESIZABLE),
                      g_window.ren);
        ASSERT_NE(g_window.win, nullptr) << SDL_GetError();
        screen_attach(g_window.win, SDL_CreateRenderer(g_window.win, -1, SDL_RENDERER_SOFTWARE));
        ASSERT_NE(g_window.ren, nullptr) << SDL_GetError();
    }
    int usable_w = 0, usable_h = 0;
};

TEST_F(WindowOnDisplay, TooLargeAfterAMoveShrinksToWhatTheSettingGivesThere) {
    // The size the launcher's size (automatic: 100 % here at most) gives on this display.
    int fit_w = 1100, fit_h = 674;
    // On 1024 x 768 the width decides: 1024 x 627.
    size_cap(&fit_w, &fit_h, usable_w, usable_h, 0, 0);
    struct {
        const char *what;
        int w, h, want_w, want_h;
    } cases[] = {
        {"150 % from a larger display", 1650, 1011, fit_w, fit_h},
        {"100 %, still wider than this display", 1100, 674, fit_w, fit_h},
        {"a size the player chose that fits", 980, 600, 980, 600},
    };
    for (const auto &c : cases) {
        open(c.w, c.h);
        // The event is built by hand, as the dummy driver has no second display to move the window
        // to.
        SDL_Event moved{};
        moved.type = SDL_WINDOWEVENT;
        moved.window.event = SDL_WINDOWEVENT_DISPLAY_CHANGED;
        window_event(&moved);
        int w = 0, h = 0;
        SDL_GetWindowSize(g_window.win, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.what;
        EXPECT_EQ(h, c.want_h) << c.what;
        // The expected size comes from size_cap itself, so the display's bounds are checked
        // separately.
        EXPECT_LE(w, usable_w) << c.what;
        EXPECT_LE(h, usable_h) << c.what;
        // Destroyed and detached here so that the next case opens a fresh window and TearDown
        // finds nothing left.
        SDL_DestroyRenderer(g_window.ren);
        SDL_DestroyWindow(g_window.win);
        screen_attach(nullptr, nullptr);
    }
}

TEST_F(WindowOnDisplay, SizeApplyFitsTheDisplay) {
    open(1100, 674);
    for (int setting : {0, 100, 150}) {
        show_setting(&screen_settings::size, setting);
        size_apply();
        int w = 0, h = 0;
        SDL_GetWindowSize(g_window.win, &w, &h);
        EXPECT_LE(w, usable_w) << "size " << setting;
        EXPECT_LE(h, usable_h) << "size " << setting;
        // Whole pixels can't hold the shape exactly: 1024 / 627 is 1.6332 against 1.6320, well
        // within the tolerance.
        EXPECT_NEAR(double(w) / h, 1100.0 / 674.0, 0.01) << "the layout's shape, size " << setting;
    }
}

// The window comes back to its place only where it still lies whole on a display there is.
TEST(WindowPlace, PlaceFitsOnlyWhereADisplayHoldsTheWholeWindow) {
    // The second display spans x 1920 to 3200 and y 0 to 984. Edges may touch: 820 + 1100 is 1920
    // and fits, 821 is one pixel over. A window across both displays, such as x 1500 to 2600, fits
    // neither and is refused.
    const SDL_Rect two[] = {{0, 0, 1920, 1040}, {1920, 0, 1280, 984}};
    const struct {
        int x, y, w, h, fits;
    } cases[] = {
        {100, 80, 1100, 674, 1},   {820, 366, 1100, 674, 1},  {821, 366, 1100, 674, 0},
        {-1, 80, 1100, 674, 0},    {1920, 0, 1100, 674, 1},   {2100, 310, 1100, 674, 1},
        {2101, 310, 1100, 674, 0}, {1500, 100, 1100, 674, 0}, {100, 400, 1100, 674, 0},
        {100, 80, 1650, 1011, 0},  {3300, 50, 100, 100, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(window_place_fits(c.x, c.y, c.w, c.h, two, 2), c.fits) << c.x << "," << c.y;
    EXPECT_EQ(window_place_fits(0, 0, 10, 10, two, 0), 0) << "no display";
}
