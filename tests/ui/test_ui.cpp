/*
 * Checks the ui_ calls by the pixels they leave, the values they return and the counters of
 * ui_get_stats. The Canvas fixture gives each of its tests a new black surface with a renderer on
 * it and readies the fonts; a test draws, then reads colours back through at(), red(), lit() or
 * ink_columns(). Cut or replaced text is checked by comparing the width ui_text returns with
 * ui_text_width of the string that should have been drawn. The glyph and geometry counters add up
 * over calls, so tests compare them before and after a call.
 */
#include "test_util.h"
#include "ui/back_jpg.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <string>
#include <vector>

// A software renderer drawing into a memory surface: no display needed.
class Canvas : public ::testing::Test {
  protected:
    static constexpr int W = 400, H = 300;
    SDL_Surface *surface = nullptr;
    SDL_Renderer *ren = nullptr;

    // The fonts are found relative to the working folder, so the tests must run where fonts/ is. A
    // failed ASSERT skips the test's body, but TearDown still runs, which is why it checks both
    // pointers.
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ABGR8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        ren = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(ren, nullptr) << SDL_GetError();
        ASSERT_EQ(ui_init(ren), 1) << "fonts/ must hold Marcellus.ttf and Nunito.ttf";
        clear();
    }
    void TearDown() override {
        // The font atlases are textures of this renderer, so they must be forgotten while it still
        // exists; destroying the renderer frees its textures too.
        ui_forget_fonts();
        if (ren) SDL_DestroyRenderer(ren);
        if (surface) SDL_FreeSurface(surface);
    }

    void clear() {
        // Opaque black: lit() takes any other colour as ink and ignores alpha.
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
    }
    // Colour at a pixel as 0xAABBGGRR.
    uint32_t at(int x, int y) {
        // SDL may hold draw calls back in a batch; without the flush the surface could still show
        // the pixels from before them.
        SDL_RenderFlush(ren);
        // Rows are `pitch` bytes apart, which may be more than W * 4. ABGR8888 lies in memory as
        // R, G, B, A on a little-endian machine, so p[0] is red.
        auto *row = static_cast<uint8_t *>(surface->pixels) + y * surface->pitch;
        const uint8_t *p = row + x * 4;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    // Signed, so that EXPECT_NEAR can subtract values without wrapping around.
    int red(int x, int y) { return static_cast<int>(at(x, y) & 0xFF); }
    bool lit(int x, int y) { return (at(x, y) & 0xFFFFFF) != 0; }
    // Leftmost and rightmost columns with anything drawn, or {-1, -1}.
    std::pair<int, int> ink_columns() {
        int lo = -1, hi = -1;
        // Goes column by column and leaves a column at its first lit pixel. The first such column
        // sets `lo` and each later one moves `hi`, so gaps between letters don't matter.
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y)
                if (lit(x, y)) {
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
        return {lo, hi};
    }
};

TEST_F(Canvas, Gradients) {
    // With 101 rows, row 50 is the exact middle of rows 0 to 100, half way from black to white:
    // about 127.
    ui_vgrad(0, 0, 100, 101, 0xff000000, 0xffffffff);
    EXPECT_LE(red(50, 0), 3);
    EXPECT_NEAR(red(50, 50), 127, 4);
    EXPECT_GE(red(50, 100), 250);
    EXPECT_EQ(red(10, 50), red(90, 50)) << "a vertical gradient is flat across";
    clear();
    // The colours are 0xAABBGGRR, so this runs from red on the left to blue on the right.
    ui_hgrad(0, 0, 101, 100, 0xff0000ff, 0xffff0000);
    EXPECT_GE(at(0, 50) & 0xFF, 250u);
    EXPECT_LE((at(0, 50) >> 16) & 0xFF, 3u);
    EXPECT_GE((at(100, 50) >> 16) & 0xFF, 250u);
    EXPECT_EQ(at(50, 10), at(50, 90)) << "a horizontal gradient is flat down";
}

