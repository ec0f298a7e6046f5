// The ROM picker: the system's file dialog, followed without blocking.
#include "platform.h"
#include "test_util.h"

#include <atomic>
#include <cstdlib>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace fs = std::filesystem;

// Polls the open dialog to its end; 99 when it never ends.
static int picker_result(std::string *path) {
    int r = 0;
    path->clear();
    if (!wait_until([&] { return (r = plat_picker_poll(path)) != 0; })) {
        ADD_FAILURE() << waited_for("the dialog's answer");
        return 99;
    }
    return r;
}

// A chosen ROM deeper than any fixed buffer would hold: it must come back whole.
static const std::string DEEP_ROM = "/roms/" + std::string(1100, 'd') + "/velmora.nds";

// No session bus: the portal is not there, and the tools are asked as before.
static constexpr const char *NO_BUS = "unix:path=/nonexistent/bus";

TEST(Picker, ToolsAndTheirAnswers) {
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", NO_BUS};
    const std::string echo_deep = "echo '" + DEEP_ROM + "'";
    struct {
        const char *name;
        const char *zenity, *kdialog; // script bodies; null: the tool is not installed
        int result;
        const char *path;
    } cases[] = {
        {"zenity chooses", "echo /roms/my rom.nds", nullptr, 1, "/roms/my rom.nds"},
        {"zenity cancelled", "exit 1", "echo /never", -1, ""},
        {"zenity fails", "echo oops >&2; exit 5", nullptr, -2, ""},
        {"only kdialog", nullptr, "echo /roms/k.zip", 1, "/roms/k.zip"},
        {"kdialog cancelled", nullptr, "exit 1", -1, ""},
        {"neither", nullptr, nullptr, -2, ""},
        {"an empty answer", "exit 0", nullptr, -2, ""},
        {"a path past 1 KiB", echo_deep.c_str(), nullptr, 1, DEEP_ROM.c_str()},
    };
    for (const auto &c : cases) {
        TempDir bin;
        if (c.zenity) write_file(bin.file("zenity"), std::string("#!/bin/sh\n") + c.zenity + "\n");
        if (c.kdialog)
            write_file(bin.file("kdialog"), std::string("#!/bin/sh\n") + c.kdialog + "\n");
        for (const auto &e : fs::directory_iterator(bin.path()))
            fs::permissions(e.path(), fs::perms::owner_all);
        // Only the stand-ins and the shell's own tools are on the path.
        ScopedEnv path{"PATH", bin.path().string() + ":/nonexistent"};
        ASSERT_EQ(plat_picker_open("Your Velmora ROM", "Nintendo DS ROM (*.nds, *.zip)", ""), 1)
            << c.name;
        std::string chosen;
        EXPECT_EQ(picker_result(&chosen), c.result) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(chosen, c.path) << c.name;
        }
    }
}

static std::atomic<int> g_wakes{0};

// The window sleeps while a dialog is open: each answer (the portal's, then the tool's) wakes
// it, and the answer is there to be read when it does.
TEST(Picker, EachAnswerWakesTheWindow) {
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", NO_BUS};
    TempDir bin;
    std::string go = bin.file("go");
    write_file(bin.file("zenity"),
               "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.05; done\necho /roms/a.nds\n");
    fs::permissions(bin.file("zenity"), fs::perms::owner_all);
    ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
    g_wakes = 0;
    plat_picker_watch([] { ++g_wakes; });
    ASSERT_EQ(plat_picker_open("Your Velmora ROM", "Nintendo DS ROM (*.nds, *.zip)", ""), 1);
    // no portal on this bus: its answer comes first
    EXPECT_TRUE(wait_until([] { return g_wakes.load() == 1; }))
        << waited_for("the portal's answer");
    std::string got;
    EXPECT_EQ(plat_picker_poll(&got), 0) << "zenity asked next";
    write_file(go, "");
    EXPECT_TRUE(wait_until([] { return g_wakes.load() == 2; })) << waited_for("zenity's answer");
    EXPECT_EQ(plat_picker_poll(&got), 1) << "woken before the answer was whole";
    EXPECT_EQ(got, "/roms/a.nds");
    plat_picker_watch(nullptr);
}

