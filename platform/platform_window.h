// The window's scale as the system counts it.
#pragma once

struct SDL_Window;

// The dots per inch the system counts the window's points in now (96 at 100 %, 144 at 150 %),
// or 0 where SDL's window sizes are already the pixels the renderer draws (only Windows counts
// in points here).
int plat_window_dpi(SDL_Window *window);

// How big the desktop asks programs to draw, in percent of their size at 96 DPI, counted in
// SDL's window units: 100 where those are points already (Windows, Wayland), the X11
// desktop's scale where they are pixels (GDK_SCALE, else Xft.dpi from the X resources, else
// the X screen's DPI).
int plat_desktop_scale(SDL_Window *window);

// 1 where the system alone places windows (Wayland: a program can neither move its window nor
// learn where it is), 0 where the launcher centres its own.
int plat_window_placed_by_system(SDL_Window *window);

// Moves the window to (x, y) and gives it the size w x h, both in SDL's window units, in one
// step of the system's, so that it never shows at its new size in its old place. 0 where
// the system has no such step here: the caller then sets the size and the place one after
// the other.
int plat_window_set_place(SDL_Window *window, int x, int y, int w, int h);