TEST_F(Canvas, FillBlendsByAlpha) {
    ui_fill(10, 10, 20, 20, 0xff0000ff);
    // Half-transparent blue over opaque red: alpha 0x80 is 128 of 255, so blue comes to about 128
    // and red keeps about 127.
    ui_fill(10, 10, 20, 20, 0x80ff0000);
    uint32_t c = at(20, 20);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 127, 3);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 128, 3);
    EXPECT_EQ(at(5, 5) & 0xFFFFFF, 0u);
}

// The software rasteriser may be off by about a pixel at edges; the points checked below
// keep a few pixels away from every edge.
TEST_F(Canvas, RoundRectCentreAndEdges) {
    // The gradient spans the 60 rows: row 102 is 2/60 of the way down, about 8, and row 157 is
    // 57/60, about 242. The top left corner's arc is centred on (120,120), so (103,103) is 17 *
    // 1.41 = 24 away, outside the radius of 20.
    ui_round_rect(100, 100, 100, 60, 20, 0xff000000, 0xffffffff);
    EXPECT_NEAR(red(150, 130), 127, 2);
    EXPECT_EQ(at(150, 130) >> 24, 255u);
    EXPECT_LE(red(150, 102), 12);
    EXPECT_GE(red(150, 157), 240);
    EXPECT_FALSE(lit(103, 103)) << "the corner is rounded away";
    EXPECT_FALSE(lit(196, 156));
    clear();
    // Equal end colours leave no gradient, so points 2 or 3 pixels inside the edges must have the
    // exact colour.
    ui_round_rect(10, 10, 50, 50, 6, 0xff4080c0, 0xff4080c0);
    EXPECT_EQ(at(35, 12), 0xff4080c0u);
    EXPECT_EQ(at(35, 58), 0xff4080c0u);
    EXPECT_EQ(at(13, 35), 0xff4080c0u);
}

TEST_F(Canvas, RoundRectRadiusIsClamped) {
    // Radius 200 on an 80 x 40 rectangle is 20: both ends are half circles.
    ui_round_rect(20, 20, 80, 40, 200, 0xffffffff, 0xffffffff);
    EXPECT_TRUE(lit(60, 22)) << "straight top edge";
    EXPECT_TRUE(lit(22, 40)) << "the left end reaches the edge at mid-height";
    // With radius 20 the left arc is centred on (40,40); (24,24) is 16 * 1.41 = 22.6 away and so
    // outside, while (22,40) is 18 away and inside.
    EXPECT_FALSE(lit(24, 24)) << "but not in the corner";
    EXPECT_FALSE(lit(96, 56));
    EXPECT_FALSE(lit(110, 40)) << "nothing beyond the rectangle";
    EXPECT_TRUE(lit(60, 40));
}

TEST_F(Canvas, BorderInnerRadius) {
    // Thickness equal to or above the radius: the hole has square corners.
    for (float t : {16.0f, 20.0f}) {
        ui_round_border(10, 10, 80, 80, 16, t, 0xffffffff);
        // The hole starts `t` pixels in from the outer edge at 10: at 26 for thickness 16 and at
        // 30 for 20. An inner radius of radius minus thickness would be 0 and -4 here, and both
        // must act as 0.
        int edge = 10 + static_cast<int>(t);
        EXPECT_FALSE(lit(edge + 2, edge + 2)) << t << ": just inside the hole's corner";
        EXPECT_TRUE(lit(edge - 3, edge - 3)) << t << ": the ring's corner is filled";
        EXPECT_TRUE(lit(12, 50)) << t << ": on the ring";
        EXPECT_FALSE(lit(50, 50)) << t << ": the middle stays open";
        clear();
    }
    // Thinner than the radius: the hole's corners are rounded too, so the ring follows the
    // diagonal instead of leaving a square hole.
    ui_round_border(10, 10, 100, 100, 20, 4, 0xffffffff);
    // The corner's arcs are centred on (30,30) with radii 20 and 16. (17,17) is 18.4 away, on the
    // ring, though a square hole starting at 14 would leave it open; (21,21) is 12.7 away, in the
    // hole; (11,11) is 26.9 away, outside.
    EXPECT_TRUE(lit(17, 17));
    EXPECT_FALSE(lit(21, 21));
    EXPECT_FALSE(lit(11, 11)) << "the outer corner is rounded";
}

