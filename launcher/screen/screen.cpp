// The launcher's main screen: the top bar, the news, the progress lines and PLAY, the language
// menu and the close question, laid out in base units on the drawing operations.
#include "screen/screen.h"

#include "core/text.h"
#include "ui/ui.h"
#include "work/work.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

// The frame's copy of the shared model: drawing never holds the lock.
static launcher_model g_view;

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
    ui_triangle(screen_wx(804), screen_wy(28), screen_wx(814), screen_wy(28), screen_wx(809),
                screen_wy(34), INK);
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
    float tw = screen_measure(FACE_NUNITO_BOLD, 10, item.tag) + 12;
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
        if (screen_measure(FACE_NUNITO_BOLD, size, head.c_str()) > width) break;
        best = i;
    }
    return best;
}

line_fit screen_fit_line(const char *s, float width) {
    if (!s || screen_measure(FACE_NUNITO_BOLD, LINE_SIZE, s) <= width) return {LINE_SIZE, 0, 1};
    for (float size : TWO_LINE_SIZES) {
        size_t split = break_point(size, s, width);
        if (split && screen_measure(FACE_NUNITO_BOLD, size, s + split + 1) <= width)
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
    return line.right[0] ? screen_measure(FACE_NUNITO, 12.5f, line.right) + 12 : 0;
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
            ui_hgrad(screen_wx(362), screen_wy(y + 24), screen_px(length - 4), screen_px(9),
                     DOWNLOAD_BAR_FROM, DOWNLOAD_BAR_TO);
        else
            ui_hgrad(screen_wx(362), screen_wy(y + 24), screen_px(length - 4), screen_px(9),
                     INSTALL_BAR_FROM, INSTALL_BAR_TO);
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
    ui_vgrad(0, screen_wy(492), w, 182 * g_window.scale + g_window.oy + 1, BOTTOM_TOP,
             BOTTOM_BOTTOM);
    ui_fill(0, screen_wy(492), w, screen_px(1), BOTTOM_RULE);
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
    work_model_copy(&k.model);
    k.options = g_open.options, k.keys = g_open.keys, k.lang_menu = g_open.lang_menu;
    k.keys_top = g_open.keys_top, k.lang = g_settings.lang, k.width = width, k.height = height;
    k.go_back_sure = g_open.go_back_sure;
    k.ask_close = g_open.ask_close;
    return k;
}

void screen_hits_refresh() {
    if (!g_window.ren) return;
    int w = BASE_W, h = BASE_H;
    if (SDL_GetRendererOutputSize(g_window.ren, &w, &h) != 0) w = BASE_W, h = BASE_H;
    registry_key now = registry_now(w, h);
    if (g_nhits > 0 && std::memcmp(&now, &g_drawn, sizeof now) == 0) return;
    screen_draw(w, h);
}

void screen_draw(int width, int height) {
    g_drawn = registry_now(width, height);
    screen_frame_begin(width, height);
    work_model_copy(&g_view);
    screen_background(width, height);
    top_bar();
    if (!g_open.options)
        news_panel();
    else if (g_open.keys)
        screen_keys_panel();
    else
        screen_options_panel(screen_go_back_version());
    bottom_area(width, height);
    if (g_open.lang_menu) language_menu();
    if (g_open.ask_close) close_question_box(width, height);
    screen_focus_ring();
}