// The title and filter reach the tool as single arguments, the filter takes ROM names in
// capitals too, and the dialog opens in the project's rom folder.
TEST(Picker, TitleFilterAndFolderReachTheTool) {
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", NO_BUS};
    TempDir bin;
    std::string args = bin.file("args.txt");
    for (const char *tool : {"zenity", "kdialog"}) {
        write_file(bin.file(tool), "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > '" + args +
                                       "'\necho /x.nds\n");
        fs::permissions(bin.file(tool), fs::perms::owner_all);
    }
    ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
    ASSERT_EQ(plat_picker_open("Dein Velmora-ROM; \"$(id)\"", "Nintendo DS ROM (*.nds, *.zip)",
                               "/games/Velmora sample/rom"),
              1);
    std::string chosen;
    EXPECT_EQ(picker_result(&chosen), 1);
    EXPECT_EQ(read_file(args),
              "--file-selection\n--title=Dein Velmora-ROM; \"$(id)\"\n"
              "--file-filter=Nintendo DS ROM (*.nds, *.zip) | *.[nN][dD][sS] *.[zZ][iI][pP]\n"
              "--filename=/games/Velmora sample/rom/\n");
    // Without zenity, kdialog gets the same.
    fs::remove(bin.file("zenity"));
    ASSERT_EQ(plat_picker_open("T", "Nintendo DS ROM (*.nds, *.zip)", "/games/rom"), 1);
    EXPECT_EQ(picker_result(&chosen), 1);
    EXPECT_EQ(read_file(args), "--title\nT\n--getopenfilename\n/games/rom\n"
                               "*.[nN][dD][sS] *.[zZ][iI][pP]|Nintendo DS ROM (*.nds, *.zip)\n");
    // The patterns, read as the tools read shell-style patterns.
    for (const char *name : {"velmora.nds", "VELMORA.NDS", "Velmora.Zip", "v.zIp"})
        EXPECT_EQ(fnmatch("*.[nN][dD][sS]", name, 0) == 0 ||
                      fnmatch("*.[zZ][iI][pP]", name, 0) == 0,
                  true)
            << name;
    EXPECT_NE(fnmatch("*.[nN][dD][sS]", "velmora.nds.txt", 0), 0);
}

// A private session bus (dbus-daemon) with, when asked for, the stand-in portal on it.
class Portal : public ::testing::Test {
  protected:
    TempDir dir;
    std::string address = "unix:path=" + dir.file("bus");
    std::string record = dir.file("record.txt");
    std::unique_ptr<ScopedEnv> bus_, path_;

    void SetUp() override {
        std::string cmd = "dbus-daemon --session --nofork --address='" + address +
                          "' >/dev/null 2>&1 & echo $! >'" + dir.file("bus.pid") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(wait_until([&] { return fs::exists(dir.file("bus")); }))
            << "dbus-daemon did not start: " << waited_for("its socket");
    }
    void TearDown() override {
        std::string cmd = "kill $(cat '" + dir.file("bus.pid") + "') 2>/dev/null";
        std::system(cmd.c_str());
        if (fs::exists(dir.file("standin.pid"))) {
            cmd = "kill $(cat '" + dir.file("standin.pid") + "') 2>/dev/null";
            std::system(cmd.c_str());
        }
    }
    // The tests' bus for this process, and a zenity first on PATH that answers
    // "/from/zenity.nds", while the test lasts.
    void use_bus_and_zenity() {
        bus_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address.c_str());
        fs::create_directory(dir.file("bin"));
        write_file(dir.file("bin/zenity"), "#!/bin/sh\necho /from/zenity.nds\n");
        fs::permissions(dir.file("bin/zenity"), fs::perms::owner_all);
        std::string path = dir.file("bin") + ":/usr/bin:/bin";
        path_ = std::make_unique<ScopedEnv>("PATH", path.c_str());
    }
    void stop_portal() {
        std::string cmd = "kill $(cat '" + dir.file("standin.pid") + "')";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void start_portal(const std::string &answer) {
        fs::remove(record);
        std::string cmd = "DBUS_SESSION_BUS_ADDRESS='" + address + "' '" PORTAL_STANDIN_BIN "' '" +
                          record + "' '" + answer + "' & echo $! >'" + dir.file("standin.pid") +
                          "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(wait_until([&] {
            return read_file(record).find("ready\n") != std::string::npos;
        })) << "no stand-in portal: "
            << waited_for("its \"ready\"");
    }
};

