// The word to the desktop when a long run ends, and the task bar's progress: what is sent on
// a session bus of the test's own, taken there by a stand-in notification service that reads
// it as the desktop's would; and when a run is worth the word at all.
#include "../test_util.h"
#include "app/app.h"
#include "core/lstate.h"
#include "platform.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(RunWord, OnlyALongRunThatWorkedAndAWindowElsewhere) {
    lstate built = {}, idle = {}, failed_pack = {}, updated = {}, skipped = {};
    built.build_run = RUN_DONE;
    failed_pack.pack_run = RUN_FAILED;
    updated.update_run = RUN_DONE;
    skipped.build_run = skipped.update_run = skipped.pack_run = RUN_SKIPPED;
    const struct {
        const char *what;
        const lstate &s;
        uint64_t ms;
        int focused, word;
    } cases[] = {
        {"a long build, the player elsewhere", built, LONG_RUN_MS, 0, 1},
        {"a long build watched", built, LONG_RUN_MS + 60000, 1, 0},
        {"a short build", built, LONG_RUN_MS - 1, 0, 0},
        {"a long HD pack that failed", failed_pack, 90000, 0, 1},
        {"a long update", updated, 45000, 0, 1},
        {"a long run that only checked", skipped, 90000, 0, 0},
        {"nothing run", idle, 90000, 0, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(run_worth_a_word(c.s, c.ms, c.focused), c.word) << c.what;
}

// A session bus of the test's own, and on it (once started) the stand-in notification
// service, which writes down each Notify and each progress update it gets.
class SessionBus : public ::testing::Test {
  protected:
    TempDir dir;
    std::string bus = (dir.path() / "bus").string(), seen = (dir.path() / "seen.txt").string();
    int daemon_pid = 0, standin_pid = 0;

    static int start(const std::string &cmd) {
        std::string out;
        FILE *p = popen((cmd + " & echo $!").c_str(), "r");
        if (!p) return 0;
        char buf[64];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        return std::atoi(out.c_str());
    }
    void SetUp() override {
        daemon_pid = start("dbus-daemon --session --nofork --address='unix:path=" + bus +
                           "' >/dev/null 2>&1");
        ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(bus); }))
            << waited_for("the session bus");
    }
    void start_service() {
        standin_pid = start("DBUS_SESSION_BUS_ADDRESS='unix:path=" + bus + "' '" +
                            NOTIFY_STANDIN_BIN + "' '" + seen + "' >/dev/null 2>&1");
        ASSERT_TRUE(wait_until([&] { return read_file(seen).find("ready\n") == 0; }))
            << waited_for("the stand-in notification service");
    }
    bool seen_line(const std::string &line) const {
        return ("\n" + read_file(seen)).find("\n" + line + "\n") != std::string::npos;
    }
    void TearDown() override {
        if (standin_pid > 0) kill(standin_pid, SIGTERM);
        if (daemon_pid > 0) kill(daemon_pid, SIGTERM);
    }
};

// The service takes the word as a well-formed Notify (a service refuses any other shape), and
// a dock the progress of the launcher's desktop entry, shown and then taken away.
TEST_F(SessionBus, TheServiceGetsTheWordAndTheDockTheProgress) {
    ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus};
    start_service();
    plat_notify_done(nullptr, "Velmora Ravere", "Everything is up to date, ready to play!");
    const std::string notify = "notify Velmora Ravere|0|velmora-ravere|Velmora Ravere|"
                               "Everything is up to date, ready to play!|0|0|-1";
    EXPECT_TRUE(wait_until([&] { return seen_line(notify); }))
        << waited_for("the notification") << read_file(seen);
    plat_taskbar_progress(nullptr, 0.25f);
    EXPECT_TRUE(wait_until([&] {
        return seen_line("progress application://velmora-ravere.desktop 0.25 1");
    })) << waited_for("the task bar's progress")
        << read_file(seen);
    plat_taskbar_progress(nullptr, -1);
    EXPECT_TRUE(wait_until([&] {
        return seen_line("progress application://velmora-ravere.desktop 0 0");
    })) << waited_for("the progress taken away")
        << read_file(seen);
    EXPECT_EQ(read_file(seen).find("refused"), std::string::npos) << read_file(seen);
}

// A bus where no notification service answers: the words go nowhere, nothing waits or fails,
// and a service that comes later gets the words from then on.
TEST_F(SessionBus, NoServiceAnswersNothingFails) {
    ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus};
    plat_notify_done(nullptr, "Velmora Ravere", "nobody hears this");
    plat_taskbar_progress(nullptr, 0.5f);
    plat_taskbar_progress(nullptr, -1);
    start_service();
    plat_notify_done(nullptr, "Velmora Ravere", "The HD pack is installed");
    EXPECT_TRUE(wait_until([&] {
        return read_file(seen).find("|The HD pack is installed|") != std::string::npos;
    })) << waited_for("the notification once a service answers")
        << read_file(seen);
}

// Without a session bus nothing is required: nothing waits, nothing fails.
TEST(NoSessionBus, NothingHappens) {
    ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"};
    plat_notify_done(nullptr, "Velmora Ravere", "done");
    plat_taskbar_progress(nullptr, 0.5f);
    plat_taskbar_progress(nullptr, -1);
    SUCCEED();
}

} // namespace
