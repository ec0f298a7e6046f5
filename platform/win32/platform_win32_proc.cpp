// Child processes on Windows: started suspended, put into one kill-on-close job, then resumed,
// so that everything a child starts ends with the launcher too.
#include "platform.h"
#include "win32_text.h"

#include <windows.h>

#include <new>

struct plat_process {
    HANDLE process;
    HANDLE pipe; // the reading end
    int ended;
    int exit_code;
};

// Created by the first start and kept for the life of the launcher: when the process ends the
// system closes it, and every process still inside ends. Only the worker thread starts
// children, so only it touches the handle.
static HANDLE g_job = nullptr;

static HANDLE job() {
    if (g_job) return g_job;
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // Kill on close alone: nothing a build starts may leave the job, asked or silently. The
    // programs meant to outlive the launcher are never in it (plat_spawn_detached).
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(j);
        return nullptr;
    }
    g_job = j;
    return g_job;
}

static std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    wchar_t *block = GetEnvironmentStringsW();
    if (!block) return env;
    for (const wchar_t *e = block; *e; e += wcslen(e) + 1) env.push_back(win_utf8(e));
    FreeEnvironmentStringsW(block);
    return env;
}

// Closes a handle when it goes out of scope, unless released.
struct handle_owner {
    HANDLE h = nullptr;
    ~handle_owner() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
    HANDLE release() {
        HANDLE r = h;
        h = nullptr;
        return r;
    }
};

plat_process *plat_proc_start(const char *const *argv, const char *const *extra_env,
                              const char *folder) {
    if (!argv || !argv[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring line = win_wide(plat_win_child_line(argv));
    std::u16string env = plat_win_env_block(extra_env, current_environment());
    std::wstring dir = folder ? win_wide(folder) : std::wstring();

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    handle_owner read_end, write_end;
    if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) return nullptr;
    if (!SetHandleInformation(read_end.h, HANDLE_FLAG_INHERIT, 0)) return nullptr;

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = write_end.h;
    si.hStdError = write_end.h;
    PROCESS_INFORMATION pi = {};
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, env.data(),
                        folder ? dir.c_str() : nullptr, &si, &pi))
        return nullptr;
    handle_owner process{pi.hProcess}, thread{pi.hThread};
    // A failed assignment leaves the child outside the job; it still runs and is watched.
    if (HANDLE j = job()) AssignProcessToJobObject(j, pi.hProcess);
    ResumeThread(pi.hThread);
    write_end.reset(); // the pipe breaks once the child and its own children are gone

    auto *p = new (std::nothrow) plat_process{process.h, read_end.h, 0, -1};
    if (!p) return nullptr; // the child runs on, unwatched, inside the job
    process.release();
    read_end.release();
    return p;
}

long plat_proc_waiting(plat_process *p) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(p->pipe, nullptr, 0, nullptr, &waiting, nullptr)) return -1;
    return static_cast<long>(waiting > 0x7fffffff ? 0x7fffffff : waiting);
}

// An anonymous pipe can't be waited on, so it is asked after pauses that grow from 1 ms to
// 8 ms: a line that comes soon is seen soon, and a quiet child costs few wake-ups.
long plat_proc_await(plat_process *p, int ms) {
    ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms < 0 ? 0 : ms);
    DWORD pause = 1;
    for (;;) {
        long waiting = plat_proc_waiting(p);
        ULONGLONG now = GetTickCount64();
        if (waiting != 0 || now >= until) return waiting;
        Sleep(static_cast<DWORD>(until - now < pause ? until - now : pause));
        if (pause < 8) pause *= 2;
    }
}

long plat_proc_read(plat_process *p, char *buf, long size) {
    DWORD got = 0;
    if (size <= 0 || !ReadFile(p->pipe, buf, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<long>(got);
}

static void note_exit(plat_process *p) {
    DWORD code = 0;
    p->ended = 1;
    p->exit_code = GetExitCodeProcess(p->process, &code) ? static_cast<int>(code) : -1;
}

int plat_proc_ended(plat_process *p) {
    if (!p->ended && WaitForSingleObject(p->process, 0) == WAIT_OBJECT_0) note_exit(p);
    return p->ended;
}

int plat_proc_wait(plat_process *p) {
    if (p->ended) return p->exit_code;
    if (WaitForSingleObject(p->process, INFINITE) != WAIT_OBJECT_0) return -1;
    note_exit(p);
    return p->exit_code;
}

void plat_proc_free(plat_process *p) {
    if (!p) return;
    CloseHandle(p->pipe);
    CloseHandle(p->process);
    delete p;
}

// `updater`: leaves the caller's job where it may, in a process group with its console's.
static int spawn(const char *const *argv, const char *folder, const char *output, bool updater) {
    if (!argv || !argv[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring line = win_wide(plat_win_child_line(argv));
    std::wstring dir = folder ? win_wide(folder) : std::wstring();
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    handle_owner log;
    // Started by the launcher itself, never by a child: outside the launcher's job, and, but
    // for the updater, in whatever job the launcher was started in (a game client's, which
    // follows its game). A group of its own: Ctrl+C in a console the launcher was started
    // from ends the launcher, not what it started to outlive it. The updater's console is its
    // own, and a new group would ignore Ctrl+C there.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | (updater ? 0 : CREATE_NEW_PROCESS_GROUP);
    if (output) {
        // A script with its output in a file runs hidden; the game gets its own window.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        log.h = CreateFileW(win_wide(output).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log.h == INVALID_HANDLE_VALUE) return 0;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = nullptr;
        si.hStdOutput = log.h;
        si.hStdError = log.h;
        flags |= CREATE_NO_WINDOW;
    } else {
        // A script shows its progress, its failure and its pause in a console of its own, even
        // where the launcher borrowed the console it was started from; a windowed program
        // ignores this.
        flags |= CREATE_NEW_CONSOLE;
    }
    PROCESS_INFORMATION pi = {};
    auto start = [&](DWORD f) {
        return CreateProcessW(nullptr, line.data(), nullptr, nullptr, output ? TRUE : FALSE, f,
                              nullptr, folder ? dir.c_str() : nullptr, &si, &pi) != 0;
    };
    // A job that refuses break-away refuses the start with "access denied".
    bool started = updater && start(flags | CREATE_BREAKAWAY_FROM_JOB);
    if (!started && (!updater || GetLastError() == ERROR_ACCESS_DENIED)) started = start(flags);
    if (!started) return 0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 1;
}

int plat_spawn_detached(const char *const *argv, const char *folder, const char *output) {
    return spawn(argv, folder, output, false);
}

int plat_spawn_updater(const char *const *argv, const char *folder, const char *output) {
    return spawn(argv, folder, output, true);
}
