// The update download, from the test source and from the archive host (the local HTTPS
// server): only a whole zip file replaces the destination, and nothing is left behind.
#include "platform.h"
#include "test_server.h"
#include "test_util.h"
#include "update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Global because the progress callback gets only three numbers and no pointer to pass state
// through. download() empties it, so it holds the calls of the latest download only.
std::vector<std::array<int64_t, 3>> g_calls;

void record(int64_t done, int64_t total, int64_t chunk) {
    g_calls.push_back({done, total, chunk});
}

// The letters repeat every 26 bytes, which does not divide the piece size of 65,536. A piece that
// is lost, doubled or misplaced therefore changes the content. The final resize cuts the signature
// itself when n is below 4.
std::string zip_of(size_t n) {
    std::string s = "PK\x03\x04";
    while (s.size() < n) s += static_cast<char>('a' + s.size() % 26);
    s.resize(n);
    return s;
}

struct outcome {
    int ok;
    std::string err;
};

// Runs one download with the recorder attached. The message starts empty, so what comes back in
// err was written by this call.
outcome download(const char *branch, const std::string &dest) {
    char err[160] = "";
    g_calls.clear();
    int ok = update_download(branch, dest.c_str(), record, err, sizeof err);
    return {ok, err};
}

// Differs from each archive the tests serve, so reading the destination tells whether the old file
// or a new one is there.
const char *const OLD = "PK old archive";

} // namespace

