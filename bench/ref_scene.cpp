// The launcher's ready screen written the plain direct way: the same picture, gradients,
// frames, texts and buttons, drawn with SDL2 and stb_truetype only when something changed.
//   bench-ref-scene [--frames N]
// With --frames N it draws and presents N frames back to back, prints
// "ref-scene: N frames in X ms" on stderr and exits.
#include "ui/back_jpg.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <stb_image.h>
#include <stb_truetype.h>
#include <vector>

// Colours are 0xAABBGGRR, as the launcher writes them.
static constexpr uint32_t INK = 0xfffff2ee;
static constexpr uint32_t GOLD = 0xff6ac4e8;
static constexpr uint32_t MUTE = 0xffd8b09f;

enum { SERIF = 0, SANS = 1, SANS_BOLD = 2 };
enum { LEFT = 0, CENTER = 1, RIGHT = 2 };

static constexpr int ATLAS_W = 512;
static constexpr int FIRST_CHAR = 32;
static constexpr int CHAR_COUNT = 95;
// The few characters beyond ASCII that the screen shows: the middle dot and the angle quote.
static constexpr int EXTRA_CODES[] = {0x00B7, 0x203A};
static constexpr int EXTRA_COUNT = 2;

struct atlas {
    int font = 0, px = 0;
    SDL_Texture *texture = nullptr;
    int height = 0;
    float ascent = 0;
    stbtt_packedchar ascii[CHAR_COUNT] = {};
    stbtt_packedchar extra[EXTRA_COUNT] = {};
};

static SDL_Renderer *R = nullptr;
static unsigned char *g_font_data[2] = {};
static std::vector<atlas> g_atlases;
static SDL_Texture *g_back = nullptr;
static int g_back_w = 0, g_back_h = 0;
static float S = 1, OX = 0, OY = 0;

// The elements that change when the pointer is over them, in base units.
struct area {
    float x, y, w, h;
};
static constexpr area HOVER_AREAS[] = {
    {1038, 14, 40, 34}, {948, 14, 82, 34},  {846, 14, 94, 34},  {720, 14, 118, 34},
    {290, 84, 140, 30}, {22, 532, 165, 42}, {22, 588, 165, 42}, {858, 546, 220, 74},
};
enum { H_FOLDER, H_GITHUB, H_DISCORD, H_LANGUAGE, H_NEWS_ALL, H_VERIFY, H_OPTIONS, H_PLAY };
static int g_hovered = -1;

static unsigned char *read_file(const char *path) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path, "rb"), std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return nullptr;
    long n = std::ftell(f.get());
    if (n <= 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return nullptr;
    auto *data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(n)));
    if (data && std::fread(data, 1, static_cast<size_t>(n), f.get()) != static_cast<size_t>(n)) {
        std::free(data);
        return nullptr;
    }
    return data;
}

// The fonts beside the program's working folder, or one folder up, as the launcher looks.
static unsigned char *read_font(const char *name) {
    char path[128];
    std::snprintf(path, sizeof path, "fonts/%s", name);
    unsigned char *data = read_file(path);
    if (data) return data;
    std::snprintf(path, sizeof path, "../fonts/%s", name);
    return read_file(path);
}

// The bold face is the regular Nunito drawn twice, a little apart.
static int font_file(int font) {
    return font == SERIF ? 0 : 1;
}

static float bold_offset(int font, int px) {
    return font == SANS_BOLD ? std::max(0.6f, static_cast<float>(px) / 26.0f) : 0.0f;
}

