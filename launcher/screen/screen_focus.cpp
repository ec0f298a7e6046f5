// The focus: which element a keyboard or controller acts on, found in the hit registry that
// the last frame filled, so that what can be clicked and what can be focused never differ.
#include "controls.h"
#include "screen/screen.h"
#include "ui/ui.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <vector>

static bool in_language_menu(int id) {
    return id >= ACT_LANG && id <= ACT_LANG_LAST;
}

// The elements that can take the focus now: with the language menu open, only the menu and
// the button that opened it (a click anywhere else would only close it).
static std::vector<hit_rect> shown() {
    screen_hits_refresh();
    std::vector<hit_rect> out;
    for (int i = 0; i < g_nhits; ++i) {
        const hit_rect &r = g_hits[i];
        if (g_open.lang_menu && !in_language_menu(r.id)) continue;
        if (g_open.ask_close && r.id != ACT_CLOSE_YES && r.id != ACT_CLOSE_NO) continue;
        // Drawn again for another element on top (the registry's topmost wins), or twice.
        auto same =
            std::find_if(out.begin(), out.end(), [&](const hit_rect &o) { return o.id == r.id; });
        if (same != out.end())
            *same = r;
        else
            out.push_back(r);
    }
    return out;
}

static const hit_rect *find_in(const std::vector<hit_rect> &list, int id) {
    for (const hit_rect &r : list)
        if (r.id == id) return &r;
    return nullptr;
}

int focus_valid() {
    return g_open.focus >= 0 && find_in(shown(), g_open.focus) != nullptr;
}

// Top to bottom, then left to right; elements whose middles are within a few units of each
// other's height count as one row.
static std::vector<hit_rect> reading_order() {
    std::vector<hit_rect> list = shown();
    float row = 12 * std::max(g_window.scale, 0.01f);
    std::stable_sort(list.begin(), list.end(), [row](const hit_rect &a, const hit_rect &b) {
        long ra = std::lround((a.y + a.h / 2) / row), rb = std::lround((b.y + b.h / 2) / row);
        return ra != rb ? ra < rb : a.x < b.x;
    });
    return list;
}

void focus_show() {
    std::vector<hit_rect> list = reading_order();
    if (list.empty()) {
        screen_set_focus(-1);
        return;
    }
    if (g_open.focus >= 0 && find_in(list, g_open.focus)) return;
    // PLAY or CHOOSE THE ROM where the state offers one, else VERIFY beside them; asked
    // whether to close, the answer that loses nothing.
    for (int id : {ACT_CLOSE_NO, ACT_PLAY, ACT_CHOOSE_ROM, ACT_RETRY_BUILD, ACT_VERIFY})
        if (find_in(list, id)) {
            screen_set_focus(id);
            return;
        }
    if (g_open.lang_menu && find_in(list, ACT_LANG_FIRST + g_settings.lang - 1)) {
        screen_set_focus(ACT_LANG_FIRST + g_settings.lang - 1);
        return;
    }
    screen_set_focus(list.front().id);
}

// The keys list shows nine of its rows: a focused cell that would leave them scrolls them.
// True when the move was taken care of here.
static bool scroll_with_cell(int step_rows) {
    if (!g_open.keys || !screen_is_cell(g_open.focus)) return false;
    int action = screen_cell_row(g_open.focus);
    int last_shown = std::min(g_open.keys_top + KEYS_ROWS_SHOWN - 1, CTL_COUNT - 1);
    if (step_rows > 0 && action == last_shown && action < CTL_COUNT - 1) {
        keys_scroll(1);
        screen_set_focus(screen_cell(action + 1, screen_cell_slot(g_open.focus)));
        return true;
    }
    if (step_rows < 0 && action == g_open.keys_top && action > 0) {
        keys_scroll(-1);
        screen_set_focus(screen_cell(action - 1, screen_cell_slot(g_open.focus)));
        return true;
    }
    return false;
}

void focus_keep_visible() {
    if (!g_open.keys || !screen_is_cell(g_open.focus)) return;
    int action = screen_cell_row(g_open.focus), slot = screen_cell_slot(g_open.focus);
    action = std::clamp(action, g_open.keys_top,
                        std::min(g_open.keys_top + KEYS_ROWS_SHOWN - 1, CTL_COUNT - 1));
    screen_set_focus(screen_cell(action, slot));
}

