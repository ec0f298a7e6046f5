// The desktop on Windows: the open-file dialog on a thread of its own, one launcher per folder
// through a named mutex, and raising the first launcher's window.
#include "platform.h"
#include "win32_text.h"

#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <commdlg.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// A GUI program started from a console has no standard handles: it borrows its parent's
// console. Handles that were handed over (a pipe, a file) are kept as they are.
int plat_console_attach() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) return 1;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return 0;
    FILE *ignored = nullptr;
    if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0) return 0;
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    return 1;
}

// --- the file dialog ---
// The dialog blocks the thread that shows it, so it runs on its own thread and the window
// keeps drawing. The main thread opens and polls; the dialog thread writes the answer under
// the lock, then sets g_picker_state last.

enum { PICKER_IDLE, PICKER_OPEN, PICKER_CHOSEN, PICKER_CANCELLED, PICKER_FAILED };
static std::atomic<int> g_picker_state{PICKER_IDLE};
static std::mutex g_picker_lock;
static std::string g_picker_path;                // guarded by g_picker_lock
static std::thread g_picker_thread;              // main thread only
static HWND g_picker_owner = nullptr;            // main thread only: the launcher's window
static std::atomic<DWORD> g_picker_thread_id{0}; // set by the dialog thread as it starts
static std::atomic<void (*)()> g_picker_wake{nullptr};

void plat_picker_watch(void (*wake)()) {
    g_picker_wake = wake;
}

static int run_dialog(HWND owner, const std::wstring &title, const std::wstring &filter,
                      const std::wstring &folder, std::string *path) {
    // The Explorer-style dialog needs COM on the thread that shows it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Room for the longest path Windows has, so a deep ROM is never refused for its length.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    // Owned by the launcher's window: it stays in front of it and the window waits for it.
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    int result = PICKER_CHOSEN;
    if (!GetOpenFileNameW(&ofn))
        result = CommDlgExtendedError() == 0 ? PICKER_CANCELLED : PICKER_FAILED;
    else
        *path = win_utf8(file.data());
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}

void plat_picker_window(SDL_Window *window) {
    g_picker_owner = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS)
        g_picker_owner = info.info.win.window;
}

// Calls `each` with every visible top-level window of the dialog's thread.
template <class Each> static void dialog_windows(Each each) {
    DWORD id = g_picker_thread_id.load();
    if (!id) return;
    EnumThreadWindows(
        id,
        [](HWND w, LPARAM data) -> BOOL {
            if (IsWindowVisible(w)) (*reinterpret_cast<Each *>(data))(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&each));
}

int plat_picker_raise() {
    if (g_picker_state.load() != PICKER_OPEN) return 0;
    bool raised = false;
    dialog_windows([&raised](HWND w) {
        ShowWindow(w, SW_RESTORE);
        raised = SetForegroundWindow(w) || raised;
    });
    return raised ? 1 : 0;
}

// Windows ends the program's windows with the session: a lost display is never seen.
int plat_display_lost(SDL_Window *) {
    return 0;
}

// The common dialog is the system's own, owned by the window: there is no other to try.
int plat_picker_give_up() {
    return 0;
}

void plat_picker_close() {
    if (!g_picker_thread.joinable()) return;
    // Cancel, as the player would; the thread ends once the dialog has gone. A dialog that
    // is still being made takes the next request.
    for (int tries = 0; tries < 100 && g_picker_state.load() == PICKER_OPEN; ++tries) {
        dialog_windows([](HWND w) { PostMessageW(w, WM_COMMAND, IDCANCEL, 0); });
        Sleep(50);
    }
    if (g_picker_state.load() == PICKER_OPEN)
        g_picker_thread.detach();
    else
        g_picker_thread.join();
    g_picker_state = PICKER_IDLE;
}

// The launcher may end with the dialog up: a joinable thread must not outlive main.
static struct picker_end {
    ~picker_end() { plat_picker_close(); }
} g_picker_end;

int plat_picker_open(const char *title, const char *filter_name, const char *start_folder) {
    if (g_picker_state.load() == PICKER_OPEN) return plat_picker_raise(), 1;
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
        g_picker_thread = std::thread([owner = g_picker_owner, wtitle, filter, folder] {
            g_picker_thread_id = GetCurrentThreadId();
            std::string path;
            int result = run_dialog(owner, wtitle, filter, folder, &path);
            g_picker_thread_id = 0;
            {
                std::lock_guard<std::mutex> hold(g_picker_lock);
                g_picker_path = path;
            }
            g_picker_state = result;
            if (auto wake = g_picker_wake.load()) wake();
        });
    } catch (...) {
        g_picker_state = PICKER_IDLE;
        return 0;
    }
    return 1;
}

