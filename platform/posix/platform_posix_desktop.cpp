// The desktop on Linux and other POSIX systems: the file dialog through zenity or kdialog,
// one launcher per folder through an abstract local socket.
#include "platform.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

void plat_console_attach() {}

// --- the file dialog: a child process, followed without blocking ---

static plat_process *g_picker = nullptr;
static std::string g_picker_out;
static int g_picker_tool = 0; // 0 zenity, 1 kdialog
static std::string g_picker_title, g_picker_filter, g_picker_folder;

// Both tools match patterns case by case: these take ".NDS" and ".Zip" as well.
static constexpr char ROM_PATTERNS[] = "*.[nN][dD][sS] *.[zZ][iI][pP]";

// The tool's own warnings go nowhere: only its answer, the chosen path, is read.
static plat_process *start_tool(int tool) {
    std::string title = "--title=" + g_picker_title;
    std::string zenity_filter = "--file-filter=" + g_picker_filter + " | " + ROM_PATTERNS;
    std::string kdialog_filter = std::string(ROM_PATTERNS) + "|" + g_picker_filter;
    // A trailing slash makes zenity open the folder itself rather than select it.
    std::string zenity_start = "--filename=" + g_picker_folder + "/";
    std::string kdialog_start = g_picker_folder.empty() ? "." : g_picker_folder;
    std::vector<const char *> zenity = {
        "/bin/sh",          "-c",          "exec \"$@\" 2>/dev/null", "sh", "zenity",
        "--file-selection", title.c_str(), zenity_filter.c_str()};
    if (!g_picker_folder.empty()) zenity.push_back(zenity_start.c_str());
    zenity.push_back(nullptr);
    const char *kdialog[] = {"/bin/sh",
                             "-c",
                             "exec \"$@\" 2>/dev/null",
                             "sh",
                             "kdialog",
                             "--title",
                             g_picker_title.c_str(),
                             "--getopenfilename",
                             kdialog_start.c_str(),
                             kdialog_filter.c_str(),
                             nullptr};
    g_picker_tool = tool;
    g_picker_out.clear();
    return plat_proc_start(tool == 0 ? zenity.data() : kdialog, nullptr, nullptr);
}

int plat_picker_open(const char *title, const char *filter_name, const char *start_folder) {
    if (g_picker) return 1;
    g_picker_title = title;
    g_picker_filter = filter_name;
    g_picker_folder = start_folder ? start_folder : "";
    g_picker = start_tool(0);
    return g_picker != nullptr;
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

int plat_picker_poll(char *path, size_t size) {
    if (!g_picker) return -2;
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
    if (code != 0 || g_picker_out.empty() || g_picker_out.size() >= size) return -2;
    std::memcpy(path, g_picker_out.c_str(), g_picker_out.size() + 1);
    return 1;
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

int plat_instance_claim(const char *name) {
    if (g_instance >= 0) return 1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 1; // without the means to tell, the launcher goes on
    sockaddr_un addr;
    socklen_t len = abstract_address(name, &addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        int e = errno;
        close(fd);
        return e == EADDRINUSE ? 0 : 1;
    }
    if (listen(fd, 4) != 0) {
        close(fd);
        return 1;
    }
    g_instance = fd;
    return 1;
}

// The holder raises its own window when it reads the request, so the title is not needed.
int plat_instance_signal(const char *name, const char *) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_un addr;
    socklen_t len = abstract_address(name, &addr);
    int ok =
        connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0 && write(fd, "raise\n", 6) == 6;
    close(fd);
    return ok;
}

int plat_instance_poll() {
    if (g_instance < 0) return 0;
    int client = accept4(g_instance, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return 0;
    close(client);
    return 1;
}

std::string plat_folder_url(const char *folder) {
    return std::string("file://") + folder;
}
