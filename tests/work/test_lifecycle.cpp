// The worker's lifecycle, driven in this process the way the window drives it.
#include "app/app.h"
#include "core/text.h"
#include "platform.h"
#include "screen/screen.h"
#include "test_util.h"
#include "work/work_inner.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

class Lifecycle : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path proj = dir.path() / "project";
    std::string home;
    ScopedEnv source{"VLMR_UPDATE_SOURCE", (dir.path() / "no-source").string()};

    void SetUp() override {
        work_model_init();
        fs::create_directories(proj / "game");
        fs::create_directories(proj / "rom");
        // A build that counts its runs, can be held up by a file, and builds the game.
        write_file((proj / "BUILD.sh").string(),
                   "echo run >> runs.txt\n"
                   "while [ -f hold ]; do sleep 0.05; done\n"
                   "mkdir -p game/data && cp \"$2\" game/data/vlmr.nds\n"
                   "printf '#!/bin/sh\\n' > game/vlmr\n");
        write_file((proj / "rom/mine.nds").string(), ds_rom("VELMORA", "AVLP", 1024, "a rom"));
        // what makes the folder a project, beside its build script
        fs::create_directories(proj / "runtime");
        write_file((proj / "runtime/version.h").string(), "// v\n#define VLMR_VERSION \"v3.2\"\n");
        ASSERT_EQ(plat_get_cwd(&home), 1);
        ASSERT_EQ(plat_set_cwd((proj / "game").c_str()), 1);
        tr_set_language(1);
        work_init("");
    }
    void TearDown() override {
        fs::remove(proj / "hold");
        wait_idle();
        work_stop();
        plat_set_cwd(home.c_str());
    }

    static int busy() {
        launcher_model m;
        work_model_copy(&m);
        return m.busy;
    }
    // The run's thread, known by the name it is started with. Handing the run over is its
    // last act, so once the thread is gone the run can be joined and a new one started.
    static bool run_thread_alive() {
        std::error_code ec;
        for (const auto &task : fs::directory_iterator("/proc/self/task", ec))
            if (read_proc_file((task.path() / "comm").string()) == "work\n") return true;
        return false;
    }
    static bool wait_idle() {
        if (!wait_until([] { return !busy() && !run_thread_alive(); })) return false;
        work_stop();
        return true;
    }
    int runs() {
        std::string text = read_file((proj / "runs.txt").string());
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
};

// A file dropped on the window goes where a chosen one would: a ROM is taken in and built;
// a folder or a file of another kind gets the "not a ROM" message and starts nothing.
TEST_F(Lifecycle, DroppedRomIsTakenInAndBuilt) {
    fs::remove(proj / "rom/mine.nds");
    fs::create_directories(dir.path() / "a folder.nds");
    write_file((dir.path() / "notes.txt").string(), "not a rom");
    write_file((dir.path() / "Dropped ROM.NDS").string(),
               ds_rom("VELMORA", "AVLP", 1024, "the dropped rom"));
    auto drop = [](const fs::path &path) {
        SDL_Event e = {};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.string().c_str()); // the handler frees it, as SDL's
        int running = 1;
        screen_handle_event(e, &running);
    };
    for (const char *bad : {"a folder.nds", "notes.txt", "missing.nds"}) {
        drop(dir.path() / bad);
        EXPECT_STREQ(g_m.install.text, tr("rom_bad")) << bad;
        EXPECT_EQ(g_m.install.mark, LINE_FAILED) << bad;
        EXPECT_EQ(busy(), 0) << bad;
    }
    drop(dir.path() / "Dropped ROM.NDS");
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(read_file((proj / "rom/vlm-rom.nds").string()),
              ds_rom("VELMORA", "AVLP", 1024, "the dropped rom"));
    EXPECT_EQ(g_m.state.build_run, RUN_DONE);
    EXPECT_EQ(runs(), 1);
}

// A drop names the file whole, however deep: the path is never cut to a fixed size (a cut
// path names another file, or none).
TEST_F(Lifecycle, DeepDroppedRomIsTakenWhole) {
    fs::remove(proj / "rom/mine.nds");
    fs::path deep = dir.path() / "deep";
    while (deep.native().size() < 1100) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    write_file((deep / "velmora.nds").string(), ds_rom("VELMORA", "AVLP", 1024, "the deep rom"));
    SDL_Event e = {};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup((deep / "velmora.nds").c_str());
    int running = 1;
    screen_handle_event(e, &running);
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(read_file((proj / "rom/vlm-rom.nds").string()),
              ds_rom("VELMORA", "AVLP", 1024, "the deep rom"));
    EXPECT_EQ(g_m.state.build_run, RUN_DONE);
}

