// The desktop on Linux and other POSIX systems: the file dialog through zenity or kdialog,
// one launcher per folder through an abstract local socket.
#include "platform.h"
#include "platform_posix_portal.h"
#include "platform_posix_proc.h"
#include "platform_posix_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

int plat_console_attach() {
    return 1;
}

// --- the file dialog: a child process, followed without blocking ---

static plat_process *g_picker = nullptr;
static std::string g_picker_out;
static int g_picker_tool = 0; // 0 zenity, 1 kdialog
static std::string g_picker_title, g_picker_filter, g_picker_folder;
// The launcher's X window, as the portal ("x11:<hex>") and the helper programs (decimal) name
// it; empty where there is none (Wayland).
static std::string g_picker_parent, g_picker_attach;
// The launcher's window, on whose display a helper's dialog is brought forward (main thread).
static SDL_Window *g_picker_owner = nullptr;

// Who is told when a dialog has answered (set once at start, read by the watching threads).
static std::atomic<void (*)()> g_picker_wake{nullptr};

void plat_picker_watch(void (*wake)()) {
    g_picker_wake = wake;
}

static void picker_answered() {
    if (auto wake = g_picker_wake.load()) wake();
}

// A helper's answer is whole once it has ended: a thread waits for that without taking the
// exit status (WNOWAIT: the poll reaps it and reads the code), then wakes the window. Without
// the thread the window still finds the answer when it next wakes.
static void watch_tool(const plat_process *tool) {
    pid_t pid = plat_proc_pid(tool);
    try {
        std::thread([pid] {
            siginfo_t info;
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
                   errno == EINTR) {}
            picker_answered();
        }).detach();
    } catch (...) {}
}

// Both tools match patterns case by case: these take ".NDS" and ".Zip" as well.
static constexpr char ROM_PATTERNS[] = "*.[nN][dD][sS] *.[zZ][iI][pP]";

// The tool's own warnings go nowhere: only its answer, the chosen path, is read. Attached to
// the launcher's window, the dialog stays in front of it and comes forward with it.
static plat_process *start_tool(int tool) {
    std::string title = "--title=" + g_picker_title;
    std::string zenity_filter = "--file-filter=" + g_picker_filter + " | " + ROM_PATTERNS;
    std::string kdialog_filter = std::string(ROM_PATTERNS) + "|" + g_picker_filter;
    // A trailing slash makes zenity open the folder itself rather than select it.
    std::string zenity_start = "--filename=" + g_picker_folder + "/";
    std::string kdialog_start = g_picker_folder.empty() ? "." : g_picker_folder;
    std::string zenity_attach = "--attach=" + g_picker_attach;
    std::vector<const char *> zenity = {
        "/bin/sh",          "-c",          "exec \"$@\" 2>/dev/null", "sh", "zenity",
        "--file-selection", title.c_str(), zenity_filter.c_str()};
    if (!g_picker_folder.empty()) zenity.push_back(zenity_start.c_str());
    if (!g_picker_attach.empty()) {
        zenity.push_back("--modal");
        zenity.push_back(zenity_attach.c_str());
    }
    zenity.push_back(nullptr);
    std::vector<const char *> kdialog = {"/bin/sh", "-c", "exec \"$@\" 2>/dev/null", "sh",
                                         "kdialog"};
    if (!g_picker_attach.empty()) {
        kdialog.push_back("--attach");
        kdialog.push_back(g_picker_attach.c_str());
    }
    for (const char *arg : {"--title", g_picker_title.c_str(), "--getopenfilename",
                            kdialog_start.c_str(), kdialog_filter.c_str()})
        kdialog.push_back(arg);
    kdialog.push_back(nullptr);
    g_picker_tool = tool;
    g_picker_out.clear();
    plat_process *started =
        plat_proc_start(tool == 0 ? zenity.data() : kdialog.data(), nullptr, nullptr);
    if (started) watch_tool(started);
    return started;
}

// The portal is asked first, on a thread of its own (its answer comes when the player is
// done); when there is none, zenity, then kdialog. Main thread: opens and polls; the portal
// thread writes g_portal_path, then sets g_portal_state last.
static std::atomic<int> g_portal_state{0}; // 0 idle, 1 asking, else its PORTAL_* result + 10
static std::string g_portal_path;
static std::thread g_portal_thread;
static std::atomic<bool> g_portal_stop{false}, g_portal_give_up{false};

