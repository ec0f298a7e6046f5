// How the Windows platform layer starts what outlives the launcher and what the launcher
// follows: batch scripts through the real command interpreter from folders players have, the
// game and the restart inside whatever job the launcher was started in, nothing a build starts
// outside the build's job; and the proxy settings a WinHTTP session opens with.
#include "platform.h"
#include "platform_http.h"
#include "test_util.h"
#include "win_test_util.h"

#include <windows.h>

#include <tlhelp32.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The proxy kind a session was opened with (platform_http_winhttp.cpp).
unsigned long win_http_session_access(const plat_http_session *session);

namespace {

// This program can stand in for a launcher or a build: the tests start it with
// VLMR_TEST_STAND_IN set, and it plays that part before any test runs, then exits.
//   launcher   starts test-child.exe ("sleep") with plat_spawn_detached, as the launcher
//              starts the game, then waits to be ended
//   updater    the same with plat_spawn_updater, as the game starts its apply.bat
//   build      tries to start test-child.exe outside its job, as a tool of a build might, and
//              prints "escaped" or "kept"
std::string self_path() {
    std::string self;
    plat_self_path(&self);
    return self;
}

int stand_in(const std::string &part) {
    std::string child = test_child_path();
    if (part == "launcher" || part == "updater") {
        const char *argv[] = {child.c_str(), "sleep", "600000", nullptr};
        int started = part == "launcher" ? plat_spawn_detached(argv, nullptr, nullptr)
                                         : plat_spawn_updater(argv, nullptr, nullptr);
        if (!started) return 2;
        std::printf("started\n");
        std::fflush(stdout);
        Sleep(600000);
        return 0;
    }
    if (part == "build") {
        std::u16string l16 = plat_utf8_to_utf16("\"" + child + "\" sleep 600000");
        std::wstring line(l16.begin(), l16.end());
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si,
                            &pi)) {
            std::printf("kept %lu\n", GetLastError());
            return 0;
        }
        TerminateProcess(pi.hProcess, 9);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        std::printf("escaped\n");
        return 0;
    }
    return 100;
}

[[maybe_unused]] const int g_stand_in = [] {
    std::string part;
    if (plat_get_env("VLMR_TEST_STAND_IN", &part) && !part.empty()) ExitProcess(stand_in(part));
    return 0;
}();

// Whether `ready` comes true within two minutes, far more than anything here needs: only a
// hang reaches the limit.
template <class Ready> bool comes(Ready ready) {
    ULONGLONG until = GetTickCount64() + 120000;
    while (!ready()) {
        if (GetTickCount64() > until) return false;
        Sleep(10);
    }
    return true;
}

// Closes a handle when it goes.
struct owned_handle {
    HANDLE h = nullptr;
    ~owned_handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The first line `p` prints, or "" when it ends without one.
std::string first_line(plat_process *p) {
    std::string out;
    for (;;) {
        long waiting = plat_proc_await(p, 100);
        if (waiting < 0) return out;
        char buf[256];
        long n = waiting > 0 ? plat_proc_read(p, buf, sizeof buf) : 0;
        out.append(buf, static_cast<size_t>(n > 0 ? n : 0));
        size_t end = out.find_first_of("\r\n");
        if (end != std::string::npos) return out.substr(0, end);
        if (waiting == 0 && plat_proc_ended(p) && plat_proc_waiting(p) <= 0) return out;
    }
}

// The process that `parent` started from test-child.exe, once there is one; 0 if none came.
DWORD child_of(DWORD parent) {
    DWORD found = 0;
    comes([&] {
        owned_handle snap{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
        PROCESSENTRY32W e = {};
        e.dwSize = sizeof e;
        for (BOOL more = Process32FirstW(snap.h, &e); more; more = Process32NextW(snap.h, &e))
            if (e.th32ParentProcessID == parent &&
                CompareStringOrdinal(e.szExeFile, -1, L"" VLMR_TEST_CHILD, -1, TRUE) == CSTR_EQUAL)
                found = e.th32ProcessID;
        return found != 0;
    });
    return found;
}

// Whether the program that the stand-in `part`, started by a game client inside the client's
// job, starts in turn is inside that job too: 1 inside, 0 outside, -1 it wasn't started.
int started_inside_client_job(const char *part, bool breakaway_ok) {
    owned_handle client{CreateJobObjectW(nullptr, nullptr)};
    EXPECT_NE(client.h, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (breakaway_ok ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0);
    EXPECT_TRUE(SetInformationJobObject(client.h, JobObjectExtendedLimitInformation, &limits,
                                        sizeof limits));
    ScopedEnv stand_in("VLMR_TEST_STAND_IN", part);
    std::u16string l16 = plat_utf8_to_utf16("\"" + self_path() + "\"");
    std::wstring line(l16.begin(), l16.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_BREAKAWAY_FROM_JOB, nullptr,
                        nullptr, &si, &pi)) {
        ADD_FAILURE() << "the stand-in didn't start: " << GetLastError();
        return -1;
    }
    owned_handle launcher{pi.hProcess}, thread{pi.hThread};
    EXPECT_TRUE(AssignProcessToJobObject(client.h, launcher.h));
    ResumeThread(thread.h);
    DWORD game = child_of(pi.dwProcessId);
    if (!game) return -1;
    owned_handle started{
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, game)};
    EXPECT_NE(started.h, nullptr) << GetLastError();
    if (!started.h) return -1;
    // Ended in every case: the job would take it along only if it is inside.
    struct ender {
        HANDLE process;
        ~ender() { TerminateProcess(process, 9); }
    } end_it{started.h};
    BOOL inside = FALSE;
    EXPECT_TRUE(IsProcessInJob(started.h, client.h, &inside)) << GetLastError();
    return inside ? 1 : 0;
}

} // namespace

