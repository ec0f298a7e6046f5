// The launcher's log: its diagnostic lines on standard error and, once opened, in a file with
// a time stamp, where a program started from the desktop (a Windows one has no standard error)
// still leaves them for the player to find and send.
#include "platform.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace {
std::mutex g_log_lock;
FILE *g_log = nullptr;   // guarded by g_log_lock
int64_t g_log_bytes = 0; // written to g_log so far
bool g_log_full = false;
} // namespace

static void stamp(char *out, size_t size) {
    std::time_t now = std::time(nullptr);
    std::tm local = {};
#ifdef _WIN32
    bool ok = localtime_s(&local, &now) == 0;
#else
    bool ok = localtime_r(&now, &local) != nullptr;
#endif
    if (!ok || std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &local) == 0)
        std::snprintf(out, size, "%lld", static_cast<long long>(now));
}

int plat_log_open(const char *path, const char *old_path) {
    std::lock_guard<std::mutex> hold(g_log_lock);
    if (g_log) return 1;
    if (plat_is_dir(path)) return 0;
    // the last run's log is kept once; the one before it goes
    if (plat_exists(path)) plat_rename(path, old_path);
    g_log = plat_fopen_fresh(path, "wb");
    g_log_bytes = 0;
    g_log_full = false;
    return g_log ? 1 : 0;
}

static void log_write_locked(const char *line);

void plat_log_note(const char *line) {
    std::lock_guard<std::mutex> hold(g_log_lock);
    log_write_locked(line);
}

void plat_log_close() {
    std::lock_guard<std::mutex> hold(g_log_lock);
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
}

static void log_write_locked(const char *line) {
    if (!g_log || g_log_full) return;
    char when[32];
    stamp(when, sizeof when);
    std::string entry = std::string(when) + " " + line;
    if (entry.empty() || entry.back() != '\n') entry += '\n';
    const char *full = "... the log is full (1 MiB): later lines go to standard error only\n";
    if (g_log_bytes + static_cast<int64_t>(entry.size()) + 96 > PLAT_LOG_LIMIT) {
        entry = std::string(when) + " " + full;
        g_log_full = true;
    }
    g_log_bytes += static_cast<int64_t>(std::fwrite(entry.data(), 1, entry.size(), g_log));
    // a launcher that ends without a word (a crash, a kill) still leaves what it wrote
    std::fflush(g_log);
}

void plat_log(const char *format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stderr);
    std::lock_guard<std::mutex> hold(g_log_lock);
    log_write_locked(line);
}
