// The folders the launcher opens for the player (the project's, the log's) through a stand-in
// xdg-open that writes down what it was given, the word on the install line when nothing can
// open them, and the log file with its time stamps, its keeping of the last run and its cap.
#include "../test_util.h"
#include "platform.h"
#include "screen/screen.h"
#include "work/work.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class Folders : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path project = dir.path() / "my project";
    std::string home;
    std::string said = (dir.path() / "xdg-open-args").string();

    void SetUp() override {
        work_model_init();
        fs::create_directories(project / "game");
        fs::create_directories(dir.path() / "bin");
        const std::string standin = (dir.path() / "bin/xdg-open").string();
        write_file(standin, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + said + ".part'\nmv '" + said +
                                ".part' '" + said + "'\n");
        chmod(standin.c_str(), 0755);
        ASSERT_EQ(plat_get_cwd(&home), 1);
        ASSERT_EQ(plat_set_cwd((project / "game").c_str()), 1);
        std::memset(&g_m.install, 0, sizeof g_m.install);
        screen_reset();
    }
    void TearDown() override { plat_set_cwd(home.c_str()); }

    std::string opened() {
        if (!wait_until([&] { return fs::exists(said); })) return "(nothing)";
        std::string text = read_file(said);
        fs::remove(said);
        return text;
    }
};

// The folder button opens the project's folder, where the messages send the player (the rom
// folder, build/build.log, update/); the options' log row opens the game folder with the log.
TEST_F(Folders, ButtonsOpenTheProjectAndTheLogFolder) {
    ScopedEnv path{"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"};
    screen_action(9);
    EXPECT_EQ(opened(), "file://" + project.string() + "/\n");
    screen_set_options(1);
    screen_action(33);
    EXPECT_EQ(opened(), "file://" + (project / "game").string() + "/\n");
    EXPECT_EQ(g_m.install.mark, LINE_PLAIN) << g_m.install.text;
}

// Without xdg-open the press isn't lost without a word: the install line says what couldn't be
// opened.
TEST_F(Folders, WithoutXdgOpenTheInstallLineSaysSo) {
    fs::create_directories(dir.path() / "empty");
    ScopedEnv path{"PATH", (dir.path() / "empty").string()};
    EXPECT_EQ(plat_can_open_links(), 0);
    screen_action(9);
    EXPECT_EQ(g_m.install.mark, LINE_FAILED);
    EXPECT_EQ(std::string(g_m.install.text),
              "Couldn't open " + project.string() + "/: the system has no program for it");
    screen_action(8);
    EXPECT_TRUE(std::string(g_m.install.text).starts_with("Couldn't open https://"))
        << g_m.install.text;
    EXPECT_FALSE(fs::exists(said));
}

// The log: every line with the date and time in front, the last run's kept once as
// launcher.old.log, and no file grows past 1 MiB, however much a run writes.
TEST_F(Folders, LogKeepsTheLastRunAndStopsAtItsCap) {
    const std::string log = (project / "game/launcher.log").string();
    const std::string old = (project / "game/launcher.old.log").string();
    write_file(log, "the run before\n");
    write_file(old, "two runs before\n");
    ASSERT_EQ(plat_log_open(log.c_str(), old.c_str()), 1);
    testing::internal::CaptureStderr();
    plat_log("launcher: a first line %d\n", 1);
    plat_log("uitext: no newline at its end");
    const std::string line(1000, 'x');
    for (int i = 0; i < 1200; ++i) plat_log("launcher: %s\n", line.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    plat_log_close();
    EXPECT_TRUE(err.starts_with("launcher: a first line 1\nuitext: no newline at its end"))
        << "standard error keeps its lines as they were";
    EXPECT_EQ(read_file(old), "the run before\n");
    const std::string text = read_file(log);
    EXPECT_LE(text.size(), static_cast<size_t>(PLAT_LOG_LIMIT));
    EXPECT_GT(text.size(), static_cast<size_t>(PLAT_LOG_LIMIT) - 4096);
    // "2027-01-02 21:45:03 launcher: a first line 1"
    ASSERT_GT(text.size(), 20u);
    for (size_t i : {4u, 7u}) EXPECT_EQ(text[i], '-') << text.substr(0, 40);
    for (size_t i : {13u, 16u}) EXPECT_EQ(text[i], ':') << text.substr(0, 40);
    EXPECT_EQ(text.substr(19, 25), " launcher: a first line 1") << text.substr(0, 60);
    EXPECT_NE(text.find(" uitext: no newline at its end\n"), std::string::npos);
    EXPECT_NE(text.find("the log is full"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
