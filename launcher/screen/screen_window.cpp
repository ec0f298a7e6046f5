// The launcher's window: made at the size the setting gives, fitted to the display and its
// scale, kept fitted when it moves to another display, and mouse positions in its pixels.
#include "screen/screen.h"

#include "core/ini.h"

#include "platform.h"
#include "platform_window.h"
#include "ui/ui.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int size_fit_in(int requested, int usable_w, int usable_h) {
    // The window may cover at most 85 % of the usable width and 92 % of its height.
    for (int p : {150, 125, 100})
        if ((requested == 0 || p <= requested) && p * BASE_W <= usable_w * 85 &&
            p * BASE_H <= usable_h * 92)
            return p;
    return 100;
}

// How much bigger the desktop draws programs than at 96 DPI, in SDL's window units (percent):
// 100 % of the size setting is then as big as other programs (main thread).
static int g_desktop_scale = 100;

int size_scaled(int units, int scale) {
    return static_cast<int>(int64_t(units) * scale / 100);
}

int size_unscaled(int pixels, int scale) {
    return scale > 0 ? static_cast<int>(int64_t(pixels) * 100 / scale) : pixels;
}

// The usable area of a display, in the window's units.
static int usable_bounds(int display, SDL_Rect *usable) {
    return display >= 0 && SDL_GetDisplayUsableBounds(display, usable) == 0;
}

int size_fit(int requested) {
    int display = g_window.win ? SDL_GetWindowDisplayIndex(g_window.win) : 0;
    SDL_Rect usable;
    if (!usable_bounds(display, &usable)) return requested ? requested : 100;
    return size_fit_in(requested, size_unscaled(usable.w, g_desktop_scale),
                       size_unscaled(usable.h, g_desktop_scale));
}

void size_window(int requested, int scale, int usable_w, int usable_h, int frame_w, int frame_h,
                 int *w, int *h) {
    // Laid out at the desktop's 100 %, then made as many pixels as its scale asks.
    int room_w = size_unscaled(usable_w, scale), room_h = size_unscaled(usable_h, scale);
    int p = size_fit_in(requested, room_w, room_h);
    *w = BASE_W * p / 100, *h = BASE_H * p / 100;
    size_cap(w, h, room_w, room_h, size_unscaled(frame_w, scale), size_unscaled(frame_h, scale));
    *w = size_scaled(*w, scale), *h = size_scaled(*h, scale);
}

int size_next(int current, int largest) {
    return current >= largest ? 100 : current == 100 ? 125 : 150;
}

int size_prev(int current, int largest) {
    if (current > largest) return largest;
    return current <= 100 ? largest : current == 125 ? 100 : 125;
}

void size_cap(int *w, int *h, int usable_w, int usable_h, int frame_w, int frame_h) {
    int room_w = usable_w - frame_w, room_h = usable_h - frame_h;
    if (*w <= room_w && *h <= room_h) return;
    // The largest window of the layout's shape that the room holds.
    int cw = std::min(room_w, room_h * BASE_W / BASE_H);
    *w = std::max(cw, MIN_WINDOW_W);
    *h = std::max(cw * BASE_H / BASE_W, MIN_WINDOW_H);
}

// The window's frame in the window's own units. SDL 2.26 tells it in pixels on Windows, where
// the window counts in points; nothing (0) where the system can't tell yet.
static void window_frame(int *frame_w, int *frame_h) {
    int top = 0, left = 0, bottom = 0, right = 0, w = 0, h = 0, pw = 0, ph = 0;
    *frame_w = *frame_h = 0;
    if (SDL_GetWindowBordersSize(g_window.win, &top, &left, &bottom, &right) != 0) return;
    SDL_GetWindowSize(g_window.win, &w, &h);
    SDL_GetWindowSizeInPixels(g_window.win, &pw, &ph);
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return;
    *frame_w = (left + right) * w / pw;
    *frame_h = (top + bottom) * h / ph;
}

