// A word to the player when a long run ends while the window is in the background (its task
// bar button flashes until the window comes forward), and the install bar's progress on that
// button (ITaskbarList3). Where the shell offers neither, nothing happens.
#include "platform.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <shobjidl.h>

static HWND window_handle(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return nullptr;
    return info.info.win.window;
}

void plat_notify_done(SDL_Window *window, const char *, const char *) {
    HWND w = window_handle(window);
    if (!w) return;
    FLASHWINFO flash = {};
    flash.cbSize = sizeof flash;
    flash.hwnd = w;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&flash);
}

// The shell's task bar list, made once on the main thread (null where there is none).
static ITaskbarList3 *task_bar() {
    static ITaskbarList3 *list = nullptr;
    static bool tried = false;
    if (tried) return list;
    tried = true;
    // The task bar's list and its interface, as the shell registers them.
    static const CLSID clsid = {
        0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
    static const IID iid = {
        0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return nullptr;
    void *made = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &made)) || !made)
        return nullptr;
    list = static_cast<ITaskbarList3 *>(made);
    if (FAILED(list->HrInit())) {
        list->Release();
        list = nullptr;
    }
    return list;
}

void plat_taskbar_progress(SDL_Window *window, float frac) {
    HWND w = window_handle(window);
    ITaskbarList3 *list = w ? task_bar() : nullptr;
    if (!list) return;
    if (frac < 0) {
        list->SetProgressState(w, TBPF_NOPROGRESS);
        return;
    }
    list->SetProgressState(w, TBPF_NORMAL);
    list->SetProgressValue(w, static_cast<ULONGLONG>((frac > 1 ? 1 : frac) * 1000), 1000);
}