TEST_F(Portal, AnswersOfThePortal) {
    const std::string choose_deep = "choose file://" + DEEP_ROM;
    struct {
        const char *answer;
        int result;
        const char *path;
    } cases[] = {
        {"choose file:///roms/my%20rom.NDS", 1, "/roms/my rom.NDS"},
        {choose_deep.c_str(), 1, DEEP_ROM.c_str()},
        {"choose https://example.org/rom.nds", -2, ""},
        {"shape uris-s", -2, ""},
        // the player closed the dialog: Cancel, or Escape and the close box
        {"cancel", -1, ""},
        {"close", -1, ""},
        // no dialog from the portal: zenity is asked instead (a portal that answers 2 at once
        // never showed one: its back end couldn't start)
        {"broken", 1, "/from/zenity.nds"},
        {"error", 1, "/from/zenity.nds"},
        {"response 3", 1, "/from/zenity.nds"},
        {"shape a{ss}", 1, "/from/zenity.nds"},
        {"shape a{uv}", 1, "/from/zenity.nds"},
        {"shape a{tv}", 1, "/from/zenity.nds"},
        // only the portal itself answers for the portal
        {"stranger", 1, "/roms/real.nds"},
    };
    // A zenity that would answer otherwise: it must not be asked while a portal answers.
    use_bus_and_zenity();
    for (const auto &c : cases) {
        start_portal(c.answer);
        plat_picker_window(nullptr);
        ASSERT_EQ(plat_picker_open("Dein Velmora-ROM", "Nintendo DS ROM (*.nds, *.zip)",
                                   "/games/Velmora sample/rom"),
                  1);
        std::string chosen;
        EXPECT_EQ(picker_result(&chosen), c.result) << c.answer;
        if (c.result == 1) {
            EXPECT_EQ(chosen, c.path) << c.answer;
        }
        std::string asked = read_file(record);
        EXPECT_NE(asked.find("parent \ntitle Dein Velmora-ROM\n"), std::string::npos) << asked;
        EXPECT_NE(asked.find("\nmodal true\n"), std::string::npos) << asked;
        EXPECT_NE(asked.find("\nfilter Nintendo DS ROM (*.nds, *.zip)\n"
                             "pattern *.[nN][dD][sS]\npattern *.[zZ][iI][pP]\n"),
                  std::string::npos)
            << asked;
        EXPECT_NE(asked.find("\nfolder /games/Velmora sample/rom\n"), std::string::npos) << asked;
    }
}

// A portal that takes the request and then says nothing: the wait ends when it leaves the
// bus, or when the player gives it up, and zenity is asked instead.
TEST_F(Portal, SilentPortalIsNotWaitedForEver) {
    use_bus_and_zenity();
    for (bool leaves : {true, false}) {
        const char *how = leaves ? "the portal leaves" : "the player gives up";
        start_portal("silent");
        ASSERT_EQ(plat_picker_open("T", "Nintendo DS ROM (*.nds, *.zip)", ""), 1) << how;
        ASSERT_TRUE(wait_until([&] {
            return read_file(record).find("silent\n") != std::string::npos;
        })) << waited_for("the request taken");
        std::string none;
        EXPECT_EQ(plat_picker_poll(&none), 0) << how;
        if (leaves)
            stop_portal();
        else
            EXPECT_EQ(plat_picker_give_up(), 1);
        std::string chosen;
        EXPECT_EQ(picker_result(&chosen), 1) << how;
        EXPECT_EQ(chosen, "/from/zenity.nds") << how;
        // zenity's dialog is one the player sees: nothing to give up
        EXPECT_EQ(plat_picker_give_up(), 0) << how;
        if (!leaves) stop_portal();
    }
}

// A bus without a portal on it: zenity is asked instead.
TEST_F(Portal, NoPortalFallsThroughToZenity) {
    use_bus_and_zenity();
    ASSERT_EQ(plat_picker_open("T", "Nintendo DS ROM (*.nds, *.zip)", ""), 1);
    std::string chosen;
    EXPECT_EQ(picker_result(&chosen), 1);
    EXPECT_EQ(chosen, "/from/zenity.nds");
}