void plat_picker_window(SDL_Window *window) {
    g_picker_owner = window;
    g_picker_parent.clear();
    g_picker_attach.clear();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    // The portal makes its dialog modal to an X11 window named so; on Wayland it stays empty.
    if (info.subsystem == SDL_SYSWM_X11) {
        char id[32];
        std::snprintf(id, sizeof id, "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
        g_picker_parent = id;
        g_picker_attach = std::to_string(static_cast<unsigned long>(info.info.x11.window));
    }
#endif
}

static void ask_portal() {
    portal_request r{g_picker_parent, g_picker_title, g_picker_filter,
                     g_picker_folder, &g_portal_stop, &g_portal_give_up};
    g_portal_give_up = false;
    g_portal_state = 1;
    try {
        g_portal_thread = std::thread([r] {
            std::string path;
            int result = portal_open_file(r, &path);
            g_portal_path = path;
            g_portal_state = result + 10;
            picker_answered();
        });
    } catch (...) {
        g_portal_state = PORTAL_ABSENT + 10;
    }
}

void plat_picker_close() {
    g_portal_stop = true;
    if (g_portal_thread.joinable()) g_portal_thread.join();
}

// The launcher may end while the portal's dialog is still up: the thread is told to stop.
static struct portal_end {
    ~portal_end() { plat_picker_close(); }
} g_portal_end;

// A helper program's dialog is asked forward by its process number (its window carries it);
// the portal's dialog belongs to another process that can't be named from here.
int plat_picker_raise() {
    if (!g_picker) return 0;
    return plat_x11_raise_pid(g_picker_owner, static_cast<long>(plat_proc_pid(g_picker)));
}

int plat_picker_give_up() {
    if (g_portal_state.load() != 1) return 0;
    g_portal_give_up = true;
    return 1;
}

int plat_picker_open(const char *title, const char *filter_name, const char *start_folder) {
    if (g_picker || g_portal_state.load() == 1) return 1;
    if (g_portal_thread.joinable()) g_portal_thread.join();
    g_picker_title = title;
    g_picker_filter = filter_name;
    g_picker_folder = start_folder ? start_folder : "";
    ask_portal();
    return 1;
}

// 0 while the portal is asking; 1, -1 or -2 its answer; 3 when there is no portal; 2 when it
// was not asked.
static int portal_poll(std::string *path) {
    int state = g_portal_state.load();
    if (state == 0) return 2;
    if (state == 1) return 0;
    if (g_portal_thread.joinable()) g_portal_thread.join();
    g_portal_state = 0;
    int result = state - 10;
    if (result == PORTAL_ABSENT) return 3;
    if (result != PORTAL_CHOSEN) return result;
    *path = g_portal_path;
    return 1;
}

static void drain() {
    char buf[1024];
    long n;
    while ((n = plat_proc_waiting(g_picker)) > 0) {
        long got = plat_proc_read(g_picker, buf, n < 1024 ? n : 1024);
        if (got <= 0) break;
        g_picker_out.append(buf, static_cast<size_t>(got));
    }
}

int plat_picker_poll(std::string *path) {
    if (!g_picker) {
        int portal = portal_poll(path);
        if (portal != 2 && portal != 3) return portal;
        if (portal != 3) return -2; // nothing was open
        // No portal here: the helper tools, as on desktops without one.
        g_picker = start_tool(0);
        return g_picker ? 0 : -2;
    }
    drain();
    if (!plat_proc_ended(g_picker)) return 0;
    drain();
    int code = plat_proc_wait(g_picker);
    plat_proc_free(g_picker);
    g_picker = nullptr;
    // 127: the shell found no such tool; the next one is tried.
    if (code == 127 && g_picker_tool == 0) {
        g_picker = start_tool(1);
        return g_picker ? 0 : -2;
    }
    if (code == 1) return -1;
    while (!g_picker_out.empty() && (g_picker_out.back() == '\n' || g_picker_out.back() == '\r'))
        g_picker_out.pop_back();
    if (code != 0 || g_picker_out.empty()) return -2;
    *path = g_picker_out;
    return 1;
}

// --- the display ---

// X11's connection ends the process itself when the server goes (Xlib's fatal error handler).
// SDL 2.26 on Wayland goes on dispatching a connection the compositor has closed: the
// connection's own error tells, from the library SDL loaded.
int plat_display_lost(SDL_Window *window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return 0;
    using get_error_fn = int (*)(void *);
    static get_error_fn get_error = [] {
        void *lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
        return lib ? reinterpret_cast<get_error_fn>(dlsym(lib, "wl_display_get_error")) : nullptr;
    }();
    return get_error && info.info.wl.display && get_error(info.info.wl.display) != 0;
#else
    (void)window;
    return 0;
#endif
}

// --- one launcher per folder ---

static int g_instance = -1;

static socklen_t abstract_address(const char *name, sockaddr_un *addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    size_t n = std::strlen(name);
    if (n > sizeof addr->sun_path - 2) n = sizeof addr->sun_path - 2;
    std::memcpy(addr->sun_path + 1, name, n); // a leading NUL: the abstract namespace
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// Any local user can bind an abstract name, and connect to one: only a process of the
// launcher's own user counts as its earlier instance, or is listened to.
static bool peer_is_us(int fd) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == getuid();
}

// A connection to the name's holder, when the holder is a process of this user; else -1.
// A launcher takes every request at once; a holder whose queue stays full (another user's,
// filled on purpose) is given two seconds, the time the connection may wait for room.
static int connect_to_ours(const char *name) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval patience = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    sockaddr_un addr;
    socklen_t len = abstract_address(name, &addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0 && peer_is_us(fd)) return fd;
    close(fd);
    return -1;
}

