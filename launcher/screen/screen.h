// The screen room: the launcher's one window and everything drawn in it, the options and keys
// panels, the actions behind every button, the keyboard and controller focus, the window's
// size and icon and the applications menu entry. It owns the screen's three records below,
// each written only by its own file (through the functions here) and read by anyone. It uses
// the drawing toolkit (ui/), the records and texts (core/) and the worker's model and calls
// (work/), never the app room. Everything here belongs to the main thread.
//
// Files, each calling only those before it: keys.cpp (what a key capture binds),
// screen_open.cpp (what is open), screen_post.cpp (the install line's failures),
// screen_base.cpp (the drawing operations, the hit registry and the background),
// screen_desktop.cpp (the window's icon and the applications menu entry), screen_settings.cpp
// (the settings shown and the actions that change them), screen_window.cpp (the window and its
// size), screen_input.cpp (the actions), screen_panels.cpp (the options and keys panels),
// screen.cpp (the main screen's layout), screen_focus.cpp (the focus and the keys, buttons and
// sticks that move it), screen_events.cpp (the window's events). The names of the ids, the
// palette and the shared places: screen_names.h.
#pragma once

#include "screen/screen_names.h"

#include <SDL.h>
#include <string>
#include <string_view>

struct progress_line;
struct launcher_model;

// The window's title, by which a second launcher finds the first one's window.
constexpr const char *WINDOW_TITLE = "Velmora Ravere";

// --- the screen's records ---

// The window and how the 1100 x 674 base units sit in it. Written by screen.cpp.
struct screen_window {
    SDL_Window *win = nullptr;
    SDL_Renderer *ren = nullptr;
    float scale = 1, ox = 0, oy = 0; // base units to window pixels: x * scale + ox
    SDL_Texture *back = nullptr;     // the background picture, decoded
    int back_w = 0, back_h = 0;
    int mouse_x = -1, mouse_y = -1; // last mouse position, window pixels (-1: none yet)
};
extern const screen_window &g_window;
// The window and renderer the screen draws into (null: none).
void screen_attach(SDL_Window *win, SDL_Renderer *ren);
// Where the mouse was last seen, in window pixels.
void screen_pointer(int x, int y);

// What is open on the screen, and what the player is doing with it. Written by
// screen_open.cpp.
struct screen_open {
    int options = 0;   // options panel open
    int keys = 0;      // keys panel page: 0 closed, 1 keyboard, 2 controller
    int lang_menu = 0; // language menu open
    int cap = -1;      // action row being captured, -1 none
    int cap_slot = 0;  // 0 and 1 keyboard keys, 2 controller button
    // A modifier pressed alone during the capture, waiting to see whether a chord follows (its
    // scancode; 0: none).
    int cap_modifier = 0;
    int keys_top = 0; // first visible row of the keys list, 0..20
    int drag_volume = 0;
    int picker = 0; // the ROM picker is showing
    int focus = -1; // action id of the focused element, -1: none (the mouse is in use)
    SDL_GameController *pad = nullptr; // the one controller in use
    int demo = 0;                      // a demo preset is shown: no run ever starts
    int go_back_sure = 0;              // the options ask whether to go back to the version before
    int ask_close = 0;                 // the window was closed during a build: asked once
    bool operator==(const screen_open &) const = default;
};
extern const screen_open &g_open;
void screen_set_options(int open);
void screen_set_keys(int page);
void screen_set_lang_menu(int open);
// Captures action row `row` into `slot` (no modifier waiting yet).
void screen_set_capture(int row, int slot);
void screen_set_cap_modifier(int scancode);
void screen_end_capture();
void screen_set_keys_top(int row);
void screen_set_drag_volume(int dragging);
void screen_set_picker(int open);
void screen_set_focus(int id);
void screen_set_pad(SDL_GameController *pad);
// Opens the first game controller there is as the one in use, when none is.
void screen_open_first_pad();
void screen_set_demo(int demo);
// The options' "Go back to ..." row asks for a confirmation (1) or shows its label (0).
void screen_set_go_back_sure(int asking);
void screen_set_ask_close(int asking);
// Everything closed, as a first start shows it (the controller is kept).
void screen_reset();

// The settings the screen shows, mirrored from settings.ini and launcher.ini. Written by
// screen_settings.cpp.
struct screen_settings {
    int lang = 1;
    int classic = 0;
    int fullscreen = 0;
    int volume = 100;
    int size = 0;       // launcher.ini size: 0 automatic, or 100, 125, 150
    int unreadable = 0; // settings.ini exists but can't be read
    bool operator==(const screen_settings &) const = default;
};
extern const screen_settings &g_settings;
// Reads settings.ini into the record (the size is left as it is).
void settings_read();
// Reads launcher.ini's size into the record.
void settings_read_size();
// Shows these settings without writing anything (a demo, a test).
void screen_set_settings(const screen_settings &s);
// Writes one key of settings.ini; on failure the install line says so. 1 when written.
int settings_set(const char *key, const char *value);
void settings_choose_language(int lang);
// The game's mode (Classic or Ravere), saved.
void settings_mode(bool classic);
void settings_toggle_fullscreen();
// The options' RESET: the mode, the display and the volume back to their defaults.
void settings_reset();
// The volume at the slider's mouse position x (shown, not saved); the volume shown.
int settings_volume_from_mouse(int x);
// The volume five steps up (+1) or down (-1), saved.
void settings_volume_step(int step);
// Saves the volume shown (the slider let go).
void settings_volume_save();