static SDL_Texture *coverage_texture(const unsigned char *bitmap, int rows) {
    std::vector<uint32_t> pixels(static_cast<size_t>(ATLAS_W) * rows);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0x00FFFFFFu | static_cast<uint32_t>(bitmap[i]) << 24;
    SDL_Texture *t =
        SDL_CreateTexture(R, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ATLAS_W, rows);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, pixels.data(), ATLAS_W * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

// Packs ASCII and the extra characters at one pixel size; the texture keeps only the rows used.
static atlas make_atlas(int font, int px) {
    atlas a;
    a.font = font_file(font);
    a.px = px;
    const unsigned char *ttf = g_font_data[a.font];
    std::vector<unsigned char> bitmap(static_cast<size_t>(ATLAS_W) * ATLAS_W);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, bitmap.data(), ATLAS_W, ATLAS_W, 0, 1, nullptr)) return a;
    stbtt_PackSetOversampling(&pc, 2, 1);
    stbtt_PackFontRange(&pc, ttf, 0, static_cast<float>(px), FIRST_CHAR, CHAR_COUNT, a.ascii);
    stbtt_pack_range extra = {};
    extra.font_size = static_cast<float>(px);
    extra.array_of_unicode_codepoints = const_cast<int *>(EXTRA_CODES);
    extra.num_chars = EXTRA_COUNT;
    extra.chardata_for_range = a.extra;
    stbtt_PackFontRanges(&pc, ttf, 0, &extra, 1);
    stbtt_PackEnd(&pc);
    int bottom = 0;
    for (const stbtt_packedchar &c : a.ascii) bottom = std::max<int>(bottom, c.y1);
    for (const stbtt_packedchar &c : a.extra) bottom = std::max<int>(bottom, c.y1);
    a.height = std::min(ATLAS_W, bottom + 1);
    stbtt_fontinfo info;
    stbtt_InitFont(&info, ttf, 0);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    a.ascent =
        static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
    a.texture = coverage_texture(bitmap.data(), a.height);
    return a;
}

static const atlas *atlas_for(int font, int px) {
    for (const atlas &a : g_atlases)
        if (a.font == font_file(font) && a.px == px) return &a;
    g_atlases.push_back(make_atlas(font, px));
    return &g_atlases.back();
}

static void forget_atlases() {
    for (atlas &a : g_atlases) SDL_DestroyTexture(a.texture);
    g_atlases.clear();
}

