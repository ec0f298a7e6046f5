// The desktop on Windows: the open-file dialog on a thread of its own, one launcher per folder
// through a named mutex, and raising the first launcher's window.
#include "platform.h"
#include "win32_text.h"

#include <windows.h>

#include <commdlg.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

// A GUI program started from a console has no standard handles: it borrows its parent's
// console. Handles that were handed over (a pipe, a file) are kept as they are.
void plat_console_attach() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    FILE *ignored = nullptr;
    if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0) return;
    freopen_s(&ignored, "CONOUT$", "w", stderr);
}

// --- the file dialog ---
// The dialog blocks the thread that shows it, so it runs on its own thread and the window
// keeps drawing. The main thread opens and polls; the dialog thread writes the answer under
// the lock, then sets g_picker_state last.

enum { PICKER_IDLE, PICKER_OPEN, PICKER_CHOSEN, PICKER_CANCELLED, PICKER_FAILED };
static std::atomic<int> g_picker_state{PICKER_IDLE};
static std::mutex g_picker_lock;
static std::string g_picker_path;   // guarded by g_picker_lock
static std::thread g_picker_thread; // main thread only

static int run_dialog(const std::wstring &title, const std::wstring &filter,
                      const std::wstring &folder, std::string *path) {
    // The Explorer-style dialog needs COM on the thread that shows it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    wchar_t file[1024] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = 1024;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    int result = PICKER_CHOSEN;
    if (!GetOpenFileNameW(&ofn))
        result = CommDlgExtendedError() == 0 ? PICKER_CANCELLED : PICKER_FAILED;
    else
        *path = win_utf8(file);
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}

// The dialog keeps no owner window here: it stays a window of its own.
void plat_picker_window(SDL_Window *) {}

int plat_picker_open(const char *title, const char *filter_name, const char *start_folder) {
    if (g_picker_state.load() == PICKER_OPEN) return 1;
    if (g_picker_thread.joinable()) g_picker_thread.join();
    std::wstring wtitle = win_wide(title);
    if (wtitle.size() > 127) wtitle.resize(127);
    // Name, NUL, patterns, NUL, and the NUL that ends the list.
    std::wstring filter = win_wide(filter_name);
    filter.push_back(L'\0');
    filter += L"*.nds;*.zip";
    filter.push_back(L'\0');
    std::wstring folder = win_wide(start_folder ? start_folder : "");
    g_picker_state = PICKER_OPEN;
    try {
        g_picker_thread = std::thread([wtitle, filter, folder] {
            std::string path;
            int result = run_dialog(wtitle, filter, folder, &path);
            {
                std::lock_guard<std::mutex> hold(g_picker_lock);
                g_picker_path = path;
            }
            g_picker_state = result;
        });
    } catch (...) {
        g_picker_state = PICKER_IDLE;
        return 0;
    }
    return 1;
}

int plat_picker_poll(char *path, size_t size) {
    int state = g_picker_state.load();
    if (state == PICKER_OPEN) return 0;
    if (g_picker_thread.joinable()) g_picker_thread.join();
    g_picker_state = PICKER_IDLE;
    if (state == PICKER_CANCELLED) return -1;
    if (state != PICKER_CHOSEN) return -2;
    std::lock_guard<std::mutex> hold(g_picker_lock);
    if (g_picker_path.empty() || g_picker_path.size() >= size) return -2;
    std::memcpy(path, g_picker_path.c_str(), g_picker_path.size() + 1);
    return 1;
}

// --- one launcher per folder ---

// Never released nor closed while the launcher runs: the system frees it when the process ends.
static HANDLE g_instance = nullptr;
static bool g_instance_owned = false;

int plat_instance_claim(const char *name) {
    if (g_instance_owned) return 1;
    if (!g_instance) {
        std::wstring wname = L"Local\\" + win_wide(name);
        if (wname.size() > 127) wname.resize(127);
        HANDLE h = CreateMutexW(nullptr, TRUE, wname.c_str());
        if (!h) return 1; // without the means to tell, the launcher goes on
        g_instance = h;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            g_instance_owned = true;
            return 1;
        }
    }
    // Another launcher had it: it is ours once that one let it go or ended.
    DWORD r = WaitForSingleObject(g_instance, 0);
    g_instance_owned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    return g_instance_owned ? 1 : 0;
}

int plat_instance_signal(const char *, const char *window_title) {
    HWND w = FindWindowW(nullptr, win_wide(window_title).c_str());
    if (!w) return 0;
    ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    return 1;
}

// The second launcher raises this one's window itself; nothing to answer here.
int plat_instance_poll() {
    return 0;
}

int plat_instance_watch(void (*)()) {
    return 0;
}

// The shell opens a folder given by its plain path.
std::string plat_folder_url(const char *folder) {
    return folder;
}
