// Helpers of the Windows tests: the child program beside the tests, processes started
// outside this program's job (so that a test can end them as a player would), and waiting
// for a process to go.
#pragma once

#include "platform.h"
#include "test_util.h"

#include <windows.h>

#include <string>

// test-child.exe, beside this program.
inline std::string test_child_path() {
    std::string self;
    plat_self_path(&self);
    return self.substr(0, self.find_last_of('\\') + 1) + VLMR_TEST_CHILD;
}

// Starts `command_line` hidden, outside the job of this program's children; its process
// handle, or null.
inline HANDLE start_outside_job(const std::string &command_line) {
    std::u16string l16 = plat_utf8_to_utf16(command_line);
    std::wstring line(l16.begin(), l16.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// The process number written into `path` by a child (test-child's "tree"), once it is there;
// 0 when it never came.
inline DWORD wait_for_pid_file(const std::string &path) {
    std::string text;
    if (!wait_until([&] { return !(text = read_file(path)).empty(); })) return 0;
    return static_cast<DWORD>(std::stoul(text));
}

// HANG_LIMIT in the milliseconds the wait functions take.
constexpr DWORD HANG_LIMIT_MS = static_cast<DWORD>(HANG_LIMIT.count() * 1000);

inline bool process_gone_within(DWORD pid, DWORD ms) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true; // already gone
    DWORD r = WaitForSingleObject(h, ms);
    CloseHandle(h);
    return r == WAIT_OBJECT_0;
}

// Ends a process the way a crash or the task manager would, and waits for it.
inline void kill_process(HANDLE process) {
    TerminateProcess(process, 9);
    WaitForSingleObject(process, HANG_LIMIT_MS);
    CloseHandle(process);
}
