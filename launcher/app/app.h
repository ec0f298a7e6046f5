// The launcher's entry point, its run modes, its one screen and the actions behind it.
//
// Files of this module: launcher.cpp (start-up, run modes, main loop), launcher_screen.cpp
// (the screen and the hit registry), launcher_panels.cpp (the options and keys panels),
// launcher_input.cpp (actions and events), launcher_args.cpp (the command line),
// launcher_focus.cpp (the keyboard and controller
// focus), launcher_demo.cpp (the demo presets), launcher_desktop.cpp (the applications menu
// entry and the window's emblem).
// Everything here belongs to the main thread.
#pragma once

#include <SDL.h>
#include <string>
#include <string_view>

struct progress_line;
struct launcher_model;

// Languages by number 0..5 (0 is never chosen): the notes suffix and the settings.ini name.
extern const char *const NOTES_LANG[6];
extern const char *const LANG_NAMES[6];

// The window's title, by which a second launcher finds the first one's window.
constexpr const char *WINDOW_TITLE = "Velmora Ravere";

// Colours of the screen (0xAABBGGRR).
constexpr uint32_t INK = 0xfffff2ee;
constexpr uint32_t GOLD = 0xff6ac4e8;
constexpr uint32_t MUTE = 0xffd8b09f;

struct hit_rect {
    float x, y, w, h; // window pixels
    int id;
};
constexpr int MAX_HITS = 64;

// --- the launcher's static state ---
extern SDL_Window *g_win;
extern SDL_Renderer *g_ren;
extern int g_mx, g_my;  // last mouse position, window pixels (-1: none yet)
extern float S, OX, OY; // base units to window pixels
extern hit_rect g_hits[MAX_HITS];
extern int g_nhits;
extern SDL_Texture *g_back;
extern int g_back_w, g_back_h;
// Drops the window-sized background texture (and the decoded picture too): after the
// renderer lost its textures.
void screen_forget_textures(bool picture_too);
// Starts decoding the background picture on a thread, for the first frame to take.
void screen_decode_ahead();
extern int g_options;   // options panel open
extern int g_keys;      // keys panel page: 0 closed, 1 keyboard, 2 controller
extern int g_lang_menu; // language menu open
extern int g_cap;       // action row being captured, -1 none
extern int g_cap_slot;  // 0 and 1 keyboard keys, 2 controller button
extern int g_keys_top;  // first visible row of the keys list, 0..20
extern int g_drag_volume;
extern int g_lang;
extern int g_classic;
extern int g_fullscreen;
extern int g_volume;
extern int g_size; // launcher.ini size: 0 automatic, or 100, 125, 150
extern SDL_GameController *g_pad;
extern int g_settings_unreadable;
extern int g_picker_open; // the ROM picker is showing
extern int g_focus;       // action id of the focused element, -1: none (the mouse is in use)
extern int g_demo;        // a demo preset is shown: no run ever starts

// --- start-up and run modes (launcher.cpp) ---
// Moves to the launcher's own folder; in a project's root, to game/, where a copy of the
// launcher takes over (2), handed `rom` when there is one.
int to_own_folder(const char *rom);
int file_here(const char *path);
int single_instance();
void window_icon();
// The 32 x 32 icon of a DS ROM's banner, doubled to 64 x 64 ARGB pixels. 1 when read.
int rom_icon(const char *path, uint32_t *pixels);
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
int start_game();
int headless();

// --- the desktop (launcher_desktop.cpp) ---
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
// 64-bit FNV-1a over the UTF-16 units of a folder, lower-cased where the system's file names
// ignore case: the instance's name.
unsigned long long instance_hash(const char *folder_utf8, bool ignore_case);
int launcher_main(int argc, char **argv);

// --- the command line (launcher_args.cpp) ---
struct launcher_options {
    bool headless = false;
    bool has_demo = false, has_shot = false;
    std::string demo, shot;
    std::string rom; // a file given alone (a drop on the program, "Open with"): the ROM
};
extern const char LAUNCHER_USAGE[];
// Reads the options, then the environment variables for the modes no option named. -1: go on
// with `o`; 0: *out is to be printed on standard output (--help, --version), exit 0; 2: *err
// on standard error (an unknown option, a missing value), exit 2.
int launcher_parse_args(int argc, char **argv, launcher_options *o, std::string *out,
                        std::string *err);

// --- the screen (launcher_screen.cpp, launcher_panels.cpp) ---
void draw(int width, int height);
void hit(float x, float y, float w, float h, int id);
int hover(float x, float y, float w, float h);
// 1 when the pointer at (mx, my) would change what the last frame drew for it.
int hover_would_change(int mx, int my);
float text(int face, float size, float x, float y, uint32_t colour, const char *s, float max_width,
           int align);
