// The X11 desktop's scale, as plain arithmetic on what the desktop says (POSIX code and tests).
#pragma once

#include <string_view>

// The Xft.dpi of an X resource database's text (the RESOURCE_MANAGER property), or 0 when it
// has none that reads as a positive number.
double plat_xft_dpi(std::string_view resources);
// A DPI as a scale in percent: the nearest quarter step of 96 DPI, 100 to 400; 0 for none.
int plat_scale_of_dpi(double dpi);
// The scale from GDK_SCALE's text (null: not set) when it is a whole number from 1, else from
// Xft.dpi, else from the X screen's DPI; 100 when none says.
int plat_scale_pick(const char *gdk_scale, double xft_dpi, double display_dpi);

struct SDL_Window;
// Brings the top-level X11 windows of process `pid` (their _NET_WM_PID) forward on the window's
// display: 1 when there was one to ask for, 0 when none (or the window is not on X11).
int plat_x11_raise_pid(SDL_Window *window, long pid);