// A game client that tracks its games in a job, and lets them break away if they ask: the
// game the launcher starts (and the launcher it restarts) must stay in it, so that the
// client's play time, overlay and Stop button follow the game after the launcher is gone.
TEST(WinStart, DetachedProgramsStayInTheJobTheLauncherWasStartedIn) {
    EXPECT_EQ(started_inside_client_job("launcher", true), 1)
        << "the detached program left the job the launcher was started in (or didn't start)";
}

// The game's updater outlives the game, whose client ends its job when the game exits: it
// leaves the job where the job lets it, and starts inside where the job refuses.
TEST(WinStart, TheGamesUpdaterLeavesTheGamesJobWhereItMay) {
    EXPECT_EQ(started_inside_client_job("updater", true), 0)
        << "the updater stayed in a job that lets programs break away (or didn't start)";
    EXPECT_EQ(started_inside_client_job("updater", false), 1)
        << "the updater didn't start in a job that refuses break-away";
}

// The build's job ends everything in it when the launcher goes: a tool that asks to break
// away is refused.
TEST(WinStart, NothingABuildStartsLeavesTheBuildsJob) {
    std::string self = self_path();
    const char *argv[] = {self.c_str(), nullptr};
    const char *env[] = {"VLMR_TEST_STAND_IN=build", nullptr};
    plat_process *build = plat_proc_start(argv, env, nullptr);
    ASSERT_NE(build, nullptr);
    std::string said = first_line(build);
    plat_proc_wait(build);
    plat_proc_free(build);
    EXPECT_EQ(said, "kept " + std::to_string(ERROR_ACCESS_DENIED));
}

// UTF-8 paths through the platform layer: a narrow path of the C++ library would be read in
// the ANSI code page.
static void put_file(const std::string &path, const std::string &bytes) {
    FILE *f = plat_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

static std::string get_file(const std::string &path) {
    std::string bytes;
    FILE *f = plat_fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// A batch script with its two arguments, run by the command interpreter as the launcher runs
// its scripts (followed, and detached with its output in a file), from folders as players
// have them. Wine's cmd.exe expands "%" and "!" a second time, so such folders are left to the
// model of cmd.exe in the portable tests.
TEST(WinStart, BatchScriptsRunFromFoldersPlayersHave) {
    std::string deep;
    while (deep.size() < 160) deep += "velmora-ravere-stable ";
    deep += "(1)";
    const std::string folders[] = {
        "plain",          "two words", "velmora-ravere-stable (1)",
        "Tom & Ana",      "up^down",   "ana@example.org x",
        "Zoë ヴェルモラ", deep,
    };
    TempDir dir;
    std::string cmd = plat_conv().shell;
    for (const std::string &name : folders) {
        SCOPED_TRACE(name);
        std::string folder = dir.file(name);
        ASSERT_EQ(plat_make_dir(folder.c_str()), 1);
        std::string script = folder + "\\apply.bat";
        put_file(script, "@echo off\r\necho ran %~1 %~2\r\n");
        const char *argv[] = {cmd.c_str(), "/c", script.c_str(), "4242", "v3.3", nullptr};
        plat_process *p = plat_proc_start(argv, nullptr, folder.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(first_line(p), "ran 4242 v3.3") << plat_win_child_line(argv);
        EXPECT_EQ(plat_proc_wait(p), 0);
        plat_proc_free(p);
        std::string log = folder + "\\apply.log";
        ASSERT_EQ(plat_spawn_detached(argv, folder.c_str(), log.c_str()), 1);
        EXPECT_TRUE(comes([&] { return get_file(log).find('\n') != std::string::npos; }))
            << "no line from the detached script within two minutes";
        EXPECT_EQ(get_file(log), "ran 4242 v3.3\r\n");
    }
}

// The player's proxy and automatic configuration where Windows has them (8.1 and later),
// the machine-wide WinHTTP setting where it refuses that kind.
TEST(WinStart, SessionsOpenWithThePlayersProxySettings) {
    constexpr DWORD AUTOMATIC_PROXY = 4; // WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
    HINTERNET probe = WinHttpOpen(L"vlmr-test", AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
    DWORD refused = probe ? 0 : GetLastError();
    if (probe) WinHttpCloseHandle(probe);
    plat_http_session *session = nullptr;
    ASSERT_EQ(plat_http_open("vlmr-test", &session), 1) << plat_http_last_error();
    unsigned long access = win_http_session_access(session);
    plat_http_close_session(session);
    if (!refused)
        EXPECT_EQ(access, AUTOMATIC_PROXY);
    else if (refused == ERROR_INVALID_PARAMETER)
        EXPECT_EQ(access, static_cast<unsigned long>(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY));
    else
        ADD_FAILURE() << "WinHttpOpen failed with " << refused;
}
