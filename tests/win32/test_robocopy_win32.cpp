// The robocopy.exe that the Windows tests put in Wine's system folder (Wine's own copies
// nothing), held to robocopy's documented rules that the update scripts rely on: what /XD,
// /XF and file names leave out or take, what is copied again, the bits of the exit code,
// and a held file given up on after /R:n.
#include "child_output.h"
#include "platform.h"
#include "test_util.h"
#include "win_test_util.h"
#include "work/proc.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct copy_run {
    int code = -1;
    std::string out;
};

// Public: the cases' set-ups reach in through a pointer.
class WinRobocopy : public ::testing::Test {
  public:
    TempDir dir;
    // Blanks, as in players' folders: the paths go through command lines quoted.
    std::string src = dir.utf8() + "\\the source", dst = dir.utf8() + "\\the copy";

    void SetUp() override {
        std::string standins;
        ASSERT_EQ(plat_get_env("VLMR_TEST_WIN_STANDINS", &standins), 1)
            << "run through tools/test-windows.sh, which names the stand-ins' folder";
        exe_ = standins + "\\robocopy.exe";
        for (const char *rel : {"a.txt", "game\\g.txt", "sub\\game\\n.txt", "sub\\x.log"})
            put(src + "\\" + rel, std::string("bytes of ") + rel);
        fs::create_directories(fs::path(src) / "empty");
    }

    static void put(const std::string &path, const std::string &bytes) {
        fs::create_directories(fs::path(path).parent_path());
        write_file(path, bytes);
    }
    bool in_dst(const std::string &rel) const { return fs::exists(fs::path(dst + "\\" + rel)); }