// How far `to` lies from `from` in a direction, and how far off to the side: `gap` is the
// space between their extents across the direction (0 when they overlap: in line).
struct offset {
    float along, gap, off;
};
static offset offset_of(const hit_rect &from, const hit_rect &to, int dx, int dy) {
    float fx = from.x + from.w / 2, fy = from.y + from.h / 2;
    float tx = to.x + to.w / 2, ty = to.y + to.h / 2;
    if (dx)
        return {(tx - fx) * static_cast<float>(dx),
                std::max({0.0f, to.y - (from.y + from.h), from.y - (to.y + to.h)}),
                std::fabs(ty - fy)};
    return {(ty - fy) * static_cast<float>(dy),
            std::max({0.0f, to.x - (from.x + from.w), from.x - (to.x + to.w)}), std::fabs(tx - fx)};
}

void focus_move(int dx, int dy) {
    std::vector<hit_rect> list = shown();
    const hit_rect *focused = g_open.focus >= 0 ? find_in(list, g_open.focus) : nullptr;
    if (!focused) return focus_show();
    if (dy && scroll_with_cell(dy)) return;
    const hit_rect from = *focused;
    // An element in line ahead wins over any off to the side, however near that one is; off
    // to the side, being far off costs more than being far ahead.
    const hit_rect *best = nullptr;
    bool best_in_line = false;
    float best_score = 0;
    for (const hit_rect &r : list) {
        if (r.id == from.id) continue;
        offset o = offset_of(from, r, dx, dy);
        if (o.along <= 1) continue;
        bool in_line = o.gap == 0;
        float score = in_line ? o.along + 0.5f * o.off : o.along + 4 * o.gap + 0.5f * o.off;
        if (!best || (in_line && !best_in_line) || (in_line == best_in_line && score < best_score))
            best = &r, best_in_line = in_line, best_score = score;
    }
    if (best) screen_set_focus(best->id);
}

// Tab from the last cell shown goes on to the next row, Shift+Tab from the first cell shown to
// the row before, scrolling the list; true when that happened.
static bool tab_through_list(int step) {
    if (!g_open.keys || !screen_is_cell(g_open.focus)) return false;
    int action = screen_cell_row(g_open.focus), slot = screen_cell_slot(g_open.focus);
    int first_slot = g_open.keys == 1 ? 0 : CELL_PAD_SLOT;
    int last_slot = g_open.keys == 1 ? 1 : CELL_PAD_SLOT;
    if (step > 0 && slot == last_slot &&
        action == std::min(g_open.keys_top + KEYS_ROWS_SHOWN - 1, CTL_COUNT - 1) &&
        action < CTL_COUNT - 1) {
        keys_scroll(1);
        screen_set_focus(screen_cell(action + 1, first_slot));
        return true;
    }
    if (step < 0 && slot == first_slot && action == g_open.keys_top && action > 0) {
        keys_scroll(-1);
        screen_set_focus(screen_cell(action - 1, last_slot));
        return true;
    }
    return false;
}

void focus_tab(int step) {
    if (!focus_valid()) return focus_show();
    if (tab_through_list(step)) return;
    std::vector<hit_rect> list = reading_order();
    auto at = std::find_if(list.begin(), list.end(),
                           [](const hit_rect &r) { return r.id == g_open.focus; });
    if (at == list.end()) return;
    long n = static_cast<long>(list.size()), i = at - list.begin();
    screen_set_focus(list[static_cast<size_t>(((i + step) % n + n) % n)].id);
}

// --- keys, buttons and sticks ---

// The open keys page's first cell shown.
static int first_cell() {
    return screen_cell(g_open.keys_top, g_open.keys == 2 ? CELL_PAD_SLOT : 0);
}

