// Velmora Ravere HD pack tool, stand-in for Windows test runs. Run in the game folder:
//
//   hd-pack.exe --foreground
//
// It "downloads" the pack in three pieces and "installs" it, without any network and
// without writing textures, and tells how far it is in hd-pack-status.txt, one line that
// it rewrites whole each time:
//   download DONE TOTAL PART PARTS    bytes of the piece being fetched, which piece, how many
//   install DONE TOTAL                files installed so far, and how many in all
//   uptodate | done | failed REASON
// At the end it writes the marker textures\hd-pack\hd-pack.txt ("hd-pack 2").
// Exit code 0 done or up to date, 1 failed (the status says why), 2 another
// installation is under way. Its log is hd-pack.log.
//
// Switches for tests:
//   VLMR_SAMPLE_PACK_PACE=<seconds>   time between two status lines (default 0.1)
//   VLMR_SAMPLE_PACK_FAIL=offline     stop in the middle of the download with
//                                     "failed offline: no connection"
//                        =disk        stop while installing: "failed disk full"
//                        =busy        act as if another installation were under way: exit 2
//                        =crash       die in the middle of writing the status line
//                        =silent      exit 1 with a bare "failed"
//                        =<text>      stop in the middle of the download with "failed <text>"
// A pack that is already up to date is reported as such whatever the switch, except busy.
#include "stand_in.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const char *const PACK = "hd-pack 2";
static const char *const STATUS = "hd-pack-status.txt";
static const char *const LOG = "hd-pack.log";
static const char *const MARKER_DIR = "textures\\hd-pack";
static const char *const MARKER = "textures\\hd-pack\\hd-pack.txt";
static const char *const LOCK = "hd-pack.lock";
static const char *const LOCK_PID = "hd-pack.lock\\pid";

static bool g_locked = false;

static void log_line(const std::string &text) {
    FILE *f = plat_fopen(LOG, "ab");
    if (!f) return;
    std::fprintf(f, "%s %s\r\n", clock_text().c_str(), text.c_str());
    std::fclose(f);
}

static void remove_tree(const std::string &path) {
    std::vector<std::string> names;
    if (plat_is_dir(path.c_str()) && plat_list_dir(path.c_str(), &names)) {
        for (const std::string &name : names) remove_tree(path + "\\" + name);
        plat_delete_dir(path.c_str());
    } else {
        plat_delete(path.c_str());
    }
}

[[noreturn]] static void leave(int code) {
    if (g_locked) remove_tree(LOCK);
    std::exit(code);
}

// Ctrl+C or a closed console: the lock goes with the tool. The handler runs beside the main
// thread, so it ends the process at once rather than through the C runtime's exit.
static BOOL WINAPI on_stop(DWORD) {
    remove_tree(LOCK);
    TerminateProcess(GetCurrentProcess(), 1);
    return TRUE;
}