// The size setting's window, frame included, within the usable area of the window's display.
static void size_wanted(int *w, int *h) {
    SDL_Rect usable;
    if (!usable_bounds(SDL_GetWindowDisplayIndex(g_window.win), &usable)) {
        int p = g_settings.size ? g_settings.size : 100;
        *w = size_scaled(BASE_W * p / 100, g_desktop_scale),
        *h = size_scaled(BASE_H * p / 100, g_desktop_scale);
        return;
    }
    int frame_w, frame_h;
    window_frame(&frame_w, &frame_h);
    size_window(g_settings.size, g_desktop_scale, usable.w, usable.h, frame_w, frame_h, w, h);
}

static bool size_fixed_by_system() {
    Uint32 flags = SDL_GetWindowFlags(g_window.win);
    return flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED);
}

// The window at its new size centred on its display in one step where the system offers one:
// set one after the other, it would show grown from its old top left before it moves.
static bool size_and_centre_at_once(int w, int h) {
    if (plat_window_placed_by_system(g_window.win)) return false;
    int display = SDL_GetWindowDisplayIndex(g_window.win);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
    return plat_window_set_place(g_window.win, bounds.x + (bounds.w - w) / 2,
                                 bounds.y + (bounds.h - h) / 2, w, h) != 0;
}

