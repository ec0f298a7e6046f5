// The word to the desktop when a long run ends, and the task bar's progress: what is sent on
// a session bus of the test's own, seen there by a monitor as a notification service and a
// dock would receive it; and when a run is worth the word at all.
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

class SessionBus : public ::testing::Test {
  protected:
    TempDir dir;
    std::string bus = (dir.path() / "bus").string(), seen = (dir.path() / "seen.txt").string();
    int daemon_pid = 0, monitor_pid = 0;

    static int start(const std::string &cmd) {
        std::string line = read_file_of_cmd(cmd + " & echo $!");
        return std::atoi(line.c_str());
    }
    static std::string read_file_of_cmd(const std::string &cmd) {
        std::string out;
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        return out;
    }
    void SetUp() override {
        daemon_pid = start("dbus-daemon --session --nofork --address='unix:path=" + bus +
                           "' >/dev/null 2>&1");
        ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(bus); }))
            << waited_for("the session bus");
        monitor_pid = start("DBUS_SESSION_BUS_ADDRESS='unix:path=" + bus + "' dbus-monitor >'" +
                            seen + "' 2>/dev/null");
        ASSERT_TRUE(wait_until([&] {
            return read_file(seen).find("NameAcquired") != std::string::npos;
        })) << waited_for("the monitor");
    }
    void TearDown() override {
        if (monitor_pid > 0) kill(monitor_pid, SIGTERM);
        if (daemon_pid > 0) kill(daemon_pid, SIGTERM);
    }
};

TEST_F(SessionBus, TheEndAndTheProgressReachTheBus) {
    ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus};
    plat_notify_done(nullptr, "Velmora Ravere", "Everything is up to date, ready to play!");
    ASSERT_TRUE(wait_until([&] {
        return read_file(seen).find("ready to play!") != std::string::npos;
    })) << waited_for("the notification")
        << read_file(seen);
    const std::string notify = read_file(seen);
    EXPECT_NE(notify.find("interface=org.freedesktop.Notifications; member=Notify"),
              std::string::npos)
        << notify;
    EXPECT_NE(notify.find("string \"Velmora Ravere\""), std::string::npos) << notify;
    plat_taskbar_progress(nullptr, 0.25f);
    ASSERT_TRUE(wait_until([&] {
        return read_file(seen).find("member=Update") != std::string::npos &&
               read_file(seen).find("double 0.25") != std::string::npos;
    })) << waited_for("the task bar's progress")
        << read_file(seen);
    EXPECT_NE(read_file(seen).find("application://velmora-ravere.desktop"), std::string::npos);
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