int plat_picker_poll(std::string *path) {
    int state = g_picker_state.load();
    if (state == PICKER_OPEN) return 0;
    if (g_picker_thread.joinable()) g_picker_thread.join();
    g_picker_state = PICKER_IDLE;
    if (state == PICKER_CANCELLED) return -1;
    if (state != PICKER_CHOSEN) return -2;
    std::lock_guard<std::mutex> hold(g_picker_lock);
    if (g_picker_path.empty()) return -2;
    *path = g_picker_path;
    return 1;
}

// --- one launcher per folder ---
// The folder's launcher holds a named mutex for the rest of its life, and listens on a named
// pipe of the same name, in this session, for the requests of later launchers: "raise", or
// "drop" and a path on the next line. The asking launcher lets it take the foreground, then
// raises the window of that process itself.

// Never released nor closed while the launcher runs: the system frees it when the process ends.
static HANDLE g_instance = nullptr;
static bool g_instance_owned = false;
// The pipe's first instance, made with the claim so that no request comes before it is there;
// the watcher's thread takes it over.
static HANDLE g_pipe = INVALID_HANDLE_VALUE;
static std::wstring g_pipe_name;
// Never destroyed: the pipe's watcher may take a request while the process is already ending.
static std::mutex &g_requests_lock = *new std::mutex;
static std::vector<std::string> &g_requests = *new std::vector<std::string>; // paths, or ""

static std::wstring pipe_name(const char *name) {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\" + win_wide(name) + L"-" + std::to_wstring(session);
}

// Written to by this user's processes only (the default security of a pipe lets others read,
// which an inbound pipe never answers), and only from this machine.
static HANDLE make_pipe(bool first) {
    return CreateNamedPipeW(
        g_pipe_name.c_str(), PIPE_ACCESS_INBOUND | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, 0, 65536, 0, nullptr);
}

