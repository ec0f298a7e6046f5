/*
 * Runs the game's own update end to end in a sample project. The fixture makes that project and
 * builds it once, and points VLMR_UPDATE_SOURCE at a folder in it, from which update_install_into
 * takes the archive in place of GitHub. A call gives 1 once the scripts and the archive lie in
 * update/ and the apply script has been started, or 0 with a message in err. The apply script runs
 * detached, so what it does to the project may only be checked after game_ran has seen the line
 * the started game writes.
 */
#include "platform.h"
#include "posix/fifo_release.h"
#include "test_util.h"
#include "update.h"
#include "zip_maker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared by hand, so a change to its parameters has to be repeated here. pid is the process the
// apply script waits for before it touches the project.
int update_install_into(const char *root, const char *branch, const char *version,
                        unsigned long pid, char *err, size_t err_size);

namespace fs = std::filesystem;

class UpdateInstall : public ::testing::Test {
  protected:
    // The order of these members matters: proj is built from dir, and source from proj.
    TempDir dir;
    // The space in the name makes an unquoted path in a script or a command fail in these tests.
    fs::path proj = dir.path() / "the project";
    ScopedEnv source{"VLMR_UPDATE_SOURCE", (proj / "update-source").string()};
    ScopedEnv pace{"VLMR_SAMPLE_BUILD_PACE", "0"};

    // A failed ASSERT here keeps the test's body from running, so no test starts on a half-made
    // project.
    void SetUp() override {
        std::string cmd =
            "sh '" VLMR_SOURCE_DIR "/tools/make_sample.sh' '" + proj.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The game must have been built once for an update to rebuild it.
        std::string build = "cd '" + proj.string() +
                            "' && cp sample-rom/velmora.nds rom/vlm-rom.nds && VLMR_NOPAUSE=1 "
                            "VLMR_SAMPLE_BUILD_PACE=0 sh ./BUILD.sh --prepare rom/vlm-rom.nds "
                            ">/dev/null 2>&1";
        ASSERT_EQ(std::system(build.c_str()), 0);
    }
    std::string at(const std::string &rel) { return (proj / rel).string(); }
};

// The number of a process that has already ended.
static unsigned long ended_pid() {
    pid_t pid = fork();
    // _exit leaves without the exit handlers and stream buffers the child shares with the test
    // program; exit would run and flush them a second time.
    if (pid == 0) _exit(0);
    // Until it is waited for, an ended child still holds its number and looks alive to whoever
    // asks for it.
    waitpid(pid, nullptr, 0);
    return static_cast<unsigned long>(pid);
}

// The detached apply unpacks, copies and builds before it starts the game: seconds, so only a
// hang reaches this.
constexpr std::chrono::seconds APPLY_LIMIT{300};

// Waits until the started game has written its whole line into `path`.
static bool game_ran(const std::string &path) {
    // The line end is what counts: a file that exists but is still being written doesn't end the
    // wait.
    return wait_until([&] { return read_file(path).ends_with('\n'); }, APPLY_LIMIT);
}