TEST_F(Canvas, Triangle) {
    // The slanted side is the line x + y = 70, so (15,15) is inside and (55,55) is beyond it.
    ui_triangle(10, 10, 60, 10, 10, 60, 0xff00ff00);
    EXPECT_EQ(at(15, 15), 0xff00ff00u);
    EXPECT_FALSE(lit(55, 55));
}

TEST_F(Canvas, StarsAreFixedAndStayHigh) {
    long before = ui_get_stats().geometry;
    ui_stars(0, 0, W, H);
    EXPECT_EQ(ui_get_stats().geometry - before, 142);
    std::vector<uint32_t> first;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) first.push_back(at(x, y));
    clear();
    ui_stars(0, 0, W, H);
    std::vector<uint32_t> second;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) second.push_back(at(x, y));
    // Both drawings must match in every pixel, so the stars' places and colours may not depend on
    // the time, a running random state or an earlier call.
    EXPECT_EQ(first, second);
    // Below 80 % of the height (plus a star's size) every row is plain gradient.
    for (int y = static_cast<int>(H * 0.8f) + 3; y < H; ++y)
        for (int x = 1; x < W; ++x) ASSERT_EQ(at(x, y), at(0, y)) << x << "," << y;
    int warm = 0, white = 0;
    for (int y = 0; y < H * 0.8f; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t c = at(x, y);
            // Warm stars are strong in red but weaker in blue, white ones strong in both; the sky
            // behind must stay under these limits or it would be counted too.
            if ((c & 0xFF) > 200 && ((c >> 16) & 0xFF) < 200) ++warm;
            if ((c & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200) ++white;
        }
    EXPECT_GT(warm, 0);
    EXPECT_GT(white, warm);
}