static bool write_text(const std::string &path, const std::string &text) {
    FILE *f = plat_fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// The launcher reads the status file while it is rewritten, and on Windows a file that is
// open can't be replaced: a rename that meets a reader is tried again for a moment.
static bool replace_file(const std::string &from, const std::string &to) {
    for (int tries = 0; tries < 100; ++tries) {
        if (plat_rename(from.c_str(), to.c_str())) return true;
        DWORD e = GetLastError();
        if (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) return false;
        Sleep(10);
    }
    return false;
}

// Replaces the status file in one step, so a reader never sees half a line.
static void status(const std::string &line) {
    std::string part = std::string(STATUS) + ".new";
    if (write_text(part, line + "\n") && replace_file(part, STATUS)) return;
    log_line(std::string("can't write ") + STATUS);
    std::fprintf(stderr, "hd-pack: can't write %s\n", STATUS);
    leave(1);
}

[[noreturn]] static void fail(const std::string &reason) {
    status(reason.empty() ? "failed" : "failed " + reason);
    log_line("failed: " + (reason.empty() ? std::string("(no reason given)") : reason));
    std::fprintf(stderr, "hd-pack: failed%s%s\n", reason.empty() ? "" : " ", reason.c_str());
    leave(1);
}

[[noreturn]] static void busy() {
    std::fputs("hd-pack: another installation is under way\n", stderr);
    log_line("another installation is under way: nothing done");
    leave(2);
}

static bool process_alive(DWORD pid) {
    if (pid == GetCurrentProcessId()) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Refused access means there is such a process, only not ours to look at.
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

// One installation at a time: the lock folder holds the process id of the one at work.
static void take_lock() {
    if (!CreateDirectoryW(win_wide(LOCK).c_str(), nullptr)) {
        DWORD other = 0;
        if (FILE *f = plat_fopen(LOCK_PID, "rb")) {
            unsigned long pid = 0;
            if (std::fscanf(f, "%lu", &pid) == 1) other = static_cast<DWORD>(pid);
            std::fclose(f);
        }
        if (other && process_alive(other)) busy();
        remove_tree(LOCK); // left by a tool that died
        if (!CreateDirectoryW(win_wide(LOCK).c_str(), nullptr)) busy();
    }
    g_locked = true;
    SetConsoleCtrlHandler(on_stop, TRUE);
    write_text(LOCK_PID, std::to_string(GetCurrentProcessId()) + "\n");
}

static std::string installed_pack() {
    std::string line;
    FILE *f = plat_fopen(MARKER, "rb");
    if (!f) return line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    std::fclose(f);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

static std::string pack_fail() {
    std::string fail;
    plat_get_env("VLMR_SAMPLE_PACK_FAIL", &fail);
    return fail;
}

// As if the tool died while writing: half a line, no rename.
[[noreturn]] static void crash(int64_t got) {
    write_text(STATUS, "download " + std::to_string(got) + " 4980");
    log_line("crashing on purpose");
    TerminateProcess(GetCurrentProcess(), 9);
    std::abort();
}

// The download: three pieces (textures, textures, movies), about 1.4 GB in all.
static void download(const std::string &fail_as, double pace) {
    const int64_t pieces[] = {612368384, 498073600, 301989888};
    const int steps = 12;
    for (int part = 1; part <= 3; ++part) {
        int64_t total = pieces[part - 1];
        for (int i = 0; i <= steps; ++i) {
            int64_t got = i == steps ? total : total * i / steps + (i * 7919) % 4096;
            if (part == 2 && i == 5) {
                if (fail_as == "offline") fail("offline: no connection");
                if (fail_as == "silent") fail("");
                if (fail_as == "crash") crash(got);
                if (!fail_as.empty() && fail_as != "disk" && fail_as != "busy") fail(fail_as);
            }
            status("download " + std::to_string(got) + " " + std::to_string(total) + " " +
                   std::to_string(part) + " 3");
            nap(pace);
        }
        log_line("piece " + std::to_string(part) + "/3 downloaded: " + std::to_string(total) +
                 " bytes");
    }
}

// The installation: unpacking the pieces, counted in files.
static void install(const std::string &fail_as, double pace) {
    const int files = 240;
    for (int n = 0; n <= files; n += 20) {
        if (fail_as == "disk" && n == 140) fail("disk full");
        status("install " + std::to_string(n) + " " + std::to_string(files));
        nap(pace);
    }
    std::string part = std::string(MARKER) + ".new";
    if (!plat_make_dir("textures") || !plat_make_dir(MARKER_DIR) ||
        !write_text(part, std::string(PACK) + "\n") || !plat_rename(part.c_str(), MARKER))
        fail(std::string("can't write ") + MARKER);
    log_line("installed: " + std::to_string(files) + " files, marker " + MARKER);
}

int main() {
    std::vector<std::string> args = utf8_args();
    std::string fail_as = pack_fail();
    double pace = pace_from_env("VLMR_SAMPLE_PACK_PACE", 0.1);

    if (args.size() != 2 || args[1] != "--foreground") {
        std::fputs("usage: hd-pack.exe --foreground   (in the game folder)\n", stderr);
        std::string given;
        for (size_t i = 1; i < args.size(); ++i) given += (i > 1 ? " " : "") + args[i];
        log_line("started with the wrong arguments: " + given);
        fail("usage: hd-pack --foreground");
    }
    if (fail_as == "busy") busy();
    take_lock();

    if (FILE *f = plat_fopen(LOG, "wb")) std::fclose(f);
    std::string here;
    plat_get_cwd(&here);
    log_line("Velmora Ravere HD pack tool, pack 2, in " + here);

    std::string installed = installed_pack();
    if (installed == PACK) {
        status("uptodate");
        log_line(std::string(PACK) + " is installed and up to date");
        leave(0);
    }
    log_line("installed: " + (installed.empty() ? std::string("nothing") : installed) +
             "; installing " + PACK);
    download(fail_as, pace);
    install(fail_as, pace);
    status("done");
    leave(0);
}