// --- the install line's failures (screen_post.cpp) ---
void screen_post_error(const char *text);
// The install line shows tr(key) (formatted with arg) as a failure, again in a new language.
void screen_post_error_key(const char *key, const char *arg = nullptr);

// --- the hit registry and the drawing operations (screen_base.cpp) ---
struct hit_rect {
    float x, y, w, h; // window pixels
    int id;
};
constexpr int MAX_HITS = 64;
extern const hit_rect *const g_hits;
extern const int &g_nhits;

// Drops the window-sized background texture (and the decoded picture too): after the
// renderer lost its textures.
void screen_forget_textures(bool picture_too);
// Starts decoding the background picture on a thread, for the first frame to take.
void screen_decode_ahead();
// A new frame of width x height pixels: the registry empties, the base units are scaled into
// the window, the window is cleared.
void screen_frame_begin(int width, int height);
// The picture (or a starry sky) and its shades over the whole window.
void screen_background(int width, int height);
// Base units to window pixels: a length, an x, a y.
float screen_px(float base);
float screen_wx(float x);
float screen_wy(float y);
void screen_hit(float x, float y, float w, float h, int id);
// The id of the topmost hit rectangle under a window point, or -1.
int screen_hit_at(int x, int y);
int screen_hover(float x, float y, float w, float h);
// 1 when the pointer at (mx, my) would change what the last frame drew for it.
int screen_hover_would_change(int mx, int my);
// Width in base units as screen_text would report it, measured without drawing.
float screen_measure(int face, float size, const char *s);
float screen_text(int face, float size, float x, float y, uint32_t colour, const char *s,
                  float max_width, int align);
void screen_button(float x, float y, float w, float h, const char *label, int id, uint32_t fill,
                   uint32_t border, uint32_t label_colour);
void screen_frame(float y, float w, float h);
// Shapes in base units.
void screen_round_rect(float x, float y, float w, float h, float r, uint32_t top, uint32_t bottom);
void screen_round_border(float x, float y, float w, float h, float r, float t, uint32_t c);
void screen_fill(float x, float y, float w, float h, uint32_t c);
// The ring around the focused element; the last thing drawn.
void screen_focus_ring();

// --- the window's icon and the desktop (screen_desktop.cpp) ---
// The ROM's banner as the window's icon, else the launcher's emblem where the program file
// carries no icon of its own.
void window_icon();
// The 32 x 32 icon of a DS ROM's banner, doubled to 64 x 64 ARGB pixels. 1 when read.
int window_rom_icon(const char *path, uint32_t *pixels);
// The launcher's emblem as the window's icon.
void window_icon_emblem();
// A program's path as a desktop entry's Exec value: quoted and escaped; empty for a path no
// entry can hold (a control character).
std::string menu_exec_quoted(std::string_view path);
// The applications menu entry that starts the launcher at `launcher_path` (empty: none can).
std::string menu_entry_text(std::string_view launcher_path);
// 1 where the system has an applications menu the launcher can add itself to.
int menu_entry_shown();
// 1 when the menu holds this launcher's own entry (looked at once, then after each change).
int menu_entry_present();
// Looks at the menu again next time (the player may have changed it meanwhile).
void menu_entry_forget();
// Adds the entry and its icons, or removes them when present. 1 done, 0 failed.
int menu_entry_toggle();

// --- the window (screen_window.cpp) ---
// Opens the window and its renderer at the size setting's size (a screenshot's window stays
// hidden and draws in software), loads the fonts and shows it. 0 when it can't: *failure is
// then the text key of why the game is started instead, or null.
int screen_open_window(bool shot, const char **failure);
int size_fit(int requested);
// The size that fits a display's usable area: 150, 125 or 100 (percent), at most `requested`
// unless that is 0 (automatic).
int size_fit_in(int requested, int usable_w, int usable_h);
// The launcher size row's next step: 100, 125, 150, 100, cut short at the largest that fits;
// size_prev goes the other way round.
int size_next(int current, int largest);
int size_prev(int current, int largest);
// The smallest window the layout is drawn in (window units).
constexpr int MIN_WINDOW_W = 960, MIN_WINDOW_H = 588;
// Shrinks a window of w x h (the layout's shape kept, never below the minimum size) so that it
// and its frame fit a usable area; a window that fits stays as it is.
void size_cap(int *w, int *h, int usable_w, int usable_h, int frame_w, int frame_h);
// Window units at the desktop's scale (percent), and back.
int size_scaled(int units, int scale);
int size_unscaled(int pixels, int scale);
// The window for the size setting `requested` (0 automatic) on a desktop that draws programs
// `scale` percent as big as at 96 DPI, in SDL's window units: laid out at its 100 % in the
// usable area, capped with its frame, then scaled.
void size_window(int requested, int scale, int usable_w, int usable_h, int frame_w, int frame_h,
                 int *w, int *h);
