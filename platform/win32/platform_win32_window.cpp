// The window's scale on Windows: the DPI of the display it is on, as the system told the window
// (WM_DPICHANGED), for a process that is aware of each display's DPI (the manifest).
#include "platform_window.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

int plat_window_dpi(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return 0;
    UINT dpi = GetDpiForWindow(info.info.win.window);
    return dpi ? static_cast<int>(dpi) : 96;
}

int plat_window_placed_by_system(SDL_Window *) {
    return 0;
}

// SDL counts the window in points at the display's scale already (the DPI hints).
int plat_desktop_scale(SDL_Window *) {
    return 100;
}