    // robocopy SRC DST ARGS..., from the temporary folder.
    copy_run robocopy(const std::vector<std::string> &args) {
        std::vector<const char *> argv = {exe_.c_str(), src.c_str(), dst.c_str()};
        for (const auto &a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        copy_run r;
        proc *p = proc_start(argv.data(), nullptr, dir.utf8().c_str());
        if (!p) return r;
        bool ended =
            child_read_to_end(p, [&](const char *line) { r.out += line + std::string("\n"); });
        if (ended)
            r.code = proc_exit_code(p);
        else
            ADD_FAILURE() << waited_for("robocopy's end");
        proc_free(p);
        return r;
    }

  private:
    std::string exe_;
};

uint64_t write_time(const std::string &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(fs::path(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

} // namespace

// What a run copies: a bare name leaves out every folder or file of that name, a path only
// that one; file names (wildcards too) choose the files; without /E only the top folder's.
TEST_F(WinRobocopy, WhatIsLeftOut) {
    struct {
        const char *name;
        std::vector<std::string> args, copied, left;
    } cases[] = {
        {"everything",
         {"/E"},
         {"a.txt", "game\\g.txt", "sub\\game\\n.txt", "sub\\x.log", "empty"},
         {}},
        {"top folder only", {}, {"a.txt"}, {"game", "sub", "empty"}},
        {"a bare folder name at every depth",
         {"/E", "/XD", "game"},
         {"a.txt", "sub\\x.log"},
         {"game", "sub\\game"}},
        {"a folder's path only there",
         {"/E", "/XD", src + "\\game"},
         {"sub\\game\\n.txt"},
         {"game"}},
        {"a folder name with a wildcard",
         {"/E", "/XD", "GA*"},
         {"sub\\x.log"},
         {"game", "sub\\game"}},
        {"a bare file name at every depth",
         {"/E", "/XF", "n.txt", "a.txt"},
         {"game\\g.txt", "sub\\game"},
         {"sub\\game\\n.txt", "a.txt"}},
        {"a file's path only there",
         {"/E", "/XF", src + "\\sub\\x.log"},
         {"a.txt"},
         {"sub\\x.log"}},
        {"file names chosen", {"/E", "*.log"}, {"sub\\x.log"}, {"a.txt", "game\\g.txt"}},
        {"a list runs on past other switches",
         {"/E", "/XD", "game", "/R:0", "sub"},
         {"a.txt"},
         {"game", "sub"}},
        {"paths after /XD and /XF",
         {"/E", "/XD", src + "\\sub\\game", "/XF", src + "\\a.txt"},
         {"game\\g.txt", "sub\\x.log"},
         {"sub\\game", "a.txt"}},
    };
    for (const auto &c : cases) {
        fs::remove_all(fs::path(dst));
        copy_run r = robocopy(c.args);
        EXPECT_EQ(r.code, 1) << c.name << "\n" << r.out;
        for (const auto &rel : c.copied) EXPECT_TRUE(in_dst(rel)) << c.name << ": " << rel;
        for (const auto &rel : c.left) EXPECT_FALSE(in_dst(rel)) << c.name << ": " << rel;
    }
}

// The exit code's bits, which the scripts read as "8 or more is a failure".
TEST_F(WinRobocopy, ExitCodes) {
    struct {
        const char *name;
        std::function<void(WinRobocopy *)> before;
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {"copied", nullptr, {"/E"}, 1},
        {"nothing new: files of the same size and time are skipped",
         [](WinRobocopy *t) { t->robocopy({"/E"}); },
         {"/E"},
         0},
        {"an extra file in the destination",
         [](WinRobocopy *t) { put(t->dst + "\\only.txt", "x"); },
         {"/E"},
         3},
        {"a folder where the source has a file",
         [](WinRobocopy *t) { fs::create_directories(fs::path(t->dst + "\\a.txt\\inside")); },
         {"/E"},
         5},
        {"a switch it doesn't know", nullptr, {"/E", "/BOGUS"}, 16},
        {"no source folder",
         [](WinRobocopy *t) { fs::remove_all(fs::path(t->src)); },
         {"/E", "/R:0"},
         16},
    };
    for (const auto &c : cases) {
        fs::remove_all(fs::path(dst));
        if (c.before) c.before(this);
        copy_run r = robocopy(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out;
        if (c.code == 5) {
            EXPECT_TRUE(in_dst("a.txt\\inside")) << "a mismatch is left as it is";
        }
    }
}

TEST_F(WinRobocopy, CopiesKeepTheirTimes) {
    ASSERT_EQ(robocopy({"/E"}).code, 1);
    for (const char *rel : {"a.txt", "sub\\game\\n.txt"})
        EXPECT_EQ(write_time(dst + "\\" + rel), write_time(src + "\\" + rel)) << rel;
}

// A file another program holds without sharing is tried again /R times, /W seconds apart,
// then reported; the rest is copied, and the exit code says both.
TEST_F(WinRobocopy, HeldFileIsRetriedThenReported) {
    std::string child = test_child_path(), held = src + "\\sub\\x.log",
                let_go = dir.utf8() + "\\go";
    const char *argv[] = {child.c_str(), "lock", held.c_str(), "none", let_go.c_str(), nullptr};
    proc *holder = proc_start(argv, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    char line[256];
    int got = 0;
    ASSERT_TRUE(wait_until([&] { return (got = proc_read_line(holder, line, sizeof line)) != 0; }))
        << waited_for("the holder's first line");
    ASSERT_EQ(got, 1);
    ASSERT_STREQ(line, "locked");
    copy_run r = robocopy({"/E", "/R:2", "/W:0"});
    EXPECT_EQ(r.code, 9) << r.out;
    EXPECT_TRUE(in_dst("a.txt"));
    EXPECT_NE(r.out.find("ERROR 32 (0x00000020) Copying File " + held), std::string::npos) << r.out;
    size_t retries = 0;
    for (size_t at = 0; (at = r.out.find("Retrying...", at)) != std::string::npos; ++at) ++retries;
    EXPECT_EQ(retries, 2u) << r.out;
    EXPECT_NE(r.out.find("ERROR: RETRY LIMIT EXCEEDED."), std::string::npos) << r.out;
    write_file(let_go, "");
    EXPECT_TRUE(wait_until([&] { return proc_read_line(holder, line, sizeof line) == -1; }))
        << waited_for("the holder's end");
    proc_free(holder);
    r = robocopy({"/E", "/R:2", "/W:0"});
    EXPECT_EQ(r.code, 1) << "only the file held before is copied now\n" << r.out;
    EXPECT_EQ(read_file(dst + "\\sub\\x.log"), "bytes of sub\\x.log");
}