// An element acted on as a click would; the focus then follows into what opened or back to
// what closed.
static void activate() {
    if (!focus_valid()) return focus_show();
    int id = g_open.focus, page = g_open.keys;
    // The slider changes with left and right; pressing it would start a mouse drag.
    if (id == ACT_VOLUME) return;
    // While the file dialog is open only CHOOSE THE ROM acts: it asks for the dialog again.
    if (g_open.picker) return id == ACT_CHOOSE_ROM ? screen_picker_sought(0) : (void)0;
    if (g_open.cap >= 0 && !screen_is_cell(id)) screen_end_capture();
    screen_action(id);
    if (g_open.lang_menu)
        screen_set_focus(ACT_LANG_FIRST + g_settings.lang - 1);
    else if (id >= ACT_LANG && id <= ACT_LANG_LAST)
        screen_set_focus(ACT_LANG);
    else if (id == ACT_OPTIONS && g_open.options)
        screen_set_focus(g_settings.classic ? ACT_CLASSIC : ACT_RAVERE);
    else if (id == ACT_KEYS_PAD || id == ACT_KEYS_KEYBOARD)
        screen_set_focus(first_cell());
    else if (id == ACT_OPTIONS_CLOSE)
        screen_set_focus(ACT_OPTIONS);
    else if (id == ACT_KEYS_CLOSE)
        screen_set_focus(page == 2 ? ACT_KEYS_PAD : ACT_KEYS_KEYBOARD);
    else if (id == ACT_GO_BACK || id == ACT_GO_BACK_LINE)
        // the answer that changes nothing
        screen_set_focus(g_open.go_back_sure ? ACT_GO_BACK_NO : ACT_GO_BACK);
    else if (id == ACT_GO_BACK_NO)
        screen_set_focus(ACT_GO_BACK);
    else if (id == ACT_GO_BACK_YES)
        screen_set_focus(g_open.options ? ACT_GO_BACK : ACT_OPTIONS);
}

// Back one level, from the inside out: the language menu, the keys panel, the options.
static void go_back() {
    if (g_open.ask_close) return screen_set_ask_close(0);
    if (g_open.picker) return screen_picker_sought(1);
    bool shown = g_open.focus >= 0;
    if (g_open.lang_menu) {
        screen_set_lang_menu(0);
        if (shown) screen_set_focus(ACT_LANG);
    } else if (g_open.go_back_sure) {
        screen_set_go_back_sure(0);
        if (shown) screen_set_focus(ACT_GO_BACK);
    } else if (g_open.keys) {
        int page = g_open.keys;
        screen_set_keys(0);
        if (shown) screen_set_focus(page == 2 ? ACT_KEYS_PAD : ACT_KEYS_KEYBOARD);
    } else if (g_open.options) {
        screen_set_options(0);
        if (shown) screen_set_focus(ACT_OPTIONS);
    }
}

// PLAY when nothing has the focus and the state allows it; otherwise the focus shows.
static void confirm() {
    if (focus_valid()) return activate();
    if (!screen_play_if_allowed()) focus_show();
}

static void step(int dx, int dy) {
    if (dx && focus_valid() && screen_action_has_steps(g_open.focus) && !g_open.lang_menu)
        return screen_action_step(g_open.focus, dx);
    focus_move(dx, dy);
}

static void clear_focused_cell() {
    if (focus_valid()) keys_clear(g_open.focus);
}

static void switch_keys_page() {
    if (!g_open.keys) return;
    keys_open(3 - g_open.keys);
    if (g_open.focus >= 0) screen_set_focus(screen_cell(0, g_open.keys == 2 ? CELL_PAD_SLOT : 0));
}

void focus_key(const SDL_Keysym &k, int repeat) {
    bool list = g_open.options && g_open.keys;
    switch (k.sym) {
        case SDLK_UP:
        case SDLK_DOWN: {
            int dy = k.sym == SDLK_UP ? -1 : 1;
            // Without a focus the keys list scrolls, as it always did.
            if (list && !focus_valid()) return keys_scroll(dy);
            return step(0, dy);
        }
        case SDLK_LEFT:
            return step(-1, 0);
        case SDLK_RIGHT:
            return step(1, 0);
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
            if (!list) return;
            keys_scroll(k.sym == SDLK_PAGEUP ? -KEYS_ROWS_SHOWN : KEYS_ROWS_SHOWN);
            return focus_keep_visible();
        case SDLK_TAB:
            return focus_tab(k.mod & KMOD_SHIFT ? -1 : 1);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (!repeat) confirm();
            return;
        case SDLK_SPACE:
            if (!repeat) activate();
            return;
        case SDLK_ESCAPE:
            if (!repeat) go_back();
            return;
        case SDLK_DELETE:
            return clear_focused_cell();
        default:
            return;
    }
}