int plat_instance_claim(const char *name) {
    if (g_instance_owned) return 1;
    if (!g_instance) {
        std::wstring wname = L"Local\\" + win_wide(name);
        if (wname.size() > 127) wname.resize(127);
        HANDLE h = CreateMutexW(nullptr, TRUE, wname.c_str());
        if (!h) return 1; // without the means to tell, the launcher goes on
        g_instance = h;
        if (GetLastError() != ERROR_ALREADY_EXISTS) g_instance_owned = true;
    }
    if (!g_instance_owned) {
        // Another launcher had it: it is ours once that one let it go or ended.
        DWORD r = WaitForSingleObject(g_instance, 0);
        g_instance_owned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    if (!g_instance_owned) return 0;
    g_pipe_name = pipe_name(name);
    // The launcher before this one may still be closing its pipe: then requests are missed
    // until the watcher makes the next instance.
    g_pipe = make_pipe(true);
    return 1;
}

// The visible top-level window of `pid` titled `title`, or null.
static HWND window_of(DWORD pid, const std::wstring &title) {
    struct search {
        DWORD pid;
        const std::wstring *title;
        HWND found;
    } s = {pid, &title, nullptr};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<search *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
            wchar_t text[64] = L"";
            GetWindowTextW(w, text, 64);
            if (*s->title != text) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

static void raise_window(HWND w) {
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
}

// The pipe of the folder's launcher, open for writing; INVALID_HANDLE_VALUE when there is none
// (a launcher of before, or one still starting). A busy pipe is waited for up to two seconds.
static HANDLE open_pipe(const std::wstring &name) {
    for (int busy = 0, missing = 0; busy < 20 && missing < 5;) {
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() == ERROR_PIPE_BUSY) {
            ++busy;
            WaitNamedPipeW(name.c_str(), 100);
        } else {
            // between the other launcher's claim and its pipe, for a moment
            ++missing;
            Sleep(50);
        }
    }
    return INVALID_HANDLE_VALUE;
}

int plat_instance_signal(const char *name, const char *window_title, const char *path) {
    std::wstring title = win_wide(window_title);
    HANDLE pipe = open_pipe(pipe_name(name));
    if (pipe == INVALID_HANDLE_VALUE) {
        // No one to hand a file to: the window is raised by its title alone.
        HWND w = FindWindowW(nullptr, title.c_str());
        if (!w) return 0;
        raise_window(w);
        return 1;
    }
    DWORD pid = 0;
    GetNamedPipeServerProcessId(pipe, &pid);
    // Windows gives the foreground only to a program the player is using, or one it allowed.
    if (pid) AllowSetForegroundWindow(pid);
    std::string request = path ? std::string("drop\n") + path : std::string("raise\n");
    DWORD written = 0;
    BOOL sent =
        WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &written, nullptr);
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
    HWND w = pid ? window_of(pid, title) : nullptr;
    if (w) raise_window(w);
    return sent && written == request.size() ? 1 : 0;
}

int plat_instance_poll(std::string *path) {
    std::lock_guard<std::mutex> hold(g_requests_lock);
    if (g_requests.empty()) return 0;
    if (path) *path = g_requests.front();
    g_requests.erase(g_requests.begin());
    return 1;
}

// One request from a connected pipe: the path handed over, or "" for a raise.
static bool read_request(HANDLE pipe, std::string *path) {
    std::string said;
    char buf[4096];
    for (;;) {
        DWORD got = 0;
        BOOL ok = ReadFile(pipe, buf, sizeof buf, &got, nullptr);
        said.append(buf, got);
        if (ok) break;
        if (GetLastError() != ERROR_MORE_DATA || said.size() > 65536) return false;
    }
    *path = said.starts_with("drop\n") ? said.substr(5) : std::string();
    return said.starts_with("drop\n") || said.starts_with("raise\n");
}

int plat_instance_watch(void (*wake)()) {
    if (!g_instance_owned || g_pipe == INVALID_HANDLE_VALUE) return 0;
    try {
        // Lives as long as the process; it sleeps in ConnectNamedPipe between requests.
        std::thread([wake] {
            HANDLE pipe = g_pipe;
            for (;;) {
                if (pipe == INVALID_HANDLE_VALUE) {
                    Sleep(200);
                    pipe = make_pipe(false);
                    continue;
                }
                bool connected =
                    ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
                std::string path;
                if (connected && read_request(pipe, &path)) {
                    {
                        std::lock_guard<std::mutex> hold(g_requests_lock);
                        g_requests.push_back(path);
                    }
                    wake();
                }
                DisconnectNamedPipe(pipe);
            }
        }).detach();
    } catch (...) {
        return 0;
    }
    return 1;
}

// The shell takes a file:/// URL; a bare path with forward slashes is no URL, and a space,
// "#" or "%" in it would be read as URL syntax.
// Programs come into the Start menu through shortcuts that an installer makes.
int plat_menu_home(std::string *) {
    return 0;
}

std::string plat_folder_url(const char *folder) {
    return plat_win_file_url(folder);
}

// The shell opens links itself and says when it can't.
int plat_can_open_links() {
    return 1;
}

void plat_alert(const char *title, const char *text) {
    MessageBoxW(nullptr, win_wide(text).c_str(), win_wide(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void plat_notice(const char *title, const char *text) {
    MessageBoxW(nullptr, win_wide(text).c_str(), win_wide(title).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}
