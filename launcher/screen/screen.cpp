// The launcher's one screen, laid out in 1100 x 674 base units and scaled into the window.
#include "screen/screen.h"

#include "core/text.h"
#include "ui/back_jpg.h"
#include "ui/ui.h"
#include "work/work.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

static screen_window g_win_state;
const screen_window &g_window = g_win_state;
// The hit registry: what the last frame drew that can be clicked or focused.
static hit_rect g_hit_table[MAX_HITS];
static int g_hit_count = 0;
const hit_rect *const g_hits = g_hit_table;
const int &g_nhits = g_hit_count;

// The frame's copy of the shared model: drawing never holds the lock.
static launcher_model g_view;

static float px(float base) {
    return base * g_win_state.scale;
}
static float wx(float x) {
    return x * g_win_state.scale + g_win_state.ox;
}
static float wy(float y) {
    return y * g_win_state.scale + g_win_state.oy;
}

void screen_hit(float x, float y, float w, float h, int id) {
    if (g_hit_count >= MAX_HITS) return;
    g_hit_table[g_hit_count++] = {wx(x), wy(y), px(w), px(h), id};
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

float screen_text(int face, float size, float x, float y, uint32_t colour, const char *s,
                  float max_width, int align) {
    float w = ui_text(face, size * g_win_state.scale, wx(x), wy(y), colour, s,
                      max_width > 0 ? max_width * g_win_state.scale : 0, align);
    return w / g_win_state.scale;
}

// Width in base units as ui_text would report it, measured without drawing.
static float measure(int face, float size, const char *s) {
    return (ui_text_width(face, size * g_win_state.scale, s) +
            ui_bold_offset(face, size * g_win_state.scale)) /
           g_win_state.scale;
}

void screen_round_rect(float x, float y, float w, float h, float r, uint32_t top, uint32_t bottom) {
    ui_round_rect(wx(x), wy(y), px(w), px(h), px(r), top, bottom);
}
void screen_round_border(float x, float y, float w, float h, float r, float t, uint32_t c) {
    ui_round_border(wx(x), wy(y), px(w), px(h), px(r), px(t), c);
}
void screen_fill(float x, float y, float w, float h, uint32_t c) {
    ui_fill(wx(x), wy(y), px(w), px(h), c);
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

static void background(int width, int height) {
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

static void top_bar() {
    screen_text(FACE_MARCELLUS, 24, 22, 12, GOLD, "VELMORA", 0, ALIGN_LEFT);
    screen_text(FACE_NUNITO_BOLD, 10, 24, 42, SUBTITLE, "M  O  D  E  R  N", 0, ALIGN_LEFT);
    screen_button(1038, 14, 40, 34, "", ACT_FOLDER, TOP_BUTTON_FILL, TOP_BUTTON_BORDER, INK);
    screen_round_rect(1049, 23, 8, 5, 1.5f, GOLD, GOLD);
    screen_round_rect(1049, 25.5f, 18, 13, 2, GOLD, FOLDER_ICON_SHADE);
    screen_button(948, 14, 82, 34, "GitHub", ACT_GITHUB, TOP_BUTTON_FILL, TOP_BUTTON_BORDER, INK);
    screen_button(846, 14, 94, 34, "Discord", ACT_DISCORD, DISCORD_FILL, DISCORD_BORDER, INK);
    screen_button(720, 14, 118, 34, "", ACT_LANG, TOP_BUTTON_FILL, TOP_BUTTON_BORDER, INK);
    screen_text(FACE_NUNITO_BOLD, 13, 766, 22, INK, tr("lang_name"), 80, ALIGN_CENTER);
    ui_triangle(wx(804), wy(28), wx(814), wy(28), wx(809), wy(34), INK);
}

// The month's short name: the month-th word of the "month" text, at most 7 bytes.
static void month_name(int month, char *out) {
    const char *p = tr("month");
    for (int k = 1; k < month && p; ++k) {
        p = std::strchr(p, ' ');
        if (p) ++p;
    }
    out[0] = 0;
    if (!p) return;
    size_t n = std::strcspn(p, " ");
    std::snprintf(out, 8, "%.*s", static_cast<int>(std::min<size_t>(n, 7)), p);
}

std::string screen_news_month(const char *date, int this_year) {
    if (!date || std::strlen(date) < 10 || !date[8]) return "";
    char month[8];
    month_name(std::atoi(date + 5), month);
    int year = std::atoi(date);
    if (year == this_year) return month;
    return std::string(month) + " " + std::string(date, 4);
}

// The year of today's date (UTC, as GitHub's dates are).
static int this_year() {
    using namespace std::chrono;
    return static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
}

static void news_item_row(const news_item &item, float d) {
    if (std::strlen(item.date) >= 10 && item.date[8]) {
        char day[3] = {item.date[8], item.date[9], 0};
        std::string month = screen_news_month(item.date, this_year());
        screen_text(FACE_NUNITO_BOLD, 21, 61, d + 12, INK, day, 0, ALIGN_CENTER);
        screen_text(FACE_NUNITO_BOLD, 12, 61, d + 40, MUTE, month.c_str(), 74, ALIGN_CENTER);
    }
    float tw = measure(FACE_NUNITO_BOLD, 10, item.tag) + 12;
    screen_round_rect(98, d + 15, tw, 17, 4, GOLD, GOLD);
    screen_text(FACE_NUNITO_BOLD, 10, 98 + tw / 2, d + 16, NEWS_TAG_LABEL, item.tag, 0,
                ALIGN_CENTER);
    screen_text(FACE_NUNITO_BOLD, 14, 98 + tw + 8, d + 13, INK, item.title, 316 - tw, ALIGN_LEFT);
}

static void news_panel() {
    int count = std::clamp(g_view.news_count, 0, 3);
    float h = count ? 72.0f * count + 46 : 118;
    screen_frame(76, 418, h);
    screen_text(FACE_MARCELLUS, 15, 40, 90, GOLD, tr("news"), 0, ALIGN_LEFT);
    screen_text(FACE_NUNITO_BOLD, 12, 422, 93, screen_hover(290, 84, 140, 30) ? INK : NEWS_LINK,
                tr("nav_all"), 0, ALIGN_RIGHT);
    screen_hit(290, 84, 140, 30, ACT_RELEASES);
    screen_fill(22, 121, 418, 1, HEAD_RULE);
    for (int k = 0; k < count; ++k) {
        float d = 122.0f + 72 * k;
        news_item_row(g_view.news[k], d);
        if (k < count - 1) screen_fill(22, d + 71, 418, 1, NEWS_RULE);
    }
    if (g_view.news_from_notes) {
        char note[200];
        if (g_view.news_limit_reset)
            news_limit_note(g_view.news_limit_reset, note, sizeof note);
        else
            std::snprintf(note, sizeof note, "%s", tr("offline_news"));
        screen_text(FACE_NUNITO, 12, 40, 76 + h + 6, MUTE, note, 0, ALIGN_LEFT);
    }
}

// A text too long for its line goes on two lines of a smaller size in the same place, so
// that the end of a reason (where the way out is) is never cut off.
static constexpr float LINE_SIZE = 13.5f;
static constexpr float TWO_LINE_SIZES[] = {12.5f, 12, 11.5f, 11, 10.5f, 10};

// Where `s` breaks for a first line of at most `width` at `size`: the last space before which
// it fits, or 0 when not even the first word does.
static size_t break_point(float size, const char *s, float width) {
    std::string head;
    size_t best = 0;
    for (size_t i = 0; s[i]; ++i) {
        if (s[i] != ' ') continue;
        head.assign(s, i);
        if (measure(FACE_NUNITO_BOLD, size, head.c_str()) > width) break;
        best = i;
    }
    return best;
}

line_fit screen_fit_line(const char *s, float width) {
    if (!s || measure(FACE_NUNITO_BOLD, LINE_SIZE, s) <= width) return {LINE_SIZE, 0, 1};
    for (float size : TWO_LINE_SIZES) {
        size_t split = break_point(size, s, width);
        if (split && measure(FACE_NUNITO_BOLD, size, s + split + 1) <= width)
            return {size, split, 1};
    }
    float smallest = TWO_LINE_SIZES[std::size(TWO_LINE_SIZES) - 1];
    size_t split = break_point(smallest, s, width);
    return split ? line_fit{smallest, split, 0} : line_fit{LINE_SIZE, 0, 0};
}

// The line's text, whole where it can be; the second of two lines ends just above the bar.
static void line_text(float y, uint32_t colour, const char *s, float width) {
    line_fit fit = screen_fit_line(s, width);
    if (fit.split == 0) {
        screen_text(FACE_NUNITO_BOLD, LINE_SIZE, 360, y, colour, s, width, ALIGN_LEFT);
        return;
    }
    std::string first(s, fit.split);
    float second_y = y + 22 - 1.3f * fit.size;
    screen_text(FACE_NUNITO_BOLD, fit.size, 360, second_y - 1.2f * fit.size, colour, first.c_str(),
                width, ALIGN_LEFT);
    screen_text(FACE_NUNITO_BOLD, fit.size, 360, second_y, colour, s + fit.split + 1, width,
                ALIGN_LEFT);
}

// The room the right-hand text takes, with its gap.
static float right_width(const progress_line &line) {
    return line.right[0] ? measure(FACE_NUNITO, 12.5f, line.right) + 12 : 0;
}

float screen_line_width(const progress_line &line) {
    return 474 - right_width(line) - (line.mark == LINE_FAILED ? 110 : 0);
}

const char *screen_go_back_version() {
    const lstate &s = g_view.state;
    if (g_view.busy || !s.backup_version[0] || std::strcmp(s.backup_version, s.local_version) == 0)
        return nullptr;
    return s.backup_version;
}

// After a failed build of an update, the install line offers the way back beside RETRY.
static bool go_back_on_line(const progress_line &line) {
    return &line == &g_view.install && line.mark == LINE_FAILED &&
           g_view.state.build_run == RUN_FAILED && g_view.state.update_waiting &&
           screen_go_back_version();
}

static void draw_bar(float y, const char *label, const progress_line &line, int blue) {
    uint32_t colour = line.mark == LINE_DONE     ? LINE_DONE_TEXT
                      : line.mark == LINE_FAILED ? LINE_FAILED_TEXT
                                                 : INK;
    float rw = right_width(line);
    if (line.right[0])
        screen_text(FACE_NUNITO, 12.5f, 834, y + 1, MUTE, line.right, 0, ALIGN_RIGHT);
    bool go_back = go_back_on_line(line);
    line_text(y, colour, line.text, screen_line_width(line) - (go_back ? 110 : 0));
    screen_text(FACE_NUNITO_BOLD, 12, 210, y + 18, GOLD, label, 142, ALIGN_LEFT);
    screen_round_rect(360, y + 24, 474, 9, 5, BAR_TRACK, BAR_TRACK);
    float f = line.frac;
    float length = f <= 0 ? 0 : f > 1 ? 474 : 474 * f;
    if (length > 0) {
        if (line.mark == LINE_FAILED)
            screen_round_rect(360, y + 24, length, 9, 5, BAR_FAILED, BAR_FAILED);
        else if (blue == 0)
            ui_hgrad(wx(362), wy(y + 24), px(length - 4), px(9), DOWNLOAD_BAR_FROM,
                     DOWNLOAD_BAR_TO);
        else
            ui_hgrad(wx(362), wy(y + 24), px(length - 4), px(9), INSTALL_BAR_FROM, INSTALL_BAR_TO);
    }
    screen_round_border(360, y + 24, 474, 9, 5, 1, BAR_BORDER);
    if (line.mark == LINE_FAILED)
        screen_button(734 - rw, y - 4, 100, 22, tr("retry"), ACT_RETRY, ALARM_FILL, ALARM_FILL,
                      ALARM_LABEL);
    if (go_back)
        screen_button(624 - rw, y - 4, 100, 22, tr("go_back_button"), ACT_GO_BACK_LINE, BUTTON_FILL,
                      BUTTON_BORDER, INK);
}

static void play_button(const char *label, float size, int id) {
    uint32_t glow = screen_with_alpha(GOLD, screen_hover(858, 546, 220, 74) ? PLAY_GLOW_HOVER_ALPHA
                                                                            : PLAY_GLOW_ALPHA);
    screen_round_rect(855, 543, 226, 80, 16, glow, glow);
    screen_round_rect(858, 546, 220, 74, 14, PLAY_TOP, PLAY_BOTTOM);
    screen_round_border(858, 546, 220, 74, 14, 2, PLAY_BORDER);
    screen_text(FACE_MARCELLUS, size, 968, 583 - 0.63f * size, PLAY_LABEL, label, 200,
                ALIGN_CENTER);
    screen_hit(858, 546, 220, 74, id);
}

static void play_area() {
    const lstate &s = g_view.state;
    if (s.rom_needed && !g_view.busy && s.build_run == RUN_FAILED && s.rom_in) {
        // The ROM was taken in and the build failed: choosing it again would change nothing.
        play_button(tr("retry"), 26, ACT_RETRY_BUILD);
    } else if (s.rom_needed && !g_view.busy && s.build_run != RUN_RUNNING) {
        play_button(tr("choose_rom"), 22, ACT_CHOOSE_ROM);
    } else if (lstate_can_play(&s) && !g_view.busy) {
        play_button(tr("play"), 30, ACT_PLAY);
    } else {
        screen_round_rect(858, 546, 220, 74, 14, PLAY_OFF_FILL, PLAY_OFF_FILL);
        screen_round_border(858, 546, 220, 74, 14, 2, PLAY_OFF_BORDER);
        screen_text(FACE_MARCELLUS, 30, 968, 564.1f, PLAY_OFF_LABEL, tr("play"), 200, ALIGN_CENTER);
    }
}

static void status_text() {
    char status[96];
    std::snprintf(status, sizeof status, "%s%s", g_view.state.local_version,
                  g_view.pack_label[0] ? "  \xC2\xB7  " : "");
    size_t used = std::strlen(status);
    if (g_view.pack_label[0])
        std::snprintf(status + used, sizeof status - used, "%s", g_view.pack_label);
    screen_text(FACE_NUNITO, 12, 1090, 656, STATUS_TEXT, status, 0, ALIGN_RIGHT);
}

static void bottom_area(int width, int height) {
    float w = static_cast<float>(width);
    (void)height;
    ui_vgrad(0, wy(492), w, 182 * g_win_state.scale + g_win_state.oy + 1, BOTTOM_TOP,
             BOTTOM_BOTTOM);
    ui_fill(0, wy(492), w, px(1), BOTTOM_RULE);
    screen_button(22, 532, 165, 42, tr("verify"), ACT_VERIFY, BUTTON_FILL, BUTTON_BORDER,
                  BUTTON_LABEL_BRIGHT);
    screen_button(22, 588, 165, 42, tr("options"), ACT_OPTIONS, BUTTON_FILL,
                  g_open.options ? GOLD : BUTTON_BORDER, BUTTON_LABEL_BRIGHT);
    draw_bar(538, tr("download"), g_view.download, 0);
    draw_bar(596, tr("install"), g_view.install, 1);
    play_area();
    status_text();
}

static void language_menu() {
    screen_round_rect(720, 52, 118, 168, 10, LANG_MENU_FILL, LANG_MENU_FILL);
    screen_round_border(720, 52, 118, 168, 10, 1, LANG_MENU_BORDER);
    for (int k = 1; k <= 5; ++k) {
        float y = 56.0f + 32 * (k - 1);
        if (screen_hover(720, y, 118, 32) || k == g_settings.lang)
            screen_round_rect(724, y, 110, 32, 6, LANG_ROW_MARK, LANG_ROW_MARK);
        screen_text(FACE_NUNITO_BOLD, 13, 734, y + 7, k == g_settings.lang ? GOLD : INK,
                    tr_in("lang_name", k), 0, ALIGN_LEFT);
        screen_hit(720, y, 118, 32, ACT_LANG_FIRST + k - 1);
    }
}

// Asked when the window is closed during a build: over everything, its two answers the only
// elements that take a click or the focus.
static void close_question_box(int width, int height) {
    ui_fill(0, 0, static_cast<float>(width), static_cast<float>(height), DIM);
    screen_round_rect(300, 230, 500, 170, 14, QUESTION_TOP, QUESTION_BOTTOM);
    screen_round_border(300, 230, 500, 170, 14, 2, GOLD);
    const char *key = screen_close_question();
    screen_text(FACE_NUNITO_BOLD, 16, 550, 262, INK, tr(key ? key : "ask_close_build"), 460,
                ALIGN_CENTER);
    screen_text(FACE_NUNITO, 13, 550, 296, MUTE, tr("ask_close_note"), 460, ALIGN_CENTER);
    screen_button(330, 340, 210, 36, tr("ask_close_yes"), ACT_CLOSE_YES, ALARM_FILL, ALARM_FILL,
                  ALARM_LABEL);
    screen_button(560, 340, 210, 36, tr("ask_close_no"), ACT_CLOSE_NO, BUTTON_FILL, GOLD, INK);
}

// Everything the hit registry depends on; a frame drawn from the same leaves it as it is.
struct registry_key {
    launcher_model model;
    int options, keys, lang_menu, keys_top, lang, go_back_sure, width, height, ask_close;
};
static registry_key g_drawn; // what the registry was last filled from

static registry_key registry_now(int width, int height) {
    registry_key k;
    std::memset(&k, 0, sizeof k);
    SDL_LockMutex(g_m.lock);
    std::memcpy(&k.model, &g_m, sizeof g_m);
    SDL_UnlockMutex(g_m.lock);
    k.options = g_open.options, k.keys = g_open.keys, k.lang_menu = g_open.lang_menu;
    k.keys_top = g_open.keys_top, k.lang = g_settings.lang, k.width = width, k.height = height;
    k.go_back_sure = g_open.go_back_sure;
    k.ask_close = g_open.ask_close;
    return k;
}

void screen_hits_refresh() {
    if (!g_win_state.ren) return;
    int w = BASE_W, h = BASE_H;
    if (SDL_GetRendererOutputSize(g_win_state.ren, &w, &h) != 0) w = BASE_W, h = BASE_H;
    registry_key now = registry_now(w, h);
    if (g_hit_count > 0 && std::memcmp(&now, &g_drawn, sizeof now) == 0) return;
    screen_draw(w, h);
}

void screen_draw(int width, int height) {
    g_drawn = registry_now(width, height);
    g_hit_count = 0;
    g_asked_count = 0;
    g_asked_all = true;
    g_win_state.scale =
        std::min(static_cast<float>(width) / BASE_W, static_cast<float>(height) / BASE_H);
    g_win_state.ox = (width - BASE_W * g_win_state.scale) / 2;
    g_win_state.oy = (height - BASE_H * g_win_state.scale) / 2;
    SDL_SetRenderDrawColor(g_win_state.ren, 5, 9, 22, 255);
    SDL_RenderClear(g_win_state.ren);
    SDL_LockMutex(g_m.lock);
    g_view = g_m;
    SDL_UnlockMutex(g_m.lock);
    g_view.lock = nullptr;
    background(width, height);
    top_bar();
    if (!g_open.options)
        news_panel();
    else if (g_open.keys)
        screen_keys_panel();
    else
        screen_options_panel();
    bottom_area(width, height);
    if (g_open.lang_menu) language_menu();
    if (g_open.ask_close) close_question_box(width, height);
    screen_focus_ring();
}

void screen_attach(SDL_Window *win, SDL_Renderer *ren) {
    g_win_state.win = win;
    g_win_state.ren = ren;
}

void screen_pointer(int x, int y) {
    g_win_state.mouse_x = x, g_win_state.mouse_y = y;
}