static uint32_t next_code(const char **s) {
    auto *p = reinterpret_cast<const unsigned char *>(*s);
    if (p[0] < 0x80) return *s += 1, p[0];
    if ((p[0] & 0xE0) == 0xC0 && p[1]) return *s += 2, (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    if ((p[0] & 0xF0) == 0xE0 && p[1] && p[2])
        return *s += 3, (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return *s += 1, '?';
}

static const stbtt_packedchar *packed(const atlas &a, uint32_t c) {
    if (c >= FIRST_CHAR && c < FIRST_CHAR + CHAR_COUNT) return &a.ascii[c - FIRST_CHAR];
    for (int i = 0; i < EXTRA_COUNT; ++i)
        if (static_cast<uint32_t>(EXTRA_CODES[i]) == c) return &a.extra[i];
    return &a.ascii['?' - FIRST_CHAR];
}

static float advance_of(const atlas &a, const char *s) {
    float w = 0;
    while (*s) w += packed(a, next_code(&s))->xadvance;
    return w;
}

// --- the scene's coordinates: 1100 x 674 base units, scaled into the window ---

static float wx(float x) {
    return x * S + OX;
}
static float wy(float y) {
    return y * S + OY;
}

static int pixel_size(float size) {
    return std::clamp(static_cast<int>(size * S + 0.5f), 6, 160);
}

// The text's width in base units, with the bold face's second pass.
static float text_width(int font, float size, const char *s) {
    int px = pixel_size(size);
    return (advance_of(*atlas_for(font, px), s) + bold_offset(font, px)) / S;
}

// One line with its top at y (base units); x is its left edge, centre or right edge.
static void text(int font, float size, float x, float y, uint32_t colour, const char *s,
                 int align) {
    int px = pixel_size(size);
    const atlas &a = *atlas_for(font, px);
    if (!a.texture) return;
    float w = advance_of(a, s);
    float left = wx(x) - (align == CENTER ? w / 2 : align == RIGHT ? w : 0);
    SDL_SetTextureColorMod(a.texture, colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
    SDL_SetTextureAlphaMod(a.texture, colour >> 24 & 0xFF);
    float bold = bold_offset(font, px);
    for (int pass = 0; pass < (bold > 0 ? 2 : 1); ++pass) {
        float pen_x = left + pass * bold, pen_y = wy(y) + a.ascent;
        for (const char *p = s; *p;) {
            const stbtt_packedchar *c = packed(a, next_code(&p));
            stbtt_aligned_quad q;
            stbtt_GetPackedQuad(c, ATLAS_W, ATLAS_W, 0, &pen_x, &pen_y, &q, 0);
            SDL_Rect src = {c->x0, c->y0, c->x1 - c->x0, c->y1 - c->y0};
            if (src.w <= 0 || src.h <= 0) continue;
            SDL_FRect dst = {q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0};
            SDL_RenderCopyF(R, a.texture, &src, &dst);
        }
    }
}

// --- shapes: coloured triangles ---

static SDL_Vertex vertex(float x, float y, uint32_t c) {
    SDL_Color colour = {static_cast<Uint8>(c & 0xFF), static_cast<Uint8>(c >> 8 & 0xFF),
                        static_cast<Uint8>(c >> 16 & 0xFF), static_cast<Uint8>(c >> 24)};
    return {{x, y}, colour, {0, 0}};
}

static uint32_t blend(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float ca = static_cast<float>(a >> shift & 0xFF),
              cb = static_cast<float>(b >> shift & 0xFF);
        out |= static_cast<uint32_t>(std::clamp(ca + (cb - ca) * t, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// A rectangle in window pixels with a colour at each corner.
static void quad(float x, float y, float w, float h, uint32_t tl, uint32_t tr, uint32_t bl,
                 uint32_t br) {
    SDL_Vertex v[4] = {vertex(x, y, tl), vertex(x + w, y, tr), vertex(x, y + h, bl),
                       vertex(x + w, y + h, br)};
    static constexpr int order[6] = {0, 1, 2, 2, 1, 3};
    SDL_RenderGeometry(R, nullptr, v, 4, order, 6);
}

static void vgrad(float x, float y, float w, float h, uint32_t top, uint32_t bottom) {
    quad(x, y, w, h, top, top, bottom, bottom);
}
static void hgrad(float x, float y, float w, float h, uint32_t left, uint32_t right) {
    quad(x, y, w, h, left, right, left, right);
}

static constexpr int CORNER_STEPS = 10;
static constexpr int OUTLINE = 4 * CORNER_STEPS;

// The outline of a rounded rectangle in window pixels, clockwise from the top right corner.
static void rounded_outline(float x, float y, float w, float h, float r, SDL_FPoint *out) {
    r = std::clamp(r, 0.0f, std::min(w, h) / 2);
    const SDL_FPoint centre[4] = {
        {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < CORNER_STEPS; ++j) {
            double angle =
                std::numbers::pi / 2 * (k - 1 + static_cast<double>(j) / (CORNER_STEPS - 1));
            out[k * CORNER_STEPS + j] = {centre[k].x + r * static_cast<float>(std::cos(angle)),
                                         centre[k].y + r * static_cast<float>(std::sin(angle))};
        }
}

// A filled rounded rectangle in base units, shaded from top to bottom.
static void round_rect(float x, float y, float w, float h, float r, uint32_t top, uint32_t bottom) {
    float X = wx(x), Y = wy(y), W = w * S, H = h * S;
    if (H <= 0) return;
    SDL_FPoint p[OUTLINE];
    rounded_outline(X, Y, W, H, r * S, p);
    SDL_Vertex v[OUTLINE + 1];
    int order[OUTLINE * 3];
    v[0] = vertex(X + W / 2, Y + H / 2, blend(top, bottom, 0.5f));
    for (int i = 0; i < OUTLINE; ++i) {
        v[i + 1] = vertex(p[i].x, p[i].y, blend(top, bottom, (p[i].y - Y) / H));
        order[3 * i] = 0, order[3 * i + 1] = i + 1, order[3 * i + 2] = (i + 1) % OUTLINE + 1;
    }
    SDL_RenderGeometry(R, nullptr, v, OUTLINE + 1, order, OUTLINE * 3);
}

// The inside edge of a rounded rectangle in base units, `t` thick.
static void round_border(float x, float y, float w, float h, float r, float t, uint32_t c) {
    float X = wx(x), Y = wy(y), W = w * S, H = h * S, T = t * S;
    SDL_FPoint outer[OUTLINE], inner[OUTLINE];
    rounded_outline(X, Y, W, H, r * S, outer);
    rounded_outline(X + T, Y + T, W - 2 * T, H - 2 * T, std::max(0.0f, (r - t) * S), inner);
    SDL_Vertex v[2 * OUTLINE];
    int order[6 * OUTLINE];
    for (int i = 0; i < OUTLINE; ++i) {
        int a = 2 * i, b = 2 * ((i + 1) % OUTLINE);
        v[a] = vertex(outer[i].x, outer[i].y, c);
        v[a + 1] = vertex(inner[i].x, inner[i].y, c);
        const int six[6] = {a, b, a + 1, a + 1, b, b + 1};
        std::copy(six, six + 6, order + 6 * i);
    }
    SDL_RenderGeometry(R, nullptr, v, 2 * OUTLINE, order, 6 * OUTLINE);
}

static void fill(float x, float y, float w, float h, uint32_t c) {
    quad(wx(x), wy(y), w * S, h * S, c, c, c, c);
}

// --- the ready screen ---

static void button(float x, float y, float w, float h, const char *label, int which,
                   uint32_t fill_colour, uint32_t border, uint32_t label_colour) {
    if (g_hovered == which) fill_colour = 0xff5e2b1a, border = GOLD;
    round_rect(x, y, w, h, 10, fill_colour, fill_colour);
    round_border(x, y, w, h, 10, 1, border);
    if (*label) text(SANS_BOLD, 13, x + w / 2, y + h / 2 - 9, label_colour, label, CENTER);
}

static void background(float w, float h) {
    if (!g_back) {
        int comp = 0;
        stbi_uc *pixels = stbi_load_from_memory(LAUNCHER_BACK, LAUNCHER_BACK_SIZE, &g_back_w,
                                                &g_back_h, &comp, 4);
        if (pixels) {
            g_back = SDL_CreateTexture(R, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                       g_back_w, g_back_h);
            SDL_UpdateTexture(g_back, nullptr, pixels, g_back_w * 4);
            SDL_SetTextureScaleMode(g_back, SDL_ScaleModeBest);
            stbi_image_free(pixels);
        }
    }
    // Scaled to cover the window, the overflow cut equally on both sides.
    float s = std::max(w / static_cast<float>(g_back_w), h / static_cast<float>(g_back_h));
    SDL_Rect src = {static_cast<int>((static_cast<float>(g_back_w) - w / s) / 2),
                    static_cast<int>((static_cast<float>(g_back_h) - h / s) / 2),
                    static_cast<int>(w / s), static_cast<int>(h / s)};
    SDL_FRect dst = {0, 0, w, h};
    if (g_back) SDL_RenderCopyF(R, g_back, &src, &dst);
    hgrad(0, 0, 0.7f * w, h, 0xcc30140b, 0x0030140b);
    vgrad(0, 0, w, 60 * S + OY, 0x82000000, 0x00000000);
}

static void top_bar() {
    text(SERIF, 24, 22, 12, GOLD, "VELMORA", LEFT);
    text(SANS_BOLD, 10, 24, 42, 0xffffe3cf, "M  O  D  E  R  N", LEFT);
    button(1038, 14, 40, 34, "", H_FOLDER, 0xaa30140b, 0xff77422f, INK);
    round_rect(1049, 23, 8, 5, 1.5f, GOLD, GOLD);
    round_rect(1049, 25.5f, 18, 13, 2, GOLD, 0xff2f89b8);
    button(948, 14, 82, 34, "GitHub", H_GITHUB, 0xaa30140b, 0xff77422f, INK);
    button(846, 14, 94, 34, "Discord", H_DISCORD, 0xffb84b3b, 0xffff8c7e, INK);
    button(720, 14, 118, 34, "", H_LANGUAGE, 0xaa30140b, 0xff77422f, INK);
    text(SANS_BOLD, 13, 766, 22, INK, "English", CENTER);
    SDL_Vertex arrow[3] = {vertex(wx(804), wy(28), INK), vertex(wx(814), wy(28), INK),
                           vertex(wx(809), wy(34), INK)};
    SDL_RenderGeometry(R, nullptr, arrow, 3, nullptr, 0);
}

struct news_row {
    const char *day, *month, *tag, *title;
};
static constexpr news_row NEWS[3] = {
    {"22", "NOV", "v3.2", "Installing and updating work again"},
    {"21", "NOV", "v3.1", "Controller buttons in the launcher"},
    {"20", "NOV", "v3", "A launcher that builds the game for you"},
};

static void news_panel() {
    float h = 72.0f * 3 + 46;
    round_rect(20, 74, 422, h + 4, 14, 0xe630140b, 0xe630140b);
    round_rect(22, 76, 418, h, 12, 0xd75a2714, 0xee38160b);
    round_border(22, 76, 418, h, 12, 2, 0xffffd6c9);
    text(SERIF, 15, 40, 90, GOLD, "NEWS", LEFT);
    text(SANS_BOLD, 12, 422, 93, g_hovered == H_NEWS_ALL ? INK : 0xffffb45f, "see all \xE2\x80\xBA",
         RIGHT);
    fill(22, 121, 418, 1, 0x22ffffff);
    for (int k = 0; k < 3; ++k) {
        const news_row &n = NEWS[k];
        float d = 122.0f + 72 * k;
        text(SANS_BOLD, 21, 61, d + 12, INK, n.day, CENTER);
        text(SANS_BOLD, 12, 61, d + 40, MUTE, n.month, CENTER);
        float tw = text_width(SANS_BOLD, 10, n.tag) + 12;
        round_rect(98, d + 15, tw, 17, 4, GOLD, GOLD);
        text(SANS_BOLD, 10, 98 + tw / 2, d + 16, 0xff30140b, n.tag, CENTER);
        text(SANS_BOLD, 14, 98 + tw + 8, d + 13, INK, n.title, LEFT);
        if (k < 2) fill(22, d + 71, 418, 1, 0x14ffffff);
    }
}

static void progress_bar(float y, const char *label, const char *line, const char *right,
                         uint32_t from, uint32_t to) {
    if (*right) text(SANS, 12.5f, 834, y + 1, MUTE, right, RIGHT);
    text(SANS_BOLD, 13.5f, 360, y, 0xffb5f09f, line, LEFT);
    text(SANS_BOLD, 12, 210, y + 18, GOLD, label, LEFT);
    round_rect(360, y + 24, 474, 9, 5, 0xff47251a, 0xff47251a);
    hgrad(wx(362), wy(y + 24), 470 * S, 9 * S, from, to);
    round_border(360, y + 24, 474, 9, 5, 1, 0xff6a3b2c);
}

static void bottom_area(float w) {
    vgrad(0, wy(492), w, 182 * S + OY + 1, 0xf2220d07, 0xff160905);
    quad(0, wy(492), w, S, 0x556ac4e8, 0x556ac4e8, 0x556ac4e8, 0x556ac4e8);
    button(22, 532, 165, 42, "VERIFY", H_VERIFY, 0xff3d1a0e, 0xff864f3a, 0xffffe7df);
    button(22, 588, 165, 42, "OPTIONS", H_OPTIONS, 0xff3d1a0e, 0xff864f3a, 0xffffe7df);
    progress_bar(538, "DOWNLOAD", "Everything is downloaded", "", 0xff2f89b8, 0xffc4f3ff);
    progress_bar(596, "INSTALL", "Everything is up to date, ready to play!",
                 "v3.2 \xC2\xB7 hd-pack-2", 0xffd07f2b, 0xffffe9cf);
    uint32_t glow = (GOLD & 0x00ffffff) | (g_hovered == H_PLAY ? 110u : 70u) << 24;
    round_rect(855, 543, 226, 80, 16, glow, glow);
    round_rect(858, 546, 220, 74, 14, 0xffa0e9ff, 0xff2f89b8);
    round_border(858, 546, 220, 74, 14, 2, 0xffc4f3ff);
    text(SERIF, 30, 968, 583 - 0.63f * 30, 0xff04121b, "PLAY", CENTER);
    text(SANS, 12, 1090, 656, 0xff926a5c, "v3.2  \xC2\xB7  hd-pack-2", RIGHT);
}

static void draw_scene() {
    int width = 1100, height = 674;
    SDL_GetRendererOutputSize(R, &width, &height);
    S = std::min(static_cast<float>(width) / 1100, static_cast<float>(height) / 674);
    OX = (static_cast<float>(width) - 1100 * S) / 2;
    OY = (static_cast<float>(height) - 674 * S) / 2;
    SDL_SetRenderDrawColor(R, 5, 9, 22, 255);
    SDL_RenderClear(R);
    background(static_cast<float>(width), static_cast<float>(height));
    top_bar();
    news_panel();
    bottom_area(static_cast<float>(width));
    SDL_RenderPresent(R);
}

static int element_at(int mx, int my) {
    float u = (static_cast<float>(mx) - OX) / S, v = (static_cast<float>(my) - OY) / S;
    for (int i = 0; i < static_cast<int>(std::size(HOVER_AREAS)); ++i) {
        const area &a = HOVER_AREAS[i];
        if (u >= a.x && u < a.x + a.w && v >= a.y && v < a.y + a.h) return i;
    }
    return -1;
}

// True when the event changes what the window shows; clears *running on a quit.
static bool changes_scene(const SDL_Event &e, bool *running) {
    if (e.type == SDL_QUIT) *running = false;
    if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) forget_atlases();
        return e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    }
    if (e.type == SDL_MOUSEMOTION) {
        int now = element_at(e.motion.x, e.motion.y);
        if (now == g_hovered) return false;
        g_hovered = now;
        return true;
    }
    return false;
}

static void wait_and_draw() {
    draw_scene();
    bool running = true;
    SDL_Event e;
    while (running && SDL_WaitEvent(&e)) {
        bool dirty = changes_scene(e, &running);
        while (SDL_PollEvent(&e)) dirty = changes_scene(e, &running) || dirty;
        if (running && dirty) draw_scene();
    }
}

static void draw_flat_out(int frames) {
    Uint64 start = SDL_GetPerformanceCounter();
    for (int i = 0; i < frames; ++i) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        draw_scene();
    }
    double ms = static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
                static_cast<double>(SDL_GetPerformanceFrequency());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(R, &info) == 0) std::fprintf(stderr, "ref-scene: %s\n", info.name);
    std::fprintf(stderr, "ref-scene: %d frames in %.1f ms\n", frames, ms);
}

int main(int argc, char **argv) {
    int frames = 0;
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) frames = std::atoi(argv[2]);
    if (argc != 1 && frames <= 0) {
        std::fprintf(stderr, "usage: bench-ref-scene [--frames N]\n");
        return 2;
    }
    g_font_data[0] = read_font("Marcellus.ttf");
    g_font_data[1] = read_font("Nunito.ttf");
    if (!g_font_data[0] || !g_font_data[1]) {
        std::fprintf(stderr, "ref-scene: fonts/Marcellus.ttf and fonts/Nunito.ttf needed\n");
        return 1;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "ref-scene: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    std::unique_ptr<SDL_Window, void (*)(SDL_Window *)> window(
        SDL_CreateWindow("ref-scene", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1100, 674,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI),
        SDL_DestroyWindow);
    // The launcher's own renderer flags, so that both present the same way.
    std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer *)> renderer(
        window ? SDL_CreateRenderer(window.get(), -1,
                                    SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
               : nullptr,
        SDL_DestroyRenderer);
    if (window && !renderer)
        renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) {
        std::fprintf(stderr, "ref-scene: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    R = renderer.get();
    SDL_SetRenderDrawBlendMode(R, SDL_BLENDMODE_BLEND);
    if (frames > 0)
        draw_flat_out(frames);
    else
        wait_and_draw();
    forget_atlases();
    SDL_DestroyTexture(g_back);
    renderer.reset();
    window.reset();
    SDL_Quit();
    return 0;
}