// A held D-pad direction or stick moves once, then again after a pause, then steadily.
static constexpr Uint64 REPEAT_FIRST_MS = 400, REPEAT_NEXT_MS = 120;
static constexpr int STICK_DEAD_ZONE = 16000;
struct held_move {
    int dx = 0, dy = 0;
    Uint64 next = 0; // when it repeats; 0 until the first tick sees it
};
static held_move g_held_pad, g_held_stick, g_held_scroll;
static int g_stick_x = 0, g_stick_y = 0;

static void move_once(const held_move *h) {
    if (h == &g_held_scroll) {
        keys_scroll(h->dy);
        focus_keep_visible();
    } else {
        step(h->dx, h->dy);
    }
}

static void hold(held_move *h, int dx, int dy) {
    if (h->dx == dx && h->dy == dy) return;
    h->dx = dx, h->dy = dy;
    h->next = 0;
    if (!dx && !dy) return;
    move_once(h);
}

void focus_pad_button(int button, int down) {
    int dx = button == SDL_CONTROLLER_BUTTON_DPAD_LEFT    ? -1
             : button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT ? 1
                                                          : 0;
    int dy = button == SDL_CONTROLLER_BUTTON_DPAD_UP     ? -1
             : button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? 1
                                                         : 0;
    if (dx || dy) return hold(&g_held_pad, down ? dx : 0, down ? dy : 0);
    if (!down) return;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_START:
            if (!screen_play_if_allowed()) focus_show();
            return;
        case SDL_CONTROLLER_BUTTON_A:
            return confirm();
        case SDL_CONTROLLER_BUTTON_B:
            return go_back();
        case SDL_CONTROLLER_BUTTON_X:
            return clear_focused_cell();
        case SDL_CONTROLLER_BUTTON_Y:
            screen_set_options(!g_open.options);
            screen_set_focus(!g_open.options      ? ACT_OPTIONS
                             : g_open.keys        ? first_cell()
                             : g_settings.classic ? ACT_CLASSIC
                                                  : ACT_RAVERE);
            return;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return switch_keys_page();
        default:
            return;
    }
}

static int beyond_dead_zone(int value) {
    return value > STICK_DEAD_ZONE ? 1 : value < -STICK_DEAD_ZONE ? -1 : 0;
}

void focus_pad_axis(int axis, int value) {
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) g_stick_x = value;
    if (axis == SDL_CONTROLLER_AXIS_LEFTY) g_stick_y = value;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX || axis == SDL_CONTROLLER_AXIS_LEFTY) {
        // The axis pushed further decides the direction.
        bool across = std::abs(g_stick_x) >= std::abs(g_stick_y);
        int dx = across ? beyond_dead_zone(g_stick_x) : 0;
        int dy = across ? 0 : beyond_dead_zone(g_stick_y);
        return hold(&g_held_stick, dx, dy);
    }
    // The right stick scrolls the keys list.
    if (axis == SDL_CONTROLLER_AXIS_RIGHTY)
        hold(&g_held_scroll, 0, g_open.options && g_open.keys ? beyond_dead_zone(value) : 0);
}

static bool tick(held_move *h, Uint64 now) {
    if (!h->dx && !h->dy) return false;
    if (h->next == 0) {
        h->next = now + REPEAT_FIRST_MS;
    } else if (now >= h->next) {
        h->next = now + REPEAT_NEXT_MS;
        move_once(h);
    }
    return true;
}

int focus_tick(Uint64 now_ms) {
    bool a = tick(&g_held_pad, now_ms), b = tick(&g_held_stick, now_ms);
    bool c = tick(&g_held_scroll, now_ms);
    return a || b || c;
}
