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

int plat_window_set_place(SDL_Window *window, int x, int y, int w, int h) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return 0;
    HWND hwnd = info.info.win.window;
    int now_x = 0, now_y = 0, now_w = 0, now_h = 0, pw = 0, ph = 0;
    SDL_GetWindowPosition(window, &now_x, &now_y);
    SDL_GetWindowSize(window, &now_w, &now_h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    POINT origin = {0, 0};
    RECT frame, client;
    if (now_w <= 0 || now_h <= 0 || pw <= 0 || ph <= 0 || !ClientToScreen(hwnd, &origin) ||
        !GetWindowRect(hwnd, &frame) || !GetClientRect(hwnd, &client))
        return 0;
    // SDL's units to the screen's pixels at the window's scale now, from where it is now;
    // the frame keeps its width on each side.
    int left = origin.x + MulDiv(x - now_x, pw, now_w),
        top = origin.y + MulDiv(y - now_y, ph, now_h);
    int cw = MulDiv(w, pw, now_w), ch = MulDiv(h, ph, now_h);
    int frame_left = origin.x - frame.left, frame_top = origin.y - frame.top;
    int frame_right = frame.right - (origin.x + client.right);
    int frame_bottom = frame.bottom - (origin.y + client.bottom);
    return SetWindowPos(hwnd, nullptr, left - frame_left, top - frame_top,
                        cw + frame_left + frame_right, ch + frame_top + frame_bottom,
                        SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE) != 0;
}