// When GitHub's hourly limit turns the release list away, the news say until when, in the
// player's language and local time.
TEST_F(Lifecycle, NewsLimitNoteSaysWhenInLocalTime) {
    ScopedEnv tz{"TZ", "UTC"};
    tzset();
    char note[200];
    tr_set_language(2);
    news_limit_note(1767225600 + 3600 * 14 + 60 * 5, note, sizeof note);
    EXPECT_STREQ(note, "Limite horaire de GitHub atteinte : les actualit\xC3\xA9s reviennent "
                       "apr\xC3\xA8s 14:05");
    tr_set_language(1);
    ScopedEnv paris{"TZ", "CET-1"};
    tzset();
    news_limit_note(1767225600, note, sizeof note);
    EXPECT_STREQ(note, "GitHub's limit for this hour is used up: the news come back after 01:00");
}

TEST_F(Lifecycle, FirstRunBuildsFromTheRomFolder) {
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(read_file((proj / "rom/vlm-rom.nds").string()),
              ds_rom("VELMORA", "AVLP", 1024, "a rom"));
    EXPECT_EQ(g_m.state.build_run, RUN_DONE);
    EXPECT_EQ(g_m.state.online, 0);
    EXPECT_STREQ(g_m.download.right, "");
}

TEST_F(Lifecycle, StartAndRomDuringARunStartNothingMore) {
    write_file((proj / "hold").string(), "");
    work_start();
    ASSERT_TRUE(wait_until([&] { return runs() > 0; })) << waited_for("the build's start");
    ASSERT_EQ(busy(), 1);
    ASSERT_TRUE(run_thread_alive()) << "the run's thread is known by its name";
    work_start();
    work_set_rom("../rom/mine.nds");
    EXPECT_EQ(busy(), 1);
    fs::remove(proj / "hold");
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(runs(), 1) << "one run only";
    // Pressing VERIFY again after the end starts a new run.
    fs::remove_all(proj / "game/data");
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(runs(), 2);
}

// A mark on the install line that only a new run writes over: a run may start and end
// before the test looks at `busy`.
static void mark_lines() {
    {
        work_lock lock;
        std::strcpy(g_m.install.text, "no run since");
    }
}
static bool ran_since_mark() {
    launcher_model m;
    work_model_copy(&m);
    return std::strcmp(m.install.text, "no run since") != 0;
}

TEST_F(Lifecycle, SettingsChangesStartARunOnlyWhenThePackIsMissing) {
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    write_file("settings.ini", "mode = classic\n");
    mark_lines();
    work_settings_changed();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(g_m.state.enhanced, 0);
    EXPECT_EQ(g_m.state.pack_wanted, 0);
    EXPECT_FALSE(ran_since_mark()) << "Classic starts nothing";
    write_file("settings.ini", "mode = enhanced\n");
    mark_lines();
    work_settings_changed();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_EQ(g_m.state.pack_wanted, 1);
    EXPECT_TRUE(ran_since_mark()) << "Ravere without the pack starts a run";
    fs::create_directories("textures/hd-pack");
    write_file("textures/hd-pack/hd-pack.txt", "hd-pack 2\n");
    {
        work_lock lock;
        g_m.state.pack_installed = 1;
    }
    mark_lines();
    work_settings_changed();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_FALSE(ran_since_mark()) << "the pack is there";
}

TEST_F(Lifecycle, LanguageChangeRetextsFinishedAndWaitingLines) {
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    // Offline: the download line is plain "st_offline"; the install line is done.
    EXPECT_EQ(g_m.download.mark, LINE_PLAIN);
    EXPECT_EQ(g_m.install.mark, LINE_DONE);
    tr_set_language(2);
    work_news_language("fr");
    EXPECT_STREQ(g_m.download.text, tr_in("st_offline", 2))
        << "a plain line the launcher worded follows the language too";
    EXPECT_STREQ(g_m.install.text, tr_in("st_offline", 2));
    {
        work_lock lock;
        g_m.download.mark = LINE_DONE;
        g_m.state.online = 1;
        g_m.state.update_check = 0;
        std::strcpy(g_m.state.remote_version, "v9.9");
        std::strcpy(g_m.state.local_version, "v3.2");
    }
    work_news_language("fr");
    EXPECT_STREQ(g_m.download.text,
                 "La version v9.9 est sortie (mises \xC3\xA0 jour d\xC3\xA9sactiv\xC3\xA9"
                 "es dans les r\xC3\xA9glages)");
    // Lines that only wait follow at once, in any language they were in; a failed one stays.
    {
        work_lock lock;
        line_set(&g_m.download, tr_in("dl_waiting", 3), "", 0, LINE_PLAIN);
        line_set(&g_m.install, tr_in("st_rom", 2), "", 0, LINE_PLAIN);
    }
    tr_set_language(5);
    work_news_language("es");
    EXPECT_STREQ(g_m.download.text, tr_in("dl_waiting", 5));
    EXPECT_STREQ(g_m.install.text, tr_in("st_rom", 5));
    {
        work_lock lock;
        line_set(&g_m.install, tr_in("st_rom", 5), "", 0, LINE_FAILED);
    }
    tr_set_language(1);
    work_news_language("");
    EXPECT_STREQ(g_m.install.text, tr_in("st_rom", 5)) << "a failed line keeps its words";
}