TEST(Utf8, Decoding) {
    // A broken sequence gives one "?" and the byte that broke it is read afresh: E2 82 followed by
    // A is "?" and A. C1 81 is an overlong form that still decodes to 0x41, A. The literals are
    // split because a hex escape would otherwise take the following A or a as another digit.
    struct {
        const char *text;
        std::vector<uint32_t> code_points;
    } cases[] = {
        {"A", {'A'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x80\xA6", {0x2026}},
        {"\xF0\x9D\x84\x9E", {0x1D11E}},
        {"\xE2\x82"
         "A",
         {'?', 'A'}},
        {"\x80", {'?'}},
        {"\xC1\x81", {'A'}},
        {"\xF8"
         "a",
         {'?', 'a'}},
        {"\xE2", {'?'}},
        {"\xC3\xA9\xC3", {0xE9, '?'}},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> got;
        // The decoder moves `p` itself. It must advance on every call or this loop hangs, and a
        // sequence cut off by the terminator must not carry it past that zero, as "\xE2" checks.
        for (const char *p = c.text; *p;) got.push_back(ui_utf8_next(&p));
        EXPECT_EQ(got, c.code_points) << c.text;
    }
}

TEST_F(Canvas, SizesAreRoundedAndClamped) {
    const char *s = "Velmora";
    auto width = [&](float size) { return ui_text_width(FACE_NUNITO, size, s); };
    // A size is rounded to whole pixels, halves up, and kept within 6 to 160: 5.4 rounds to 5 and
    // is raised to 6. NaN ends at the lower limit as well.
    EXPECT_EQ(width(5.4f), width(6));
    EXPECT_EQ(width(0), width(6));
    EXPECT_EQ(width(-3), width(6));
    EXPECT_EQ(width(NAN), width(6));
    EXPECT_EQ(width(200), width(160));
    EXPECT_EQ(width(12.5f), width(13));
    EXPECT_EQ(width(12.49f), width(12));
    EXPECT_LT(width(12), width(13));
}

TEST_F(Canvas, Widths) {
    EXPECT_EQ(ui_text_width(FACE_NUNITO, 20, ""), 0);
    EXPECT_EQ(ui_text_width(FACE_NUNITO, 20, nullptr), 0);
    EXPECT_GT(ui_text_width(FACE_NUNITO, 20, "\xE2\x80\xA6"), 0);
    EXPECT_EQ(ui_text_width(FACE_NUNITO, 20, "\t"), ui_text_width(FACE_NUNITO, 20, "?"));
    EXPECT_EQ(ui_text_width(FACE_NUNITO, 20,
                            "\xE2\x82"
                            "A"),
              ui_text_width(FACE_NUNITO, 20, "?A"));
    // ui_text_width measures the bold face as the regular one; the extra width of bold appears
    // only in what ui_text returns, as FauxBold checks.
    EXPECT_EQ(ui_text_width(FACE_NUNITO, 20, "ab"), ui_text_width(FACE_NUNITO_BOLD, 20, "ab"));
    EXPECT_NE(ui_text_width(FACE_MARCELLUS, 20, "Velmora"),
              ui_text_width(FACE_NUNITO, 20, "Velmora"));
    EXPECT_EQ(ui_text_width(7, 20, "ab"), 0) << "no such face";
    EXPECT_EQ(ui_text(FACE_NUNITO, 20, 0, 0, 0xffffffff, nullptr, 0, ALIGN_LEFT), 0);
}

TEST_F(Canvas, Alignment) {
    const char *s = "PLAY";
    float w = ui_text(FACE_MARCELLUS, 30, 100, 50, 0xffffffff, s, 0, ALIGN_RIGHT);
    EXPECT_EQ(w, ui_text_width(FACE_MARCELLUS, 30, s));
    auto [lo, hi] = ink_columns();
    EXPECT_LE(hi, 100);
    // The ink may stop a few pixels short of the anchor, because a glyph's advance includes blank
    // space at its sides.
    EXPECT_GE(hi, 100 - 4);
    EXPECT_NEAR(lo, 100 - w, 4);
    clear();
    ui_text(FACE_MARCELLUS, 30, 100, 50, 0xffffffff, s, 0, ALIGN_CENTER);
    std::tie(lo, hi) = ink_columns();
    // The midpoint of the ink, not of the measured width, so it allows for uneven blank space at
    // the two ends.
    EXPECT_NEAR((lo + hi) / 2.0, 100, 3);
    clear();
    ui_text(FACE_MARCELLUS, 30, 100, 50, 0xffffffff, s, 0, 9);
    std::tie(lo, hi) = ink_columns();
    EXPECT_NEAR(lo, 100, 3) << "an unknown alignment is left";
}

TEST_F(Canvas, TextColourAndBaseline) {
    ui_text(FACE_NUNITO, 40, 10, 100, 0xff0000ff, "H", 0, ALIGN_LEFT);
    // These start values make a drawing with no ink fail at the last check, as bottom - top is
    // then negative.
    int top = H, bottom = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 60; ++x)
            if (lit(x, y)) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                EXPECT_EQ((at(x, y) >> 8) & 0xFFFF, 0u) << "pure red ink";
            }
    // The y given to ui_text is the top of the line, not its baseline: the size 40 letter has its
    // ink within rows 100 to 139.
    EXPECT_GE(top, 100);
    EXPECT_LT(bottom, 100 + 40);
    EXPECT_GT(bottom - top, 20);
}

