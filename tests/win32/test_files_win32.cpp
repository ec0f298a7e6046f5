// Files on Windows as other programs hold them: a reader never stops a writer's rename, and a
// lock held for a moment (a virus scanner, a sync client) is waited out.
#include "platform.h"
#include "test_util.h"
#include "win32/win32_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Holds `path` open with no sharing at all, from another thread, for `ms` milliseconds or, given
// INFINITE, until release().
struct exclusive_hold {
    std::thread thread;
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    exclusive_hold(const std::string &path, DWORD ms) {
        thread = std::thread([this, path, ms] {
            HANDLE h = CreateFileW(win_wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            SetEvent(opened);
            WaitForSingleObject(done, ms);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        });
        WaitForSingleObject(opened, INFINITE);
    }
    void release() { SetEvent(done); }
    ~exclusive_hold() {
        release();
        thread.join();
        CloseHandle(opened);
        CloseHandle(done);
    }
};

} // namespace

// Replacing a file that is open needs the reader to have shared deletion: Windows 10 then
// renames over it at once, older systems (and Wine) once the reader has closed it.
TEST(FilesWin32, AReaderSharesDeletion) {
    TempDir dir;
    std::string settings = dir.file("settings.ini");
    write_file(settings, "volume = 1\n");
    for (const char *mode : {"rb", "r"}) {
        FILE *reader = plat_fopen(settings.c_str(), mode);
        ASSERT_NE(reader, nullptr) << mode;
        HANDLE other = CreateFileW(win_wide(settings).c_str(), DELETE | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE) << mode << ": error " << GetLastError();
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        char line[32] = {};
        EXPECT_NE(std::fgets(line, sizeof line, reader), nullptr) << mode;
        EXPECT_STREQ(line, "volume = 1\n") << mode;
        std::fclose(reader);
    }
    FILE *reader = plat_fopen(settings.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(plat_delete(settings.c_str()), 1) << "error " << plat_last_error();
    std::fclose(reader);
    EXPECT_FALSE(plat_exists(settings.c_str()));
    EXPECT_EQ(plat_fopen(dir.file("missing").c_str(), "rb"), nullptr);
}

TEST(FilesWin32, ABriefLockIsWaitedOut) {
    TempDir dir;
    std::string target = dir.file("hd-pack-status.txt"), from = dir.file("new.txt");
    write_file(target, "old");
    write_file(from, "new");
    {
        exclusive_hold held(target, 100);
        EXPECT_EQ(plat_rename(from.c_str(), target.c_str()), 1) << "error " << plat_last_error();
    }
    EXPECT_EQ(read_file(target), "new");
    {
        exclusive_hold held(target, 100);
        EXPECT_EQ(plat_delete(target.c_str()), 1) << "error " << plat_last_error();
    }
    EXPECT_FALSE(plat_exists(target.c_str()));
}

TEST(FilesWin32, ALockThatStaysIsAFailure) {
    TempDir dir;
    std::string target = dir.file("locked.txt"), from = dir.file("new.txt");
    write_file(target, "old");
    write_file(from, "new");
    exclusive_hold held(target, INFINITE);
    EXPECT_EQ(plat_rename(from.c_str(), target.c_str()), 0);
    held.release();
    unsigned long e = plat_last_error();
    EXPECT_TRUE(e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) << "error " << e;
    EXPECT_EQ(read_file(from), "new") << "nothing lost";
}