void button(float x, float y, float w, float h, const char *label, int id, uint32_t fill,
            uint32_t border, uint32_t label_colour);
void frame(float y, float w, float h);
// Shapes in base units.
void base_round_rect(float x, float y, float w, float h, float r, uint32_t top, uint32_t bottom);
void base_round_border(float x, float y, float w, float h, float r, float t, uint32_t c);
void base_fill(float x, float y, float w, float h, uint32_t c);
// How a progress line's text is set in `width` base units: one line at the line's size
// (split 0), or two lines of a smaller size broken at byte `split` (a space). `whole` is 0
// when even the smallest size cuts the text.
struct line_fit {
    float size;
    size_t split;
    int whole;
};
line_fit screen_fit_line(const char *s, float width);
// The width a progress line's text has: what the right-hand text and RETRY leave of the bar.
float screen_line_width(const progress_line &line);
void draw_options_panel();
void draw_keys_panel();
// The id of the topmost hit rectangle under a window point, or -1.
int hit_at(int x, int y);
// Fills the hit registry again for what the screen shows now (at the renderer's size), so that
// the focus never moves over elements of a screen already left.
void hits_refresh();

// --- the focus (launcher_focus.cpp) ---
// 1 when g_focus names an element shown now.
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
// The ring around the focused element; the last thing drawn.
void focus_draw();
// Keys, controller buttons (down 1 or 0) and sticks outside a capture.
void focus_key(const SDL_Keysym &key, int repeat);
void focus_pad_button(int button, int down);
void focus_pad_axis(int axis, int value);

// --- input and actions (launcher_input.cpp) ---
void action(int id);
void settings_read();
int settings_set(const char *key, const char *value);
void post_error(const char *text);
void keys_open(int page);
void keys_done(int result);
void keys_scroll(int delta);
int volume_from_mouse(int x);
void choose_language(int lang);
// Left and right on a focused element with values (language, window mode, volume, size):
// action_has_steps says which have them, action_step moves one step (-1 or +1).
int action_has_steps(int id);
void action_step(int id, int step);
// Clears a binding cell of the open keys page (its id) to "—", and saves.
void keys_clear(int id);
// A file offered as the ROM (a drop, the command line): taken in when it is one (1), else the
// install line says why (0).
int rom_offered(const char *path);
// PLAY when the state allows it; 1 when it was started.
int play_if_allowed();
// One event through the rules of the main loop; sets *running to 0 on a quit.
void handle_event(const SDL_Event &e, int *running);
// Follows an open ROM picker; called once per frame.
void picker_poll();
// The player acts on CHOOSE THE ROM (or Escape, by_escape 1) while the file dialog is open:
// its window is raised where the system allows, else the install line says it is open; asked
// again after a while, a dialog that may never have shown is given up for another way.
void picker_sought(int by_escape);
// Repeats the move of a held D-pad or stick; called once per frame. 1 while one is held (the
// loop must not sleep on events then).
int input_tick(Uint64 now_ms);

// --- the trace for tests (launcher_trace.cpp) ---
// What the trace says of a frame: the install line, the panels, the focus and the size.
struct trace_view {
    char install[200];
    int mark, busy, can_play, choose_rom; // choose_rom: CHOOSE THE ROM is offered
    int options, keys, lang_menu, capture, picker, lang;
    int focus;
    int width, height;
};
// Opens the file named by VLMR_LAUNCHER_TRACE, when it is set.
void trace_open();
trace_view trace_view_of(const launcher_model &m, int width, int height);
// The lines for what changed since `before` (null: everything): "install: <text> | mark=<n>
// | busy=<n> | can_play=<n> | choose_rom=<n>", "screen: options=<n> keys=<n> lang_menu=<n>
// capture=<n> picker=<n> lang=<n>", "focus: <action id>" and "window: <w>x<h>".
std::string trace_lines(const trace_view *before, const trace_view &now);
// Appends the lines of a frame just presented (nothing without a trace).
void trace_shown(const launcher_model &m, int width, int height);

// A text of the headless report as it may reach a terminal: the control characters (C0, DEL
// and U+0080 to U+009F) written as "\x1b" and "\u009b"; everything else as it is.
std::string report_escape(std::string_view text);

// --- demo mode (launcher_demo.cpp) ---
void demo_apply(const char *preset);
// Every preset demo_apply knows ("base": everything done).
extern const char *const DEMO_PRESETS[13];
// 1 when `preset` is one of them, or empty (the base state).
int demo_known(std::string_view preset);