void size_apply() {
    if (size_fixed_by_system()) return;
    int w, h, before_w = 0, before_h = 0;
    size_wanted(&w, &h);
    SDL_GetWindowSize(g_window.win, &before_w, &before_h);
    if (size_and_centre_at_once(w, h)) return;
    SDL_SetWindowSize(g_window.win, w, h);
    if (plat_window_placed_by_system(g_window.win)) {
        // No program moves its window here, and a window that grows in place may cross the
        // output's edge: shown anew, it is placed anew, whole.
        bool grew = w > before_w || h > before_h;
        if (grew && (SDL_GetWindowFlags(g_window.win) & SDL_WINDOW_SHOWN)) {
            SDL_HideWindow(g_window.win);
            SDL_ShowWindow(g_window.win);
        }
        return;
    }
    int display = SDL_GetWindowDisplayIndex(g_window.win);
    if (display < 0) display = 0;
    SDL_SetWindowPosition(g_window.win, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void size_step(int step) {
    int current = size_fit(g_settings.size), largest = size_fit(0);
    int next = step < 0 ? size_prev(current, largest) : size_next(current, largest);
    char value[8];
    std::snprintf(value, sizeof value, "%d", next);
    if (!settings_update("launcher.ini", "size", value)) {
        screen_post_error_key("err_settings");
        return;
    }
    screen_settings shown = g_settings;
    shown.size = next;
    screen_set_settings(shown);
    size_apply();
}

void size_refit() {
    if (size_fixed_by_system()) return;
    int w, h, now_w, now_h;
    size_wanted(&w, &h);
    SDL_GetWindowSize(g_window.win, &now_w, &now_h);
    if (now_w > w || now_h > h) SDL_SetWindowSize(g_window.win, w, h);
}

// SDL's sizes and mouse positions count in the window's points, the screen is laid out in the
// renderer's pixels: the same where the display has no scale, 1.5 times as many at 150 %
// on Windows.
void window_to_pixels(SDL_Event *e, int points_w, int points_h, int pixels_w, int pixels_h) {
    if (points_w <= 0 || points_h <= 0 || (points_w == pixels_w && points_h == pixels_h)) return;
    auto x = [&](Sint32 v) { return static_cast<Sint32>(int64_t(v) * pixels_w / points_w); };
    auto y = [&](Sint32 v) { return static_cast<Sint32>(int64_t(v) * pixels_h / points_h); };
    if (e->type == SDL_MOUSEMOTION) {
        e->motion.x = x(e->motion.x), e->motion.y = y(e->motion.y);
        e->motion.xrel = x(e->motion.xrel), e->motion.yrel = y(e->motion.yrel);
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        e->button.x = x(e->button.x), e->button.y = y(e->button.y);
    }
}

int window_points_stale(int w, int h, int pw, int ph, int dpi, int *points_w, int *points_h) {
    if (dpi <= 0 || w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return 0;
    *points_w = static_cast<int>((int64_t(pw) * 96 + dpi / 2) / dpi);
    *points_h = static_cast<int>((int64_t(ph) * 96 + dpi / 2) / dpi);
    return std::abs(*points_w - w) > 1 || std::abs(*points_h - h) > 1;
}

// The DPI the window was last counted at (0: not known, or the window counts in pixels).
static int g_window_dpi = 0;

// A new size, maybe at a new scale (WM_DPICHANGED: another display, or the player changed it).
static void window_resized() {
    int dpi = plat_window_dpi(g_window.win);
    int w = 0, h = 0, pw = 0, ph = 0, points_w, points_h;
    SDL_GetWindowSize(g_window.win, &w, &h);
    SDL_GetWindowSizeInPixels(g_window.win, &pw, &ph);
    // SDL 2.26 counts the pixels WM_DPICHANGED gave in the old scale's points until the window
    // moves again; told its size in points once more, it counts them anew.
    if (!size_fixed_by_system() && window_points_stale(w, h, pw, ph, dpi, &points_w, &points_h))
        SDL_SetWindowSize(g_window.win, points_w, points_h);
    // Its points kept, the window may no longer fit the display's usable area in points.
    if (g_window_dpi && dpi != g_window_dpi) size_refit();
    g_window_dpi = dpi;
}

void window_event(SDL_Event *e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
        return size_refit();
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        return window_resized();
    if (e->type != SDL_MOUSEMOTION && e->type != SDL_MOUSEBUTTONDOWN &&
        e->type != SDL_MOUSEBUTTONUP)
        return;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(g_window.win, &w, &h);
    if (SDL_GetRendererOutputSize(g_window.ren, &pw, &ph) == 0) window_to_pixels(e, w, h, pw, ph);
}

// The screenshot's software renderer. SDL 2.26 sizes a window's own surface in points: where
// the display's scale makes more pixels of them, the screen is drawn into a surface of the
// window's pixels instead, so that the picture is what the window would show.
static SDL_Renderer *shot_renderer() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(g_window.win, &w, &h);
    SDL_GetWindowSizeInPixels(g_window.win, &pw, &ph);
    if (pw == w && ph == h) return SDL_CreateRenderer(g_window.win, -1, SDL_RENDERER_SOFTWARE);
    SDL_Surface *own = SDL_GetWindowSurface(g_window.win);
    Uint32 format = own ? own->format->format : Uint32(SDL_PIXELFORMAT_RGB888);
    // Kept for the launcher's life, as the window's own surface would be.
    SDL_Surface *pixels = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, format);
    return pixels ? SDL_CreateSoftwareRenderer(pixels) : nullptr;
}

// The size the window is made at: the size setting's, fitted to the first display. A window
// made at its size from the start is placed whole where the system places it on its own
// (Wayland takes the first size a window shows and lets no program move it).
static void first_size(bool shot, int *w, int *h) {
    *w = BASE_W, *h = BASE_H;
    SDL_Rect usable;
    if (shot || !usable_bounds(0, &usable)) return;
    size_window(g_settings.size, 100, usable.w, usable.h, 0, 0, w, h);
}

static SDL_Window *make_window(bool shot) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    int w, h;
    first_size(shot, &w, &h);
    // The close box is the launcher's to answer: during a build it asks first.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            flags);
}

int window_place_fits(int x, int y, int w, int h, const SDL_Rect *usable, int displays) {
    for (int i = 0; i < displays; ++i) {
        const SDL_Rect &u = usable[i];
        if (x >= u.x && y >= u.y && int64_t(x) + w <= int64_t(u.x) + u.w &&
            int64_t(y) + h <= int64_t(u.y) + u.h)
            return 1;
    }
    return 0;
}