void size_apply();
// The launcher size row, one step forward (+1) or back (-1), saved; the window follows.
void size_step(int step);
// 1 when a window of w x h at (x, y) lies whole in one of the usable areas.
int window_place_fits(int x, int y, int w, int h, const SDL_Rect *usable, int displays);
// Keeps the window's place in launcher.ini for the next start (where a program may place its
// window).
void window_place_save();
// On another display, or at another scale, the window keeps its size in points (SDL follows
// WM_DPICHANGED) unless that no longer fits there: then it takes the size the setting gives
// there, where it is.
void size_refit();
// Mouse positions of an event in the window's units (points_w x points_h) to the renderer's
// pixels (pixels_w x pixels_h).
void window_to_pixels(SDL_Event *e, int points_w, int points_h, int pixels_w, int pixels_h);
// 1 when SDL's size of the window in points (w x h) is not its pixels (pw x ph) at the DPI the
// system counts it in (0: in pixels, never stale); the points it has are then written out.
int window_points_stale(int w, int h, int pw, int ph, int dpi, int *points_w, int *points_h);
// What the window asks of an event before the screen takes it: mouse positions in pixels, and
// a new display or scale refits the window.
void window_event(SDL_Event *e);
// SDL's hints for Windows (the window in points at the display's scale, the .exe's icon); set
// before SDL starts.
void window_windows_hints();

// --- the actions (screen_input.cpp) ---
void screen_action(int id);
void keys_open(int page);
void keys_done(int result);
void keys_scroll(int delta);
// Left and right on a focused element with values (language, window mode, volume, size):
// action_has_steps says which have them, action_step moves one step (-1 or +1).
int screen_action_has_steps(int id);
void screen_action_step(int id, int step);
// Clears a binding cell of the open keys page (its id) to "—", and saves.
void keys_clear(int id);
// A file offered as the ROM (a drop, the command line): taken in when it is one (1), else the
// install line says why (0).
int screen_rom_offered(const char *path);
// PLAY when the state allows it; 1 when it was started.
int screen_play_if_allowed();
// The text key of the question asked when the window is closed now: the build, the update's
// apply or the HD pack is under way ("ask_close_build" ...); null when nothing is lost.
const char *screen_close_question();
// Follows an open ROM picker; called once per frame.
void screen_picker_poll();
// The player acts on CHOOSE THE ROM (or Escape, by_escape 1) while the file dialog is open:
// its window is raised where the system allows, else the install line says it is open; asked
// again after a while, a dialog that may never have shown is given up for another way.
void screen_picker_sought(int by_escape);

// --- the main screen (screen.cpp) and the panels (screen_panels.cpp) ---
void screen_draw(int width, int height);
// How a progress line's text is set in `width` base units: one line at the line's size
// (split 0), or two lines of a smaller size broken at byte `split` (a space). `whole` is 0
// when even the smallest size cuts the text.
struct line_fit {
    float size;
    size_t split;
    int whole;
};
line_fit screen_fit_line(const char *s, float width);
// The small line under a release's day in the news: the month of `date` ("2026-11-22"), and
// its year when that isn't `this_year`; empty for a date without a day.
std::string screen_news_month(const char *date, int this_year);
// The width a progress line's text has: what the right-hand text and RETRY leave of the bar.
float screen_line_width(const progress_line &line);
// The options panel; `go_back_version` is the version its last row offers (null: none).
void screen_options_panel(const char *go_back_version);
// The version the options offer to go back to (the whole copy in update/previous), or null
// when there is none to offer now: none kept, the one installed, or a run under way.
const char *screen_go_back_version();
void screen_keys_panel();
// Fills the hit registry again for what the screen shows now (at the renderer's size), so that
// the focus never moves over elements of a screen already left.
void screen_hits_refresh();

// --- the focus (screen_focus.cpp) ---
// 1 when g_open.focus names an element shown now.
int focus_valid();
// The focus appears: where it is when that is shown, else on PLAY, CHOOSE THE ROM or VERIFY,
// else on the language menu's current row, else on the first element in reading order.
void focus_show();
// To the nearest element in a direction (dx, dy one of -1, 0, 1); the keys list scrolls to
// keep a focused cell in view.
void focus_move(int dx, int dy);
// To the next (+1) or previous (-1) element in reading order, round the screen.
void focus_tab(int step);
// A focused binding cell scrolled out of view moves to the nearest row shown.
void focus_keep_visible();
// Keys, controller buttons (down 1 or 0) and sticks outside a capture.
void focus_key(const SDL_Keysym &key, int repeat);
void focus_pad_button(int button, int down);
void focus_pad_axis(int axis, int value);
// Repeats the move of a held D-pad or stick; called once per frame. 1 while one is held (the
// loop must not sleep on events then).
int focus_tick(Uint64 now_ms);

// --- the window's events (screen_events.cpp) ---
// One event through the rules of the main loop; sets *running to 0 on a quit.
void screen_handle_event(const SDL_Event &e, int *running);
