// The screen's drawing operations in base units, the hit registry that they fill and that
// clicks and the focus read, and the background picture under everything.
#include "screen/screen.h"

#include "ui/back_jpg.h"
#include "ui/ui.h"

#include <algorithm>
static screen_window g_win_state;
const screen_window &g_window = g_win_state;
// The hit registry: what the last frame drew that can be clicked or focused.
static hit_rect g_hit_table[MAX_HITS];
static int g_hit_count = 0;
const hit_rect *const g_hits = g_hit_table;
const int &g_nhits = g_hit_count;

float screen_px(float base) {
    return base * g_win_state.scale;
}
float screen_wx(float x) {
    return x * g_win_state.scale + g_win_state.ox;
}
float screen_wy(float y) {
    return y * g_win_state.scale + g_win_state.oy;
}

void screen_hit(float x, float y, float w, float h, int id) {
    if (g_hit_count >= MAX_HITS) return;
    g_hit_table[g_hit_count++] = {screen_wx(x), screen_wy(y), screen_px(w), screen_px(h), id};
}

int screen_hit_at(int x, int y) {
    for (int i = g_hit_count - 1; i >= 0; --i) {
        const hit_rect &r = g_hit_table[i];
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return r.id;
    }
    return -1;
}

// The rectangles asked about while drawing the last frame, with their answers: a move of the
// pointer that changes none of the answers changes no pixel. Main thread only.
struct hover_ask {
    float x, y, w, h;
    int answer;
};
static constexpr int HOVER_ASKS = 128;
static hover_ask g_asked[HOVER_ASKS];
static int g_asked_count = 0;
static bool g_asked_all = true; // false once a frame asked more than the table holds

static int hover_at(int mx, int my, float x, float y, float w, float h) {
    if (mx < 0 && my < 0) return 0;
    float u = (static_cast<float>(mx) - g_win_state.ox) / g_win_state.scale,
          v = (static_cast<float>(my) - g_win_state.oy) / g_win_state.scale;
    return u >= x && u < x + w && v >= y && v < y + h;
}

int screen_hover(float x, float y, float w, float h) {
    int answer = hover_at(g_win_state.mouse_x, g_win_state.mouse_y, x, y, w, h);
    if (g_asked_count < HOVER_ASKS)
        g_asked[g_asked_count++] = {x, y, w, h, answer};
    else
        g_asked_all = false;
    return answer;
}

int screen_hover_would_change(int mx, int my) {
    if (!g_asked_all) return 1;
    for (int i = 0; i < g_asked_count; ++i) {
        const hover_ask &a = g_asked[i];
        if (hover_at(mx, my, a.x, a.y, a.w, a.h) != a.answer) return 1;
    }
    return 0;
}

void screen_frame_begin(int width, int height) {
    g_hit_count = 0;
    g_asked_count = 0;
    g_asked_all = true;
    g_win_state.scale =
        std::min(static_cast<float>(width) / BASE_W, static_cast<float>(height) / BASE_H);
    g_win_state.ox = (width - BASE_W * g_win_state.scale) / 2;
    g_win_state.oy = (height - BASE_H * g_win_state.scale) / 2;
    SDL_SetRenderDrawColor(g_win_state.ren, LETTERBOX & 0xff, LETTERBOX >> 8 & 0xff,
                           LETTERBOX >> 16 & 0xff, LETTERBOX >> 24);
    SDL_RenderClear(g_win_state.ren);
}

float screen_text(int face, float size, float x, float y, uint32_t colour, const char *s,
                  float max_width, int align) {
    float w = ui_text(face, size * g_win_state.scale, screen_wx(x), screen_wy(y), colour, s,
                      max_width > 0 ? max_width * g_win_state.scale : 0, align);
    return w / g_win_state.scale;
}

float screen_measure(int face, float size, const char *s) {
    return (ui_text_width(face, size * g_win_state.scale, s) +
            ui_bold_offset(face, size * g_win_state.scale)) /
           g_win_state.scale;
}

void screen_round_rect(float x, float y, float w, float h, float r, uint32_t top, uint32_t bottom) {
    ui_round_rect(screen_wx(x), screen_wy(y), screen_px(w), screen_px(h), screen_px(r), top,
                  bottom);
}
void screen_round_border(float x, float y, float w, float h, float r, float t, uint32_t c) {
    ui_round_border(screen_wx(x), screen_wy(y), screen_px(w), screen_px(h), screen_px(r),
                    screen_px(t), c);
}
void screen_fill(float x, float y, float w, float h, uint32_t c) {
    ui_fill(screen_wx(x), screen_wy(y), screen_px(w), screen_px(h), c);
}

void screen_button(float x, float y, float w, float h, const char *label, int id,
                   uint32_t fill_colour, uint32_t border, uint32_t label_colour) {
    if (screen_hover(x, y, w, h)) fill_colour = BUTTON_HOVER_FILL, border = GOLD;
    screen_round_rect(x, y, w, h, 10, fill_colour, fill_colour);
    screen_round_border(x, y, w, h, 10, 1, border);
    screen_text(FACE_NUNITO_BOLD, 13, x + w / 2, y + h / 2 - 9, label_colour, label, w - 12,
                ALIGN_CENTER);
    screen_hit(x, y, w, h, id);
}

void screen_frame(float y, float w, float h) {
    screen_round_rect(20, y - 2, w + 4, h + 4, 14, FRAME_SHADOW, FRAME_SHADOW);
    screen_round_rect(22, y, w, h, 12, FRAME_TOP, FRAME_BOTTOM);
    screen_round_border(22, y, w, h, 12, 2, FRAME_BORDER);
}

