// The window's scale as the system counts it.
#pragma once

struct SDL_Window;

// The dots per inch the system counts the window's points in now (96 at 100 %, 144 at 150 %),
// or 0 where SDL's window sizes are already the pixels the renderer draws (only Windows counts
// in points here).
int plat_window_dpi(SDL_Window *window);
