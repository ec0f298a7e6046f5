// The window's scale on Windows: the DPI of the display it is on, as the system told the window
// (WM_DPICHANGED), for a process that is aware of each display's DPI (the manifest).
#include "platform_window.h"
#include "win32_text.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

static std::atomic<bool> g_late_calls_hidden{false};

void win_hide_late_calls(bool hidden) {
    g_late_calls_hidden = hidden;
}

FARPROC win_late_call(const wchar_t *dll, const char *name) {
    if (g_late_calls_hidden) return nullptr;
    HMODULE module = GetModuleHandleW(dll);
    return module ? GetProcAddress(module, name) : nullptr;
}

// The DPI Windows gave the whole session, which is every display's before Windows 10 1607.
static int system_dpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int plat_window_dpi(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return 0;
    // Windows 10 1607 and later: looked up, so that older systems still load the program.
    using dpi_for_window = UINT(WINAPI *)(HWND);
    auto for_window =
        reinterpret_cast<dpi_for_window>(win_late_call(L"user32.dll", "GetDpiForWindow"));
    UINT dpi = for_window ? for_window(info.info.win.window) : 0;
    return dpi ? static_cast<int>(dpi) : system_dpi();
}

int plat_window_placed_by_system(SDL_Window *) {
    return 0;
}

// SDL counts the window in points at the display's scale already (the DPI hints).
int plat_desktop_scale(SDL_Window *) {
    return 100;
}