// The name is taken: by an earlier launcher of this user (0), or by something else, which
// must not keep the launcher from opening (1, and a line saying so).
static int name_taken(const char *name) {
    int fd = connect_to_ours(name);
    if (fd >= 0) {
        close(fd);
        return 0;
    }
    plat_log("launcher: the name %s is held by a process that isn't this user's "
             "launcher: going on without checking for another launcher\n",
             name);
    return 1;
}

int plat_instance_claim(const char *name) {
    if (g_instance >= 0) return 1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 1; // without the means to tell, the launcher goes on
    sockaddr_un addr;
    socklen_t len = abstract_address(name, &addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        int e = errno;
        close(fd);
        return e == EADDRINUSE ? name_taken(name) : 1;
    }
    if (listen(fd, 4) != 0) {
        close(fd);
        return 1;
    }
    g_instance = fd;
    return 1;
}

// The holder raises its own window when it reads the request, so the title is not needed. The
// request is "raise", or "drop" and the path on the next line.
int plat_instance_signal(const char *name, const char *, const char *path) {
    int fd = connect_to_ours(name);
    if (fd < 0) return 0;
    std::string request = path ? std::string("drop\n") + path : std::string("raise\n");
    // The holder may take the request and close before the words arrive: no SIGPIPE then.
    int ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(request.size());
    close(fd);
    return ok;
}

// Requests the watcher took in and the window has not yet seen: the path of each, or nothing
// (watcher and main thread, under the lock). Never destroyed: the detached watcher may take a
// request (a restarted launcher's raise) while the process is already ending.
static std::mutex &g_requests_lock = *new std::mutex;
static std::deque<std::string> &g_requests = *new std::deque<std::string>;

// What a connection asks, read to its end: the path handed over, or nothing for a raise. A
// sender that says nothing within a second only raises.
static std::string request_of(int client) {
    timeval patience = {1, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string said;
    char buf[4096];
    ssize_t n;
    while (said.size() < 65536 && (n = recv(client, buf, sizeof buf, 0)) > 0)
        said.append(buf, static_cast<size_t>(n));
    return said.starts_with("drop\n") ? said.substr(5) : std::string();
}

// One request of this user's, when one waits; another user's are taken and dropped.
static bool take_request(std::string *path) {
    for (;;) {
        int client = accept4(g_instance, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return false;
        bool ours = peer_is_us(client);
        if (ours) *path = request_of(client);
        close(client);
        if (ours) return true;
    }
}

int plat_instance_poll(std::string *path) {
    if (g_instance < 0) return 0;
    std::string taken;
    {
        std::lock_guard<std::mutex> hold(g_requests_lock);
        if (!g_requests.empty()) {
            taken = g_requests.front();
            g_requests.pop_front();
            if (path) *path = taken;
            return 1;
        }
    }
    if (!take_request(&taken)) return 0;
    if (path) *path = taken;
    return 1;
}

int plat_instance_watch(void (*wake)()) {
    if (g_instance < 0) return 0;
    // Lives as long as the process; it only sleeps in poll() between requests.
    std::thread([wake] {
        for (;;) {
            struct pollfd pfd = {g_instance, POLLIN, 0};
            if (poll(&pfd, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            std::string path;
            if (take_request(&path)) {
                {
                    std::lock_guard<std::mutex> hold(g_requests_lock);
                    g_requests.push_back(path);
                }
                wake();
            }
        }
    }).detach();
    return 1;
}

// freedesktop.org's base folders: a relative XDG_DATA_HOME is to be ignored.
int plat_menu_home(std::string *folder) {
    std::string data, home;
    if (plat_get_env("XDG_DATA_HOME", &data) && data.starts_with('/')) {
        *folder = data;
        return 1;
    }
    if (!plat_get_env("HOME", &home) || !home.starts_with('/')) return 0;
    *folder = home + (home.ends_with('/') ? "" : "/") + ".local/share";
    return 1;
}

std::string plat_folder_url(const char *folder) {
    return std::string("file://") + folder;
}

// SDL hands links to xdg-open without waiting to hear whether it could start: the launcher
// looks for it first, so that a system without one is told, not ignored.
int plat_can_open_links() {
    std::string path;
    if (!plat_get_env("PATH", &path)) return 0;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(at, end - at);
        std::string file = (dir.empty() ? std::string(".") : dir) + "/xdg-open";
        if (access(file.c_str(), X_OK) == 0 && !plat_is_dir(file.c_str())) return 1;
        at = end + 1;
    }
    return 0;
}

void plat_alert(const char *, const char *) {}

void plat_notice(const char *, const char *) {}