// The place launcher.ini keeps ("x", "y": the window's top left), when the window of this
// size still lies whole on one of the displays there are now. 0: none, or no longer fits.
static int saved_place(int w, int h, int *x, int *y) {
    char *raw = nullptr;
    ini_load("launcher.ini", &raw);
    ini_text text(raw);
    char vx[16], vy[16];
    if (!ini_get(text.get(), "x", vx, sizeof vx) || !ini_get(text.get(), "y", vy, sizeof vy))
        return 0;
    char *end_x = nullptr, *end_y = nullptr;
    long px = std::strtol(vx, &end_x, 10), py = std::strtol(vy, &end_y, 10);
    if (end_x == vx || *end_x || end_y == vy || *end_y || px < -100000 || px > 100000 ||
        py < -100000 || py > 100000)
        return 0;
    SDL_Rect usable[16];
    int n = std::min(SDL_GetNumVideoDisplays(), 16), got = 0;
    for (int i = 0; i < n; ++i)
        if (usable_bounds(i, &usable[got])) ++got;
    if (!window_place_fits(int(px), int(py), w, h, usable, got)) return 0;
    *x = int(px), *y = int(py);
    return 1;
}

// The window comes back where the player left it, where the system lets a program place its
// window (X11, Windows; Wayland places it itself).
static void restore_place() {
    if (plat_window_placed_by_system(g_window.win) || size_fixed_by_system()) return;
    int w = 0, h = 0, x, y;
    SDL_GetWindowSize(g_window.win, &w, &h);
    if (saved_place(w, h, &x, &y)) SDL_SetWindowPosition(g_window.win, x, y);
}

void window_place_save() {
    if (!g_window.win || plat_window_placed_by_system(g_window.win) || size_fixed_by_system())
        return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(g_window.win, &x, &y);
    char vx[16], vy[16];
    std::snprintf(vx, sizeof vx, "%d", x);
    std::snprintf(vy, sizeof vy, "%d", y);
    if (!settings_update("launcher.ini", "x", vx) || !settings_update("launcher.ini", "y", vy))
        plat_log("launcher: launcher.ini can't be written: the window's place isn't kept\n");
}

int screen_open_window(bool shot, const char **failure) {
    *failure = nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // Shown only once it can draw: the renderer and the size come first, unseen.
    settings_read_size();
    SDL_Window *win = make_window(shot);
    if (!win) {
        plat_log("launcher: window: %s\n", SDL_GetError());
        return 0;
    }
    screen_attach(win, nullptr);
    g_desktop_scale = plat_desktop_scale(win);
    SDL_SetWindowMinimumSize(win, size_scaled(MIN_WINDOW_W, g_desktop_scale),
                             size_scaled(MIN_WINDOW_H, g_desktop_scale));
    window_icon();
    SDL_Renderer *ren = nullptr;
    if (shot) {
        ren = shot_renderer();
    } else {
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    }
    screen_attach(win, ren);
    // After the renderer: an OpenGL renderer makes the window again where it was first
    // placed, which would undo both the size and the centring.
    if (!shot) size_apply();
    if (!shot) restore_place();
    if (!ren) {
        plat_log("launcher: renderer: %s\n", SDL_GetError());
        return 0;
    }
    if (!ui_init(ren)) {
        plat_log("launcher: can't draw (fonts/Marcellus.ttf and fonts/Nunito.ttf needed)\n");
        *failure = "start_no_fonts";
        return 0;
    }
    // Only now: making the renderer may make the window again, with another id.
    plat_picker_window(win);
    if (!shot) SDL_ShowWindow(win);
    return 1;
}

// Hints that only Windows reads, before SDL starts. The window counts in points and SDL makes
// it as many pixels as the display's scale asks (1650 x 1011 for 1100 x 674 at 150 %),
// following the scale from display to display; the screen is drawn at its pixel size, so text
// stays sharp. Its icon is the .exe's first one (platform/win32/vlmr-launcher.rc) until the ROM's
// banner takes over, loaded by number: a path-based lookup would fail in deep folders.
void window_windows_hints() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON, "1");
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON_SMALL, "1");
}