// The longest head (at code-point boundaries) that fits with the ellipsis, spaces dropped.
static std::string expected_cut(int face, float size, const std::string &s, float max_w) {
    // The ellipsis is measured apart and added to each head's width. When not even one character
    // fits beside it, `best` stays empty and the result is the ellipsis alone, even if that is
    // wider than max_w.
    float e = ui_text_width(face, size, "\xE2\x80\xA6");
    std::string best;
    for (size_t n = 1; n <= s.size(); ++n) {
        if ((static_cast<unsigned char>(s[n - 1]) & 0xC0) == 0x80 && n < s.size() &&
            (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            continue;
        // A continuation byte (10xxxxxx) at s[n] means that a cut after n bytes would split a
        // character: for C3 A9 the length 1 is passed over and 2 is tried.
        if (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) continue;
        // The same limit in bytes as ui_text has, which TruncationKeepsAtMost507Bytes checks on
        // its own.
        if (n > 507) break;
        std::string head = s.substr(0, n);
        if (ui_text_width(face, size, head.c_str()) + e > max_w) break;
        best = head;
    }
    while (!best.empty() && best.back() == ' ') best.pop_back();
    return best + "\xE2\x80\xA6";
}

TEST_F(Canvas, Truncation) {
    const std::string s = "Download failed: can't reach GitHub — réessayez plus tard";
    float full = ui_text_width(FACE_NUNITO, 16, s.c_str());
    // The widths go from too small for the ellipsis itself up to one pixel short of the whole
    // text.
    for (float max_w : {1.0f, 20.0f, 61.0f, 90.0f, 133.0f, 200.0f, full - 1}) {
        std::string want = expected_cut(FACE_NUNITO, 16, s, max_w);
        float got = ui_text(FACE_NUNITO, 16, 0, 0, 0xffffffff, s.c_str(), max_w, ALIGN_LEFT);
        EXPECT_EQ(got, ui_text_width(FACE_NUNITO, 16, want.c_str())) << max_w << " " << want;
        // The lone ellipsis is drawn even where it doesn't fit, as at a width of 1, so only longer
        // results must keep to max_w.
        if (want != "\xE2\x80\xA6") {
            EXPECT_LE(got, max_w);
        }
        EXPECT_EQ(want.find(" \xE2\x80\xA6"), std::string::npos);
    }
    // A limit equal to the text's width cuts nothing, and a limit of 0 means no limit.
    EXPECT_EQ(ui_text(FACE_NUNITO, 16, 0, 0, 0xffffffff, s.c_str(), full, ALIGN_LEFT), full);
    EXPECT_EQ(ui_text(FACE_NUNITO, 16, 0, 0, 0xffffffff, s.c_str(), 0, ALIGN_LEFT), full);
}

// A character the fonts lack is one "?", however many code points make it: variation
// selectors, skin tones, joined emoji, flags and combining marks draw nothing of their own.
TEST_F(Canvas, CharactersTheFontsLackAreOneMarkEach) {
    struct {
        const char *what, *text, *drawn_as;
    } cases[] = {
        {"a pencil and its emoji selector", "\xE2\x9C\x8F\xEF\xB8\x8F Docs", "? Docs"},
        {"a rocket", "\xF0\x9F\x9A\x80 Launch", "? Launch"},
        {"a thumb with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", "?!"},
        {"a family joined with U+200D",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "?"},
        {"two flags", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "??"},
        {"a keycap", "1\xEF\xB8\x8F\xE2\x83\xA3 one", "1 one"},
        {"a combining accent", "e\xCC\x81t\xC3\xA9", "et\xC3\xA9"},
        {"a zero-width space and a byte-order mark",
         "a\xE2\x80\x8B"
         "b\xEF\xBB\xBF"
         "c",
         "abc"},
        {"a lone selector", "\xEF\xB8\x8F", ""},
    };
    // Equal widths alone would miss a mark drawn with no width, so the number of glyphs drawn must
    // agree too. A flag is two code points, so the four in the flags case come to two "?".
    for (const auto &c : cases) {
        EXPECT_EQ(ui_text_width(FACE_NUNITO, 20, c.text),
                  ui_text_width(FACE_NUNITO, 20, c.drawn_as))
            << c.what;
        long before = ui_get_stats().glyphs;
        ui_text(FACE_NUNITO, 20, 0, 0, 0xffffffff, c.text, 0, ALIGN_LEFT);
        long drawn = ui_get_stats().glyphs - before;
        before = ui_get_stats().glyphs;
        ui_text(FACE_NUNITO, 20, 0, 0, 0xffffffff, c.drawn_as, 0, ALIGN_LEFT);
        EXPECT_EQ(drawn, ui_get_stats().glyphs - before) << c.what;
    }
    // cut to a width, a mark stays with its character
    std::string title = "Release \xE2\x9C\x8F\xEF\xB8\x8F notes and more";
    // The limit leaves room for the replaced pencil, the ellipsis and one spare pixel, too little
    // for another letter. The selector after the pencil takes no width of its own, and the space
    // after it is dropped before the ellipsis.
    float w = ui_text_width(FACE_NUNITO, 20, "Release ?");
    float ellipsis = ui_text_width(FACE_NUNITO, 20, "\xE2\x80\xA6");
    EXPECT_EQ(
        ui_text(FACE_NUNITO, 20, 0, 0, 0xffffffff, title.c_str(), w + ellipsis + 1, ALIGN_LEFT),
        ui_text_width(FACE_NUNITO, 20, "Release ?\xE2\x80\xA6"));
}

TEST_F(Canvas, TruncationKeepsAtMost507Bytes) {
    // At a limit of full - 1 the width alone would let through far more than 507 letters, so here
    // the byte limit decides where the cut falls. The ellipsis comes on top of the 507 bytes.
    std::string s(700, 'i');
    float full = ui_text_width(FACE_NUNITO, 8, s.c_str());
    float got = ui_text(FACE_NUNITO, 8, 0, 0, 0xffffffff, s.c_str(), full - 1, ALIGN_LEFT);
    std::string want = std::string(507, 'i') + "\xE2\x80\xA6";
    EXPECT_EQ(got, ui_text_width(FACE_NUNITO, 8, want.c_str()));
}

TEST_F(Canvas, FauxBold) {
    const char *s = "OPTIONS";
    long before = ui_get_stats().glyphs;
    float plain = ui_text(FACE_NUNITO, 13, 10, 10, 0xffffffff, s, 0, ALIGN_LEFT);
    long one_pass = ui_get_stats().glyphs - before;
    EXPECT_EQ(ui_get_stats().last_bold, 0);
    before = ui_get_stats().glyphs;
    float bold = ui_text(FACE_NUNITO_BOLD, 13, 10, 40, 0xffffffff, s, 0, ALIGN_LEFT);
    // Bold is the regular glyphs drawn in two passes, hence twice the count. The offset between
    // the passes is last_bold, which also widens the returned width: 0.6 at size 13 and 1.5 at
    // size 39.
    EXPECT_EQ(ui_get_stats().glyphs - before, 2 * one_pass);
    EXPECT_FLOAT_EQ(ui_get_stats().last_bold, 0.6f);
    EXPECT_FLOAT_EQ(bold, plain + 0.6f);
    ui_text(FACE_NUNITO_BOLD, 39, 10, 80, 0xffffffff, s, 0, ALIGN_LEFT);
    EXPECT_FLOAT_EQ(ui_get_stats().last_bold, 1.5f);
    ui_text(FACE_MARCELLUS, 39, 10, 80, 0xffffffff, s, 0, ALIGN_LEFT);
    // A face that isn't bold sets last_bold back to 0, so the value tells about the latest text
    // only.
    EXPECT_EQ(ui_get_stats().last_bold, 0);
}

TEST_F(Canvas, CacheEmptiesWholeAtTheThirtyThirdFace) {
    ui_forget_fonts();
    EXPECT_EQ(ui_get_stats().faces, 0);
    // The sizes 10 to 41 fill all 32 places, and measuring alone is enough to build a face. The
    // next new one empties the cache and is then its only entry; size 11, dropped with the rest,
    // is built again on use and makes two.
    for (int px = 10; px < 42; ++px) ui_text_width(FACE_NUNITO, static_cast<float>(px), "a");
    EXPECT_EQ(ui_get_stats().faces, 32);
    ui_text_width(FACE_NUNITO, 10, "a");
    EXPECT_EQ(ui_get_stats().faces, 32) << "a hit builds nothing";
    ui_text_width(FACE_MARCELLUS, 10, "a");
    EXPECT_EQ(ui_get_stats().faces, 1);
    EXPECT_GT(ui_text(FACE_NUNITO, 11, 0, 0, 0xffffffff, "still draws", 0, ALIGN_LEFT), 0);
    EXPECT_EQ(ui_get_stats().faces, 2);
}

TEST_F(Canvas, AtlasesHoldOnlyTheirRowsAndBoldSharesTheRegularOne) {
    ui_forget_fonts();
    ui_text(FACE_NUNITO, 13, 0, 0, 0xffffffff, "a", 0, ALIGN_LEFT);
    ui_stats one = ui_get_stats();
    EXPECT_EQ(one.faces, 1);
    // The atlas is 1024 pixels wide at 4 bytes a pixel, so this gives its height in rows.
    long rows = one.atlas_bytes / (4 * 1024);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 1024) << "a small size needs a fraction of the rows";
    // A power of two has a single bit set, so it shares none with the number below it: 64 & 63 is
    // 0.
    EXPECT_EQ(rows & (rows - 1), 0) << "a power of two";
    ui_text(FACE_NUNITO_BOLD, 13, 0, 0, 0xffffffff, "a", 0, ALIGN_LEFT);
    EXPECT_EQ(ui_get_stats().faces, 1) << "the same font data at the same size";
    EXPECT_EQ(ui_get_stats().atlas_bytes, one.atlas_bytes);
    ui_forget_fonts();
    EXPECT_EQ(ui_get_stats().atlas_bytes, 0);
}

TEST_F(Canvas, GlyphsPackedLastStillDraw) {
    // The extra code points are packed after Latin-1, lowest in the atlas: the first to go if
    // the texture were cut too short.
    // (Not the arrows: Marcellus has none.)
    static const char *const last[] = {"\xE2\x80\xA6", "\xE2\x80\x94", "\xE2\x80\xA2", "\xC5\x92",
                                       "\xC5\x93",     "\xC3\xBF",     "\xC3\xBE"};
    for (int face : {FACE_MARCELLUS, FACE_NUNITO})
        for (float size : {6.0f, 13.0f, 24.0f, 39.0f, 40.0f, 64.0f})
            for (const char *s : last) {
                // Ink left by the previous glyph would hide one that draws nothing, for which
                // ink_columns gives -1.
                clear();
                ui_text(face, size, 20, 20, 0xffffffff, s, 0, ALIGN_LEFT);
                auto [lo, hi] = ink_columns();
                EXPECT_GE(lo, 0) << "face " << face << " size " << size << " " << s;
            }
}

TEST_F(Canvas, PngRoundTrip) {
    TempDir dir;
    ui_fill(0, 0, W, H, 0xff102030);
    ui_fill(10, 20, 5, 5, 0xff0000ff);
    std::string path = dir.file("shot.png");
    ASSERT_EQ(ui_save_png(path.c_str(), W, H), 1);
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so pixel() can step by 4
    // bytes and build the same 0xAABBGGRR value as Canvas::at.
    stbi_uc *px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    auto pixel = [&](int x, int y) {
        const stbi_uc *p = px + (y * w + x) * 4;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    };
    EXPECT_EQ(pixel(0, 0), 0xff102030u);
    EXPECT_EQ(pixel(12, 22), 0xff0000ffu);
    stbi_image_free(px);
    // Both a folder that doesn't exist and an empty area are reported as 0.
    EXPECT_EQ(ui_save_png(dir.file("no/such/dir/x.png").c_str(), W, H), 0);
    EXPECT_EQ(ui_save_png(dir.file("zero.png").c_str(), 0, H), 0);
    // A smaller area than the target is written without overrunning anything.
    EXPECT_EQ(ui_save_png(dir.file("part.png").c_str(), 50, 40), 1);
}

TEST_F(Canvas, BackgroundPictureDecodes) {
    ASSERT_GT(LAUNCHER_BACK_SIZE, 1000);
    // FF D8 is the marker every JPEG starts with.
    EXPECT_EQ(LAUNCHER_BACK[0], 0xFF);
    EXPECT_EQ(LAUNCHER_BACK[1], 0xD8);
    int w = 0, h = 0;
    // The picture's own size comes back through w and h, and ui_picture_cover needs it to work out
    // the cut. The caller destroys the texture.
    SDL_Texture *t = ui_load_picture_mem(LAUNCHER_BACK, LAUNCHER_BACK_SIZE, &w, &h);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(w, 1376);
    EXPECT_EQ(h, 768);
    ui_picture_cover(t, w, h, 0, 0, W, H);
    SDL_DestroyTexture(t);
    // Bytes in no known format, a picture cut off after 100 bytes and no data at all must each
    // give null, not a partly decoded texture.
    const unsigned char junk[] = "not a picture at all, just some bytes";
    EXPECT_EQ(ui_load_picture_mem(junk, sizeof junk, &w, &h), nullptr);
    EXPECT_EQ(ui_load_picture_mem(LAUNCHER_BACK, 100, &w, &h), nullptr) << "cut short";
    EXPECT_EQ(ui_load_picture_mem(nullptr, 0, &w, &h), nullptr);
}

TEST_F(Canvas, PictureCoverCutsBothSidesEqually) {
    // Four columns in four colours, two rows: covering a square shows the middle two.
    const uint32_t cols[4] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 2; ++y)
        for (uint32_t c : cols) pixels.push_back(c);
    std::string png;
    auto append = [](void *ctx, void *data, int size) {
        static_cast<std::string *>(ctx)->append(static_cast<char *>(data), size);
    };
    // 16 is the length of a row: 4 pixels of 4 bytes. stb may hand the PNG over in several pieces,
    // so the callback appends.
    ASSERT_TRUE(stbi_write_png_to_func(append, &png, 4, 2, 4, pixels.data(), 16));
    int w = 0, h = 0;
    SDL_Texture *t = ui_load_picture_mem(png.data(), static_cast<int>(png.size()), &w, &h);
    ASSERT_NE(t, nullptr);
    // Without smoothing, each column keeps its exact colour up to its edge, so the checks can ask
    // for equality.
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    // Filling the square's height takes a scale of 40 / 2 = 20, which makes the picture 80 wide;
    // 20 pixels, one column, go on each side. The second column then fills x 100 to 119 and the
    // third 120 to 139.
    ui_picture_cover(t, w, h, 100, 100, 40, 40);
    SDL_DestroyTexture(t);
    EXPECT_EQ(at(105, 120), cols[1]);
    EXPECT_EQ(at(135, 120), cols[2]);
    EXPECT_EQ(at(99, 120) & 0xFFFFFF, 0u) << "nothing outside the rectangle";
    EXPECT_EQ(at(140, 120) & 0xFFFFFF, 0u);
}