// The picture (or, without it, a starry sky) and its shades.
static void paint_background(float w, float h) {
    if (g_win_state.back) {
        ui_picture_cover(g_win_state.back, g_win_state.back_w, g_win_state.back_h, 0, 0, w, h);
        ui_hgrad(0, 0, 0.7f * w, h, BACK_SHADE, BACK_SHADE_CLEAR);
    } else {
        ui_stars(0, 0, w, h);
    }
    ui_vgrad(0, 0, w, 60 * g_win_state.scale + g_win_state.oy, TOP_SHADE, TOP_SHADE_CLEAR);
}

// The picture and its shades change only with the window's size, and they cover the whole
// window: painted once into a texture of that size, they are copied on every frame.
static SDL_Texture *g_back_baked = nullptr;
static SDL_Renderer *g_baked_on = nullptr;
static int g_baked_w = 0, g_baked_h = 0;

static bool baked_for(int width, int height) {
    return g_back_baked && g_baked_on == g_win_state.ren && g_baked_w == width &&
           g_baked_h == height;
}

static bool bake_background(int width, int height) {
    screen_forget_textures(false);
    g_back_baked = SDL_CreateTexture(g_win_state.ren, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_TARGET, width, height);
    if (!g_back_baked || SDL_SetRenderTarget(g_win_state.ren, g_back_baked) != 0) {
        screen_forget_textures(false);
        return false;
    }
    paint_background(static_cast<float>(width), static_cast<float>(height));
    SDL_SetRenderTarget(g_win_state.ren, nullptr);
    SDL_SetTextureBlendMode(g_back_baked, SDL_BLENDMODE_NONE);
    g_baked_on = g_win_state.ren, g_baked_w = width, g_baked_h = height;
    // The picture is needed again only at another size; it is decoded again then.
    SDL_DestroyTexture(g_win_state.back);
    g_win_state.back = nullptr;
    return true;
}

void screen_forget_textures(bool picture_too) {
    // A texture of another renderer went with it.
    if (g_back_baked && g_baked_on == g_win_state.ren) SDL_DestroyTexture(g_back_baked);
    g_back_baked = nullptr;
    if (!picture_too) return;
    if (g_win_state.back) SDL_DestroyTexture(g_win_state.back);
    g_win_state.back = nullptr;
}

// The picture decoded on a thread of its own while the window is being made; the first
// frame takes it (main thread only, apart from what the thread writes before it ends).
static SDL_Thread *g_back_decoder = nullptr;
static unsigned char *g_back_pixels = nullptr;
static int g_decoded_w = 0, g_decoded_h = 0;

static int decode_background(void *) {
    g_back_pixels =
        ui_decode_picture(LAUNCHER_BACK, LAUNCHER_BACK_SIZE, &g_decoded_w, &g_decoded_h);
    return 0;
}

void screen_decode_ahead() {
    if (!g_back_decoder && !g_back_pixels)
        g_back_decoder = SDL_CreateThread(decode_background, "picture", nullptr);
}

static void load_picture() {
    if (g_back_decoder) {
        SDL_WaitThread(g_back_decoder, nullptr);
        g_back_decoder = nullptr;
    }
    if (g_back_pixels) {
        g_win_state.back = ui_picture_texture(g_back_pixels, g_decoded_w, g_decoded_h);
        g_win_state.back_w = g_decoded_w, g_win_state.back_h = g_decoded_h;
        g_back_pixels = nullptr;
        if (g_win_state.back) return;
    }
    g_win_state.back = ui_load_picture_mem(LAUNCHER_BACK, LAUNCHER_BACK_SIZE, &g_win_state.back_w,
                                           &g_win_state.back_h);
}

void screen_background(int width, int height) {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    // Painted once per size, from the second frame of a size on: the first frame comes
    // sooner, and a window being dragged to a new size makes no texture per step.
    static int last_w = 0, last_h = 0;
    bool size_kept = width == last_w && height == last_h;
    last_w = width, last_h = height;
    if (!baked_for(width, height)) {
        if (!g_win_state.back) load_picture();
        // the texture is painted from the picture: without it the sky is drawn each frame
        if (!g_win_state.back || !size_kept || !bake_background(width, height)) {
            paint_background(w, h);
            return;
        }
    }
    SDL_RenderCopy(g_win_state.ren, g_back_baked, nullptr, nullptr);
}

void screen_attach(SDL_Window *win, SDL_Renderer *ren) {
    g_win_state.win = win;
    g_win_state.ren = ren;
}

void screen_pointer(int x, int y) {
    g_win_state.mouse_x = x, g_win_state.mouse_y = y;
}

void screen_focus_ring() {
    if (g_open.focus < 0) return;
    const hit_rect *r = nullptr;
    for (int i = 0; i < g_nhits; ++i)
        if (g_hits[i].id == g_open.focus) r = &g_hits[i];
    if (!r) return;
    // A dark outer ring under a light inner one: visible on the gold PLAY button, the blue
    // panels and the picture alike.
    float pad = 3 * g_win_state.scale, t = 2 * g_win_state.scale;
    ui_round_border(r->x - pad - t, r->y - pad - t, r->w + 2 * (pad + t), r->h + 2 * (pad + t),
                    10 * g_win_state.scale, 2 * t, FOCUS_OUTER);
    ui_round_border(r->x - pad, r->y - pad, r->w + 2 * pad, r->h + 2 * pad, 8 * g_win_state.scale,
                    t, FOCUS_INNER);
}
