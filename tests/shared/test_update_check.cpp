// The version check: parsing version.h, the test source, GitHub through the local HTTPS
// server, the background check and the project folder.
#include "platform.h"
#include "test_server.h"
#include "test_util.h"
#include "update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

// From update_check.cpp: the folder search behind update_project_dir.
int update_find_project_dir(const std::string &self_path, std::string *dir);

namespace {

// Puts the value on the third line, so a line feed stands before #define. The table in
// ParseVersion depends on that: the same definition on the first line of a text is refused. The
// value goes in unescaped and unchecked, which lets a caller build bad versions too.
std::string version_file(const std::string &value) {
    return "// The version of this copy.\n#pragma once\n#define VLMR_VERSION \"" + value + "\"\n";
}

// Writes FOLDER/BRANCH/runtime/version.h, the layout of both the test source and GitHub.
void put_version(const std::filesystem::path &folder, const char *branch, const std::string &text) {
    auto dir = folder / branch / "runtime";
    // Creates the whole chain of folders and accepts those that exist, so one folder can hold both
    // branches.
    std::filesystem::create_directories(dir);
    write_file((dir / "version.h").string(), text);
}

} // namespace

TEST(ParseVersion, Table) {
    // 40 characters in all: the v and 39 sevens. Only the first 31 are expected back.
    std::string forty = "v" + std::string(39, '7');
    // Rows with ok 0 leave out empty, because the text that a refused parse leaves behind is not
    // compared. The cut comes before the character check: in the row with 33 letters the blank is
    // the 35th character, past the 31 that are kept, so the version still counts. "first
    // occurrence counts" has a good version second, which must not rescue the bad first one.
    struct {
        const char *what;
        std::string text;
        int ok;
        std::string out; // checked when ok
    } cases[] = {
        {"plain", version_file("v3.2"), 1, "v3.2"},
        {"nightly", version_file("v3.2-nightly7"), 1, "v3.2-nightly7"},
        {"all allowed characters", version_file("vAz09-._"), 1, "vAz09-._"},
        {"two characters", version_file("v3"), 1, "v3"},
        {"CRLF lines", "// x\r\n#define VLMR_VERSION \"v3.2\"\r\n", 1, "v3.2"},
        {"text ends inside the value", "x\n#define VLMR_VERSION \"v3.2", 1, "v3.2"},
        {"40 characters cut to 31", version_file(forty), 1, forty.substr(0, 31)},
        {"a blank after the cut does not count", version_file("v" + std::string(33, 'a') + " b"), 1,
         "v" + std::string(30, 'a')},
        {"first line of the file", "#define VLMR_VERSION \"v3.2\"\n", 0, ""},
        {"capital V", version_file("V3.2"), 0, ""},
        {"a blank", version_file("v3 2"), 0, ""},
        {"a slash", version_file("v3/2"), 0, ""},
        {"one character", version_file("v"), 0, ""},
        {"empty", version_file(""), 0, ""},
        {"no v", version_file("3.2"), 0, ""},
        {"line feed before the quote", "x\n#define VLMR_VERSION \"v3.2\n", 0, ""},
        {"two blanks", "x\n#define VLMR_VERSION  \"v3.2\"\n", 0, ""},
        {"no quote", "x\n#define VLMR_VERSION v3.2\n", 0, ""},
        {"other macro", "x\n#define VLMR_VERSIONS \"v3.2\"\n", 0, ""},
        {"first occurrence counts", version_file("v3 2") + version_file("v3.3"), 0, ""},
        {"empty file", "", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char out[VERSION_TEXT_SIZE];
        // Filled with x and no terminator, so the terminator looked for below can only come from
        // parse_version.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(parse_version(c.text.c_str(), out), c.ok);
        // Holds for refused texts as well. It has to be an ASSERT and come first: std::string(out)
        // below would read past the array if no terminator were there.
        ASSERT_NE(std::memchr(out, '\0', sizeof out), nullptr);
        if (c.ok) {
            EXPECT_EQ(std::string(out), c.out);
        }
    }
    // A null text counts as no version and must not be read.
    char out[VERSION_TEXT_SIZE] = "v9";
    EXPECT_EQ(parse_version(nullptr, out), 0);
}

TEST(ReadVersion, FromTheTestSource) {
    TempDir source;
    ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
    // Both long texts hold the same good version and differ only in where it stands. Here 70,002
    // bytes of filler come first, so the definition lies beyond the 65,535 bytes that are looked
    // at. In the next one it starts at byte 65,044 and is 27 bytes long, so it just fits.
    std::string far = "x\n" + std::string(70000, '/') + version_file("v4.0");
    std::string near = "x\n" + std::string(65000, '/') + version_file("v4.0");
    struct {
        const char *what;
        // Used only as a yes or no: put_version picks the file name itself.
        const char *file; // null: missing
        std::string text;
        const char *out;
        const char *error;
    } cases[] = {
        {"valid", "version.h", version_file("v3.2"), "v3.2", ""},
        {"missing", nullptr, "", "", "can't reach GitHub (test source)"},
        {"no version line", "version.h", "nothing\n", "", "the stable version couldn't be read"},
        {"capital V", "version.h", version_file("V3.2"), "", "the stable version couldn't be read"},
        {"line within the first 65,535 bytes", "version.h", near, "v4.0", ""},
        {"line beyond the first 65,535 bytes", "version.h", far, "",
         "the stable version couldn't be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one source folder, so the file of the case before has to go. Otherwise
        // "missing" would still find v3.2.
        std::filesystem::remove_all(source.path() / "stable");
        if (c.file) put_version(source.path(), "stable", c.text);
        // Starts with an old value to show that a failure empties the output instead of leaving a
        // stale version in it.
        char out[VERSION_TEXT_SIZE] = "old";
        char error[160] = "";
        read_version("stable", out, error);
        EXPECT_STREQ(out, c.out);
        EXPECT_STREQ(error, c.error);
    }
}

TEST(UpdateCheckNow, WithTheTestSource) {
    // Stable is read first, and main only if that worked. The rows with a bad stable therefore
    // offer a good main, v3.3, and still expect an empty main_version. When only main fails, the
    // stable version already read stays in the result, although ok is 0.
    struct {
        const char *what;
        std::string stable, main; // "": the file is missing
        int ok;
        const char *stable_out, *main_out, *error;
    } cases[] = {
        {"both", version_file("v3.2"), version_file("v3.3-nightly2"), 1, "v3.2", "v3.3-nightly2",
         ""},
        {"main missing", version_file("v3.2"), "", 0, "v3.2", "",
         "can't reach GitHub (test source)"},
        {"stable missing, main not tried", "", version_file("v3.3"), 0, "", "",
         "can't reach GitHub (test source)"},
        {"stable unreadable, main not tried", "x\n", version_file("v3.3"), 0, "", "",
         "the stable version couldn't be read"},
        {"main unreadable", version_file("v3.2"), "x\n", 0, "v3.2", "",
         "the main version couldn't be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source;
        ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
        if (!c.stable.empty()) put_version(source.path(), "stable", c.stable);
        if (!c.main.empty()) put_version(source.path(), "main", c.main);
        update_check_result r;
        // Garbage in each field, so an expected empty string has to be written by update_check_now
        // and can't be left over from a zeroed struct.
        std::memset(&r, 'x', sizeof r);
        EXPECT_EQ(update_check_now(&r), c.ok);
        // The return value and the ok field must tell the same story, since a caller may look at
        // either.
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_STREQ(r.stable_version, c.stable_out);
        EXPECT_STREQ(r.main_version, c.main_out);
        EXPECT_STREQ(r.error, c.error);
    }
}

TEST(UpdateCheckNow, FromGitHubOverHttps) {
    server_route server;
    ASSERT_EQ(server.problem, "");
    // Set but empty: no test source, so the raw-file host (here the local server) is asked.
    ScopedEnv no_source("VLMR_UPDATE_SOURCE", "");
    // The server's files mirror the raw-file host: REPO/BRANCH/runtime/version.h. put_version adds
    // the part after the repository.
    auto repo = std::filesystem::path(test_server_root()) / UPDATE_REPO;
    std::string big = "x\n" + version_file("v5.0");
    // Line feeds fill the text up to 65,536 bytes, the largest download that is accepted. One byte
    // more fails the whole check, even though the version stands near the start. The test source
    // differs here: ReadVersion has a longer file that is merely read in part.
    std::string exactly_cap = big + std::string(65536 - big.size(), '\n');
    struct {
        const char *what;
        std::string stable, main; // "": missing
        int ok;
        const char *stable_out, *main_out, *error;
    } cases[] = {
        {"both", version_file("v3.2"), version_file("v3.3"), 1, "v3.2", "v3.3", ""},
        {"main missing", version_file("v3.2"), "", 0, "v3.2", "",
         "not found on GitHub (is the repository public?)"},
        {"stable unreadable", "x\n", version_file("v3.3"), 0, "", "",
         "the stable version on GitHub couldn't be read"},
        {"main unreadable", version_file("v3.2"), version_file("v"), 0, "v3.2", "",
         "the main version on GitHub couldn't be read"},
        {"file of exactly the cap", exactly_cap, version_file("v3.3"), 1, "v5.0", "v3.3", ""},
        {"file above the cap", exactly_cap + "\n", version_file("v3.3"), 0, "", "",
         "the download is too big"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The server's folder outlives a single case, so files of the case before would be served
        // again where a row wants them missing.
        std::filesystem::remove_all(repo);
        if (!c.stable.empty()) put_version(repo, "stable", c.stable);
        if (!c.main.empty()) put_version(repo, "main", c.main);
        update_check_result r;
        EXPECT_EQ(update_check_now(&r), c.ok);
        EXPECT_STREQ(r.stable_version, c.stable_out);
        EXPECT_STREQ(r.main_version, c.main_out);
        EXPECT_STREQ(r.error, c.error);
    }
    // The folder belongs to the server and not to this test, so it is emptied for whichever test
    // comes next.
    std::filesystem::remove_all(repo);
}

// The background check runs once per process, so this one test holds all of it.
TEST(UpdateCheckAsync, RunsOnceAndHandsOverOnce) {
    // Static, so it survives a repeated run in the same process. There the first poll and the wait
    // for a result could not come out as they do the first time.
    static bool ran = false;
    if (ran) GTEST_SKIP() << "the background check already ran in this process (a repeated run)";
    ran = true;
    TempDir source;
    ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
    // Both files must be in place before the start, since the check may read them at once from its
    // own thread.
    put_version(source.path(), "stable", version_file("v3.2"));
    put_version(source.path(), "main", version_file("v3.3"));

    update_check_result r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(update_poll(&r), 0) << "nothing was started";
    EXPECT_NE(update_check_async(), 0);

    auto started = std::chrono::steady_clock::now();
    // The poll that returns 1 is also the one that fills r, so waiting and fetching are a single
    // step. Each later poll has to return 0.
    ASSERT_TRUE(wait_until([&] { return update_poll(&r) == 1; }))
        << waited_for("the background check's result");
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.ok, 1);
    EXPECT_STREQ(r.stable_version, "v3.2");
    EXPECT_STREQ(r.main_version, "v3.3");
    EXPECT_STREQ(r.error, "");

    update_check_result again;
    std::memset(&again, 'x', sizeof again);
    EXPECT_EQ(update_poll(&again), 0);
    // 0x78 is the letter x, so four untouched bytes of the memset read as 0x78787878.
    EXPECT_EQ(again.ok, 0x78787878) << "a refused poll leaves the result alone";

    // A second start says "already done" and starts nothing that a poll could ever see: it is
    // watched for ten times as long as the first check took, and at least a second.
    EXPECT_NE(update_check_async(), 0);
    // If the first check took 40 ms, ten times that is 400 ms and the second wins; after 300 ms
    // the watch lasts 3 seconds.
    auto watch = std::max<std::chrono::steady_clock::duration>(10 * took, std::chrono::seconds(1));
    auto until = std::chrono::steady_clock::now() + watch;
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(update_poll(&again), 0) << "a second check handed a result over";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(ProjectDir, FolderAboveTheProgram) {
    const std::string script = plat_conv().build_script;
    // The project folder is two steps up from the program: ROOT/game/vlmr gives ROOT. It counts
    // only if both the platform's build script and tools/build-game.sh are there. For
    // game/bin/vlmr the folder looked at is ROOT/game, which has neither, and the search does not
    // climb further. The program itself is never created, so only its path matters.
    struct {
        const char *what;
        bool build_script, build_game;
        const char *program; // under the temporary folder
        bool found;
    } cases[] = {
        {"both files", true, true, "game/vlmr", true},
        {"no tools/build-game.sh", true, false, "game/vlmr", false},
        {"no build script", false, true, "game/vlmr", false},
        {"program one folder deeper", true, true, "game/bin/vlmr", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        std::filesystem::create_directories(root.path() / "tools");
        if (c.build_script) write_file(root.file(script), "#!/bin/sh\n");
        if (c.build_game) write_file(root.file("tools/build-game.sh"), "#!/bin/sh\n");
        // A failed search must leave the caller's string as it was.
        std::string dir = "unchanged";
        EXPECT_EQ(update_find_project_dir(root.file(c.program), &dir), c.found ? 1 : 0);
        EXPECT_EQ(dir, c.found ? root.path().string() : "unchanged");
    }
}

TEST(ProjectDir, PathsWithoutFoldersAndLongPaths) {
    std::string dir;
    EXPECT_EQ(update_find_project_dir("vlmr", &dir), 0);
    EXPECT_EQ(update_find_project_dir("/vlmr", &dir), 0);
    EXPECT_EQ(update_find_project_dir("", &dir), 0);

    // A program path of 259 units is searched; 260 is too long, even when all is in place.
    TempDir base;
    std::string root = base.path().string();
    while (root.size() + 100 < 259 - std::strlen("/game/vlmr")) root += "/" + std::string(90, 'd');
    root += "/" + std::string(259 - std::strlen("/game/vlmr") - root.size() - 1, 'e');
    std::filesystem::create_directories(std::filesystem::path(root) / "tools");
    write_file(root + "/" + plat_conv().build_script, "");
    write_file(root + "/tools/build-game.sh", "");
    std::string program = root + "/game/vlmr";
    ASSERT_EQ(program.size(), 259u);
    EXPECT_EQ(update_find_project_dir(program, &dir), 1);
    EXPECT_EQ(dir, root);
    // One letter more in the program's name, with the same folder and files, so only the length
    // can make the difference.
    EXPECT_EQ(update_find_project_dir(root + "/game/vlmrx", &dir), 0);
}

TEST(ProjectDir, OwnProgramAgreesWithTheSearch) {
    std::string self, expected;
    ASSERT_EQ(plat_self_path(&self), 1);
    // Where the test program lies depends on the build, so both outcomes are accepted. What counts
    // is that update_project_dir gives the same answer as the search on the program's own path.
    int found = update_find_project_dir(self, &expected);
    const char *dir = update_project_dir();
    if (!found) {
        EXPECT_EQ(dir, nullptr);
        return;
    }
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(std::string(dir), expected);
    // Compares the pointers and not the text: a second call must return the same string, so a
    // caller may keep it.
    EXPECT_EQ(update_project_dir(), dir) << "a found folder stays";
}