TEST_F(Lifecycle, RestartWaitsForTheRunAndHappensOnce) {
    ScopedEnv restarted{"VLMR_LAUNCHER_RESTARTED", ""};
    EXPECT_EQ(work_poll(), 0) << "nothing asked";
    write_file((proj / "hold").string(), "");
    work_start();
    ASSERT_TRUE(wait_until([&] { return runs() > 0; })) << waited_for("the build's start");
    work_request_restart();
    EXPECT_EQ(work_poll(), 0) << "a run is under way";
    fs::remove(proj / "hold");
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    // No launcher program here: the start fails, the request is dropped.
    EXPECT_EQ(work_poll(), 0);
    EXPECT_EQ(work_poll(), 0);
    work_stop();
}

// Stands in for the rollback script as the launcher calls it ("launcher": put the version
// before back, nothing else): it says what it was asked, then copies update/previous back and
// records the version it took back, or fails with its reason.
static void write_rollback_standin(const fs::path &proj, const char *outcome) {
    fs::create_directories(proj / "update/previous/runtime");
    write_file((proj / "update/previous/runtime/version.h").string(),
               "#define VLMR_VERSION \"v3.2\"\n");
    write_file((proj / "update/previous/BUILD.sh").string(),
               read_file((proj / "BUILD.sh").string()));
    fs::create_directories(proj / "runtime");
    write_file((proj / "runtime/version.h").string(), "#define VLMR_VERSION \"v3.3\"\n");
    write_file((proj / "update/rollback.sh").string(),
               std::string("echo \"$@\" > update/asked.txt\n") + outcome);
}

// "Go back": the rollback script runs with "launcher", the launcher builds what it put back,
// and the version left is skipped from then on, said on the download line.
TEST_F(Lifecycle, GoBackPutsTheVersionBeforeBackAndBuildsIt) {
    write_rollback_standin(proj, "cp update/previous/runtime/version.h runtime/version.h\n"
                                 "echo v3.3 > update/skipped.txt\n");
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the first run's end");
    EXPECT_STREQ(g_m.state.backup_version, "v3.2");
    ASSERT_EQ(work_go_back(), 1);
    ASSERT_TRUE(wait_idle()) << waited_for("the way back's end");
    EXPECT_EQ(read_file((proj / "update/asked.txt").string()), "launcher\n");
    EXPECT_EQ(runs(), 2) << "built again after going back";
    EXPECT_STREQ(g_m.state.local_version, "v3.2");
    EXPECT_STREQ(g_m.state.skipped_version, "v3.3");
    EXPECT_EQ(g_m.state.update_run, RUN_DONE);
    EXPECT_EQ(g_m.state.build_run, RUN_DONE);
    EXPECT_STREQ(g_m.download.text, "v3.3 was taken back; v3.2 is installed");
    EXPECT_EQ(lstate_can_play(&g_m.state), 1);
}

// A rollback script from before the skip was its task: the launcher records the version left.
TEST_F(Lifecycle, GoBackRecordsTheSkipWhereTheScriptDoesNot) {
    write_rollback_standin(proj, "cp update/previous/runtime/version.h runtime/version.h\n");
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the first run's end");
    ASSERT_EQ(work_go_back(), 1);
    ASSERT_TRUE(wait_idle()) << waited_for("the way back's end");
    EXPECT_EQ(read_file((proj / "update/skipped.txt").string()), "v3.3\n");
}

// A failed way back says the script's reason and builds nothing; the version stays as it was.
TEST_F(Lifecycle, AFailedGoBackSaysWhyAndBuildsNothing) {
    write_rollback_standin(proj, "echo 'FAILED tar: copying the version before back'\nexit 1\n");
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the first run's end");
    ASSERT_EQ(work_go_back(), 1);
    ASSERT_TRUE(wait_idle()) << waited_for("the way back's end");
    EXPECT_STREQ(g_m.install.text, "Going back failed: tar: copying the version before back");
    EXPECT_EQ(g_m.install.mark, LINE_FAILED);
    EXPECT_EQ(g_m.state.update_run, RUN_FAILED);
    EXPECT_EQ(runs(), 1);
    EXPECT_STREQ(g_m.state.local_version, "v3.3");
    EXPECT_FALSE(fs::exists(proj / "update/skipped.txt"));
}

// A version taken back stays skipped through every start; RETRY (or VERIFY) tries it again.
TEST_F(Lifecycle, RetryForgetsTheVersionTakenBack) {
    fs::create_directories(proj / "update");
    write_file((proj / "update/skipped.txt").string(), "v3.3\n");
    work_start();
    ASSERT_TRUE(wait_idle()) << waited_for("the run's end");
    EXPECT_STREQ(g_m.state.skipped_version, "v3.3");
    work_retry();
    ASSERT_TRUE(wait_idle()) << waited_for("the retried run's end");
    EXPECT_FALSE(fs::exists(proj / "update/skipped.txt"));
    EXPECT_STREQ(g_m.state.skipped_version, "");
}