TEST(UpdateDownload, FromTheTestSource) {
    // Only the first two bytes decide whether something is a zip: "PK" alone passes, while "P" and
    // "pk" fail. Rows with an old archive also check that a failure leaves it untouched; rows
    // without one check that no destination appears.
    struct {
        const char *what;
        bool present;
        std::string archive;
        bool old_dest; // a download.zip from before is there
        const char *err;
    } cases[] = {
        {"zip of several pieces", true, zip_of(200000), true, ""},
        {"zip of two bytes", true, "PK", false, ""},
        {"zip of exactly one piece", true, zip_of(65536), false, ""},
        {"one byte", true, "P", true, "GitHub didn't send a zip file"},
        {"empty", true, "", false, "GitHub didn't send a zip file"},
        {"an HTML page", true, "<html>rate limited</html>", true, "GitHub didn't send a zip file"},
        {"pk in lower case", true, "pk\x03\x04", false, "GitHub didn't send a zip file"},
        {"missing", false, "", true, "can't reach GitHub (test source)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source, update;
        ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
        if (c.present) write_file(source.file("main.zip"), c.archive);
        std::string dest = update.file("download.zip");
        if (c.old_dest) write_file(dest, OLD);
        outcome o = download("main", dest);
        // Checked for success and failure alike: the temporary file is either moved into place or
        // removed.
        EXPECT_FALSE(plat_exists((dest + ".part").c_str()));
        if (c.err[0]) {
            EXPECT_EQ(o.ok, 0);
            EXPECT_EQ(o.err, c.err);
            EXPECT_EQ(plat_exists(dest.c_str()), c.old_dest ? 1 : 0);
            if (c.old_dest) {
                EXPECT_EQ(read_file(dest), OLD);
            }
            continue;
        }
        EXPECT_EQ(o.ok, 1) << o.err;
        EXPECT_EQ(read_file(dest), c.archive);
        // The test source announces no size, so the total is -1 in each call. Pieces are 65,536
        // bytes until the rest is smaller: 200,000 bytes give 65,536, 131,072, 196,608 and then
        // 200,000 with a piece of 3,392. The final check on done also fails if no call came at
        // all.
        int64_t done = 0;
        for (const auto &call : g_calls) {
            EXPECT_EQ(call[1], -1);
            EXPECT_EQ(call[2], std::min<int64_t>(65536, c.archive.size() - done));
            EXPECT_EQ(call[0], done + call[2]);
            done = call[0];
        }
        EXPECT_EQ(done, static_cast<int64_t>(c.archive.size()));
    }
}

TEST(UpdateDownload, ReadsTheBranchOfItsArgument) {
    TempDir source, update;
    ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
    // Both archives exist and differ, so a fixed branch name in the download would show up in the
    // content.
    write_file(source.file("stable.zip"), "PK stable");
    write_file(source.file("main.zip"), "PK main");
    std::string dest = update.file("download.zip");
    ASSERT_EQ(download("stable", dest).ok, 1);
    EXPECT_EQ(read_file(dest), "PK stable");
}

TEST(UpdateDownload, LeftoversAndFolders) {
    TempDir source, update;
    ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
    write_file(source.file("main.zip"), "PK new");
    std::string dest = update.file("download.zip");

    // A longer .part from an earlier run must not leave its tail in the new archive.
    write_file(dest + ".part", std::string(5000, 'z'));
    ASSERT_EQ(download("main", dest).ok, 1);
    EXPECT_EQ(read_file(dest), "PK new");

    // A missing update folder is not created; the download fails when it opens its temporary file.
    outcome no_folder = download("main", update.file("missing/download.zip"));
    EXPECT_EQ(no_folder.ok, 0);
    EXPECT_EQ(no_folder.err, "couldn't write to the update folder");

    // The destination is a folder: the finished file can't be moved there.
    std::string folder = update.file("taken");
    std::filesystem::create_directory(folder);
    outcome blocked = download("main", folder);
    EXPECT_EQ(blocked.ok, 0);
    // Here the download itself succeeds and only the move at the end fails, so the message carries
    // the system's error number. The .part lay beside the folder and must be gone too.
    EXPECT_EQ(blocked.err, "couldn't write to the update folder (" + std::to_string(EISDIR) + ")");
    EXPECT_FALSE(plat_exists((folder + ".part").c_str()));
    EXPECT_TRUE(plat_is_dir(folder.c_str()));
}

TEST(UpdateDownload, TemporaryNameLimit) {
    TempDir source, update;
    ScopedEnv use("VLMR_UPDATE_SOURCE", source.path().string());
    write_file(source.file("main.zip"), "PK");
    // In a missing folder, so a name within the limit fails one step later.
    std::string base = update.file("missing/");
    // Builds a destination whose name together with ".part" has the given number of units. For 267
    // the destination has 262. Each fill counts as one unit, whatever its bytes; the base is
    // counted in bytes, which is the same as long as the temporary path is plain ASCII.
    auto dest_of = [&](size_t units, const char *fill) {
        std::string d = base;
        for (size_t n = base.size(); n + std::strlen(".part") < units; ++n) d += fill;
        return d;
    };
    // The limit applies to the longer temporary name, not to the destination. The last row has
    // letters of two bytes but one UTF-16 unit each: well over 267 bytes, yet still within the
    // limit.
    struct {
        const char *what;
        std::string dest;
        const char *err;
    } cases[] = {
        {"267 units", dest_of(267, "a"), "couldn't write to the update folder"},
        {"268 units", dest_of(268, "a"), "path too long"},
        {"267 units in more bytes", dest_of(267, "\xc3\xa9"),
         "couldn't write to the update folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        outcome o = download("main", c.dest);
        EXPECT_EQ(o.ok, 0);
        EXPECT_EQ(o.err, c.err);
    }
}

TEST(UpdateDownload, FromTheArchiveHostOverHttps) {
    server_route server;
    ASSERT_EQ(server.problem, "");
    ScopedEnv no_source("VLMR_UPDATE_SOURCE", "");
    auto heads = std::filesystem::path(test_server_root()) / UPDATE_REPO / "zip/refs/heads";
    std::string zip = zip_of(300000);
    // In the "cut short" row 70,000 bytes arrive where 71,000 were announced. What did arrive
    // starts like a real zip, so only the count of bytes can give it away.
    struct {
        const char *what;
        const char *file; // under heads/; null: nothing served
        std::string body;
        bool old_dest;
        std::string err;
    } cases[] = {
        {"a zip", "main", zip, true, ""},
        {"an HTML page, no old archive", "main", "<html>nope</html>", false,
         "GitHub didn't send a zip file"},
        {"an HTML page, old archive", "main", "<html>nope</html>", true,
         "GitHub didn't send a zip file"},
        {"cut short", "main.cut", zip_of(70000), true,
         "the download broke off (70000 of 71000 bytes)"},
        {"not there", nullptr, "", true, "not found on GitHub (is the repository public?)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before served; otherwise main could still answer in the rows for
        // "main.cut" and "not there".
        std::filesystem::remove_all(heads);
        std::filesystem::create_directories(heads);
        if (c.file) write_file((heads / c.file).string(), c.body);
        TempDir update;
        std::string dest = update.file("download.zip");
        if (c.old_dest) write_file(dest, OLD);
        outcome o = download("main", dest);
        EXPECT_FALSE(plat_exists((dest + ".part").c_str()));
        if (!c.err.empty()) {
            EXPECT_EQ(o.ok, 0);
            EXPECT_EQ(o.err, c.err);
            EXPECT_EQ(plat_exists(dest.c_str()), c.old_dest ? 1 : 0);
            if (c.old_dest) {
                EXPECT_EQ(read_file(dest), OLD);
            }
            continue;
        }
        EXPECT_EQ(o.ok, 1) << o.err;
        EXPECT_EQ(read_file(dest), zip);
        // Has to stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(g_calls.empty());
        // This host announces the size, so the last call has both done and total at 300,000. The
        // calls before it are left open, as the network decides how the pieces fall.
        EXPECT_EQ(g_calls.back()[0], static_cast<int64_t>(zip.size()));
        EXPECT_EQ(g_calls.back()[1], static_cast<int64_t>(zip.size()));
    }
    std::filesystem::remove_all(std::filesystem::path(test_server_root()) / UPDATE_REPO);
}

// A launcher stopped by a signal, or closed, while the archive comes in: the half archive goes
// with it, and the archive there before stays.
TEST(UpdateDownload, StoppedHalfWayLeavesNoPart) {
    server_route server;
    ASSERT_EQ(server.problem, "");
    ScopedEnv no_source("VLMR_UPDATE_SOURCE", "");
    auto heads = std::filesystem::path(test_server_root()) / UPDATE_REPO / "zip/refs/heads";
    std::filesystem::remove_all(heads);
    std::filesystem::create_directories(heads);
    // 20 KiB a second: a hundred seconds in all, while each case stops it once the first
    // bytes are in
    write_file((heads / "main.slow").string(), zip_of(2 * 1024 * 1024));
    // An exit code that tells "the download never got going" apart from a normal exit with 0.
    constexpr int NO_PART = 42;
    for (int how : {SIGTERM, SIGINT, SIGHUP, 0}) { // 0: closed, as the window's close button does
        SCOPED_TRACE(how);
        TempDir update;
        std::string dest = update.file("download.zip"), part = dest + ".part";
        write_file(dest, OLD);
        // The launcher has to be a process of its own, because the signals end it. It inherits the
        // server route and the environment set above.
        pid_t launcher = fork();
        ASSERT_GE(launcher, 0);
        // The child uses no test macros: a failure noted in its copy of the memory would never
        // reach the parent. It reports only through the way it ends.
        if (launcher == 0) {
            std::thread worker([&dest] {
                char err[160];
                update_download("main", dest.c_str(), nullptr, err, sizeof err);
            });
            // Nobody waits for the worker: the main thread must end the process while the download
            // is still running.
            worker.detach();
            // Nothing is stopped half way if the first bytes never come: a code of its own.
            if (!wait_until([&part] { return !read_file(part).empty(); })) _exit(NO_PART);
            // For a signal the process should end inside raise. If it came back, the exit below
            // would give a normal status and the WIFSIGNALED check would fail. For 0 it has to be
            // std::exit, which runs exit handlers and static destructors; _exit would skip them.
            if (how) raise(how);
            std::exit(0);
        }
        int status = 0;
        // Also makes sure that the launcher is gone before its files are looked at.
        ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == NO_PART)
            << waited_for("the first bytes in download.zip.part");
        // The launcher must really die of the signal, and not turn it into an ordinary exit code,
        // so its parent can see why it ended.
        if (how)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
        else // the leak check of a sanitized build may speak of the download left running
            EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_FALSE(std::filesystem::exists(part));
        EXPECT_EQ(read_file(dest), OLD);
    }
    std::filesystem::remove_all(std::filesystem::path(test_server_root()) / UPDATE_REPO);
}