TEST(UiFonts, MissingFontsFailInit) {
    // The threadsafe style runs the block in a newly started process: it holds no fonts from
    // earlier tests, and its change of folder doesn't reach this one. Exit code 0 needs both a
    // failed ui_init and a ui_text that draws nothing and returns 0 without fonts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::filesystem::path home = std::filesystem::current_path();
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir.path());
            SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ABGR8888);
            SDL_Renderer *r = SDL_CreateSoftwareRenderer(s);
            int ok = ui_init(r);
            float w = ui_text(FACE_NUNITO, 20, 0, 0, 0xffffffff, "x", 0, ALIGN_LEFT);
            std::exit(ok == 0 && w == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::filesystem::current_path(home);
}

TEST(UiFonts, ReadAll) {
    TempDir dir;
    // Starts at a value no file can have, so the 3 checked below must come from the call.
    int size = -1;
    EXPECT_EQ(ui_read_all(dir.file("missing").c_str(), &size), nullptr);
    write_file(dir.file("empty"), "");
    // An empty file counts as a failure, the same as a missing one, so a caller that gets a
    // pointer has at least one byte.
    EXPECT_EQ(ui_read_all(dir.file("empty").c_str(), &size), nullptr);
    write_file(dir.file("three"), "abc");
    unsigned char *b = ui_read_all(dir.file("three").c_str(), &size);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(b[2], 'c');
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(b);
    EXPECT_EQ(ui_read_all(dir.utf8().c_str(), &size), nullptr) << "a folder";
}