TEST_F(UpdateInstall, PutsTheNewVersionInPlaceBuildsAndStartsTheGame) {
    char err[200] = "";
    ASSERT_EQ(update_install_into(proj.c_str(), "stable", "v3.3", ended_pid(), err, sizeof err), 1)
        << err;
    EXPECT_EQ(read_file(at("update/apply.sh")), APPLY_SH);
    EXPECT_EQ(read_file(at("update/rollback.sh")), ROLLBACK_SH);
    // The player can run the way back by its name.
    for (const char *script : {"update/apply.sh", "update/rollback.sh"})
        EXPECT_EQ(fs::status(at(script)).permissions() & fs::perms::all,
                  static_cast<fs::perms>(0755))
            << script;
    // Read before the wait below, because the finished update deletes the archive.
    EXPECT_EQ(fs::status(at("update/download.zip")).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    // Everything after this line is the detached script's work, so the order of the checks can't
    // be turned round.
    ASSERT_TRUE(game_ran(at("game/game-ran.txt")))
        << waited_for("game/game-ran.txt", APPLY_LIMIT) << "\n"
        << read_file(at("update/apply.log"));
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
    EXPECT_FALSE(fs::exists(at("update/download.zip")));
    EXPECT_TRUE(fs::exists(at("update/previous/BUILD.sh")));
    EXPECT_NE(read_file(at("update/apply.log")).find("v3.3"), std::string::npos);
}

TEST_F(UpdateInstall, LabelFallsBackToTheBranch) {
    // An empty version, one with a space and one with a quote can't serve as a label; the log must
    // then name the branch, "stable".
    for (const char *version : {"", "v3.3 beta", "v\"3"}) {
        fs::remove_all(at("update"));
        // Left in place, the last round's line would satisfy game_ran at once, before this round's
        // update has done anything.
        fs::remove(at("game/game-ran.txt"));
        char err[200] = "";
        ASSERT_EQ(
            update_install_into(proj.c_str(), "stable", version, ended_pid(), err, sizeof err), 1);
        ASSERT_TRUE(game_ran(at("game/game-ran.txt")))
            << waited_for("game/game-ran.txt", APPLY_LIMIT) << "\n"
            << read_file(at("update/apply.log"));
        std::string log = read_file(at("update/apply.log"));
        EXPECT_NE(log.find("stable"), std::string::npos) << version << ": " << log;
    }
}

TEST_F(UpdateInstall, RefusesWhatIsNoArchive) {
    zip_item bad_crc = zip_file("top/BUILD.sh", "echo build\n", 0100755);
    // The stored checksum no longer fits the entry's bytes, while the archive's structure stays
    // whole: the damage shows only when the content is checked.
    bad_crc.crc = 7;
    struct {
        std::string body;
        const char *message;
    } cases[] = {
        {"<html>not here</html>", "GitHub didn't send a zip file"},
        {"PK\n", "GitHub didn't send a zip file"},
        {"", "GitHub didn't send a zip file"},
        {zip_make({bad_crc}), "the download was damaged"},
        {zip_make({zip_file("top/BUILD.sh", "echo build\n", 0100755),
                   zip_link("top/etc", "../../../etc")}),
         "the update holds something that won't be installed: top/etc: a link that leads out of "
         "the project (to ../../../etc)"},
    };
    for (const auto &c : cases) {
        // Named after the branch asked for: "stable" is looked up as stable.zip in the source
        // folder.
        write_file(at("update-source/stable.zip"), c.body);
        char err[200] = "";
        EXPECT_EQ(update_install_into(proj.c_str(), "stable", "v3.3", ended_pid(), err, sizeof err),
                  0);
        EXPECT_STREQ(err, c.message);
        EXPECT_FALSE(fs::exists(at("update/download.zip")));
    }
    char err[200] = "";
    // The source folder has no archive for this branch, which is reported like a server that can't
    // be reached.
    EXPECT_EQ(
        update_install_into(proj.c_str(), "nightly-branch", "v3", ended_pid(), err, sizeof err), 0);
    EXPECT_STREQ(err, "can't reach GitHub (test source)");
}

// FIFOs left at the temporary names of the archive and both scripts: each is replaced, where
// opening one for writing would wait for a reader for good.
TEST_F(UpdateInstall, FifosAtTheTemporaryNamesAreReplaced) {
    fs::create_directories(proj / "update");
    std::vector<std::string> fifos;
    for (const char *name :
         {"update/download.zip.tmp", "update/apply.sh.tmp", "update/rollback.sh.tmp"}) {
        fifos.push_back(at(name));
        ASSERT_EQ(mkfifo(fifos.back().c_str(), 0644), 0) << name;
    }
    char err[200] = "";
    unsigned long pid = ended_pid();
    ASSERT_TRUE(run_past_fifos(
        "update_install_into",
        [&] { return update_install_into(proj.c_str(), "stable", "v3.3", pid, err, sizeof err); },
        fifos))
        << err;
    EXPECT_EQ(read_file(at("update/apply.sh")), APPLY_SH);
    EXPECT_EQ(read_file(at("update/rollback.sh")), ROLLBACK_SH);
    // symlink_status looks at the name itself and opens nothing, so a FIFO still there is found
    // without blocking on it.
    for (const std::string &fifo : fifos) EXPECT_FALSE(fs::exists(fs::symlink_status(fifo)));
    ASSERT_TRUE(game_ran(at("game/game-ran.txt")))
        << waited_for("game/game-ran.txt", APPLY_LIMIT) << "\n"
        << read_file(at("update/apply.log"));
}

// What can stand at update/apply.log: the log of an earlier update grows; a FIFO (no reader
// ever comes), a link to someone else's file or a device node gives way to a log of its own,
// and the link's target is left alone.
TEST_F(UpdateInstall, TheLogIsNeverOpenedThroughALinkOrAFifo) {
    TempDir elsewhere;
    std::string target = elsewhere.file("someone's file");
    struct {
        const char *what;
        std::function<bool(const std::string &)> leave; // false: can't be made here
        const char *kept;                               // what stays at the log's start
    } cases[] = {
        {"an earlier log",
         [](const std::string &log) {
             write_file(log, "the earlier update\n");
             return true;
         },
         "the earlier update\n"},
        {"a FIFO", [](const std::string &log) { return mkfifo(log.c_str(), 0644) == 0; }, ""},
        {"a link to someone's file",
         [&](const std::string &log) {
             fs::create_symlink(target, log);
             return true;
         },
         ""},
        {"a device node",
         [](const std::string &log) {
             // The uid is asked first, so mknod isn't even tried without root, and the case is
             // then skipped rather than failed.
             return getuid() == 0 && mknod(log.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("update"));
        fs::remove(at("game/game-ran.txt"));
        fs::create_directories(proj / "update");
        // Written anew for each case, so the last check speaks of this round alone.
        write_file(target, "not the launcher's");
        std::string log = at("update/apply.log");
        if (!c.leave(log)) {
            std::printf("skipped: %s (needs root)\n", c.what);
            continue;
        }
        char err[200] = "";
        unsigned long pid = ended_pid();
        ASSERT_TRUE(run_past_fifos("update_install_into",
                                   [&] {
                                       return update_install_into(proj.c_str(), "stable", "v3.3",
                                                                  pid, err, sizeof err);
                                   },
                                   {log}))
            << err;
        ASSERT_TRUE(game_ran(at("game/game-ran.txt")))
            << waited_for("game/game-ran.txt", APPLY_LIMIT) << "\n"
            << read_file(log);
        // The link isn't followed here: one left in place would show as a link even though its
        // target is a regular file.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        std::string text = read_file(log);
        // An empty `kept` is a prefix of whatever the log holds, so this check only bites for the
        // earlier log.
        EXPECT_TRUE(text.starts_with(c.kept)) << text;
        EXPECT_NE(text.find("v3.3"), std::string::npos) << text;
        EXPECT_EQ(read_file(target), "not the launcher's");
    }
}

TEST_F(UpdateInstall, UnwritableUpdateFolder) {
    // A file in the folder's place stops root as well, which missing write permission would not.
    write_file(at("update"), "a file where the folder should be");
    char err[200] = "";
    EXPECT_EQ(update_install_into(proj.c_str(), "stable", "v3.3", ended_pid(), err, sizeof err), 0);
    EXPECT_STREQ(err, "couldn't write to the update folder");
}

// Uses no fixture: update_install takes no project folder and works from the running program, here
// the test program.
TEST(UpdateInstallHere, ThisProgramIsNoProjectCopy) {
    char err[200] = "";
    EXPECT_EQ(update_install("stable", "v3.3", err, sizeof err), 0);
    EXPECT_STREQ(err, "This copy wasn't made with BUILD.sh, so it can't update itself. Download "
                      "the new version instead.");
}
