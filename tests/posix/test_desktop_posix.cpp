// The launcher on the desktop: its entry in the applications menu (its text, where it goes,
// adding and removing it with its icons, all under a home folder of the test's own), and the
// X11 desktop's scale.
#include "../test_util.h"
#include "app/app.h"
#include "platform.h"
#include "posix/platform_posix_window.h"
#include "screen/screen.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>

namespace {

struct quoting_case {
    const char *what, *path, *exec;
};

TEST(MenuEntry, ExecQuotesThePathAsDesktopEntriesRead) {
    const quoting_case CASES[] = {
        {"plain", "/home/ana/vlmr/game/vlmr-launcher", "\"/home/ana/vlmr/game/vlmr-launcher\""},
        {"spaces", "/home/ana/My Games/vlmr", "\"/home/ana/My Games/vlmr\""},
        {"a field code's percent", "/g/100%/vlmr", "\"/g/100%%/vlmr\""},
        {"double quote", "/g/\"a\"/vlmr", "\"/g/\\\\\"a\\\\\"/vlmr\""},
        {"dollar and backtick", "/g/$HOME`x`/vlmr", "\"/g/\\\\$HOME\\\\`x\\\\`/vlmr\""},
        {"backslash", "/g/a\\b/vlmr", "\"/g/a\\\\\\\\b/vlmr\""},
        {"UTF-8", "/home/zoë/jeux/vlmr", "\"/home/zoë/jeux/vlmr\""},
        {"single quote and semicolon", "/g/it's;x/vlmr", "\"/g/it's;x/vlmr\""},
        {"a line break can't be written", "/g/a\nb/vlmr", ""},
        {"nor a tab", "/g/a\tb/vlmr", ""},
    };
    for (const quoting_case &c : CASES) EXPECT_EQ(menu_exec_quoted(c.path), c.exec) << c.what;
}

TEST(MenuEntry, TextNamesTheLauncherItsIconAndWindowClass) {
    EXPECT_EQ(menu_entry_text("/home/ana/My Games/vlmr-launcher"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Velmora Ravere\n"
              "Icon=velmora-ravere\n"
              "Exec=\"/home/ana/My Games/vlmr-launcher\"\n"
              "Terminal=false\n"
              "Categories=Game;\n"
              "StartupWMClass=velmora-ravere\n");
    EXPECT_EQ(menu_entry_text("/a\nb"), "");
}

struct home_case {
    const char *what, *xdg, *home, *folder; // folder null: none
};

TEST(MenuEntry, HomeFollowsTheBaseFolderRules) {
    const home_case CASES[] = {
        {"XDG_DATA_HOME wins", "/data/me", "/home/me", "/data/me"},
        {"a relative XDG_DATA_HOME is ignored", "data", "/home/me", "/home/me/.local/share"},
        {"an empty XDG_DATA_HOME is ignored", "", "/home/me", "/home/me/.local/share"},
        {"no XDG_DATA_HOME", nullptr, "/home/me", "/home/me/.local/share"},
        {"HOME with a trailing slash", nullptr, "/home/me/", "/home/me/.local/share"},
        {"no HOME", nullptr, nullptr, nullptr},
        {"a relative HOME", nullptr, "me", nullptr},
    };
    for (const home_case &c : CASES) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        std::string folder = "unchanged";
        EXPECT_EQ(plat_menu_home(&folder), c.folder ? 1 : 0) << c.what;
        if (c.folder) {
            EXPECT_EQ(folder, c.folder) << c.what;
        }
    }
}

// A home folder of the test's own, and the files the entry puts there.
class MenuEntryFiles : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
    ScopedEnv home{"HOME", dir.utf8()};
    const std::string share = dir.file(".local/share");
    const std::string entry = share + "/applications/velmora-ravere.desktop";

    void SetUp() override { menu_entry_forget(); }
    void TearDown() override { menu_entry_forget(); }

    std::string icon(int size) const {
        return share + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
               "/apps/velmora-ravere.png";
    }
    static std::string self() {
        std::string path;
        EXPECT_TRUE(plat_self_path(&path));
        return path;
    }
    // Every file the entry writes, and nothing left under a temporary name.
    void expect_written() const {
        EXPECT_EQ(read_file(entry), menu_entry_text(self()));
        for (int size : {48, 64, 128, 256}) {
            std::string png = read_file(icon(size));
            int w = 0, h = 0, comp = 0;
            ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc *>(png.data()),
                                              static_cast<int>(png.size()), &w, &h, &comp))
                << size;
            EXPECT_EQ(w, size);
            EXPECT_EQ(h, size);
        }
        for (const auto &f : std::filesystem::recursive_directory_iterator(share))
            EXPECT_NE(f.path().extension(), ".tmp") << f.path();
    }
    void expect_removed() const {
        EXPECT_FALSE(std::filesystem::exists(entry));
        for (int size : {48, 64, 128, 256}) EXPECT_FALSE(std::filesystem::exists(icon(size)));
    }
};

TEST_F(MenuEntryFiles, APressAddsTheEntryAndItsIconsAndTheNextRemovesThem) {
    EXPECT_EQ(menu_entry_shown(), 1);
    EXPECT_EQ(menu_entry_present(), 0);
    ASSERT_EQ(menu_entry_toggle(), 1);
    expect_written();
    EXPECT_EQ(menu_entry_present(), 1);
    ASSERT_EQ(menu_entry_toggle(), 1);
    expect_removed();
    EXPECT_EQ(menu_entry_present(), 0);
    // and again: nothing of the first time is in the way
    ASSERT_EQ(menu_entry_toggle(), 1);
    expect_written();
}

TEST_F(MenuEntryFiles, AnotherCopysEntryIsReplacedByThisOne) {
    std::filesystem::create_directories(share + "/applications");
    write_file(entry, menu_entry_text("/elsewhere/vlmr-launcher"));
    menu_entry_forget();
    EXPECT_EQ(menu_entry_present(), 0);
    ASSERT_EQ(menu_entry_toggle(), 1);
    expect_written();
}

TEST_F(MenuEntryFiles, AnEntryRemovedByHandIsSeenWhenLookedAtAgain) {
    ASSERT_EQ(menu_entry_toggle(), 1);
    EXPECT_EQ(menu_entry_present(), 1);
    std::filesystem::remove(entry);
    EXPECT_EQ(menu_entry_present(), 1); // looked at once, until the options open again
    menu_entry_forget();
    EXPECT_EQ(menu_entry_present(), 0);
}

TEST_F(MenuEntryFiles, AFolderThatCantBeWrittenFailsAndLeavesNoEntry) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    std::filesystem::create_directories(share + "/applications");
    chmod((share + "/applications").c_str(), 0555);
    EXPECT_EQ(menu_entry_toggle(), 0);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(menu_entry_present(), 0);
    chmod((share + "/applications").c_str(), 0755);
}

TEST_F(MenuEntryFiles, AFileWhereAFolderShouldBeFailsTheAdd) {
    std::filesystem::create_directories(share);
    write_file(share + "/icons", "not a folder");
    EXPECT_EQ(menu_entry_toggle(), 0);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(menu_entry_present(), 0);
}

} // namespace

namespace {

TEST(DesktopScale, XftDpiIsReadFromTheResources) {
    const struct {
        const char *what, *resources;
        double dpi;
    } CASES[] = {
        {"as xrdb writes it", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
        {"spaces, no line end", "Xcursor.size: 48\nXft.dpi :  144 ", 144},
        {"a fraction", "Xft.dpi:\t120.5\n", 120.5},
        {"the last one stands", "Xft.dpi:\t96\nXft.dpi:\t192\n", 192},
        {"none", "Xft.antialias:\t1\n", 0},
        {"empty", "", 0},
        {"another program's", "xterm*Xft.dpi:\t192\nXft.dpiX:\t192\n", 0},
        {"not a number", "Xft.dpi:\tlarge\n", 0},
        {"a number and more", "Xft.dpi:\t192dpi\n", 0},
        {"zero", "Xft.dpi:\t0\n", 0},
        {"negative", "Xft.dpi:\t-96\n", 0},
        {"a bad one after a good one", "Xft.dpi:\t144\nXft.dpi:\tnone\n", 144},
        {"CRLF", "Xft.dpi:\t168\r\n", 168},
    };
    for (const auto &c : CASES) EXPECT_EQ(plat_xft_dpi(c.resources), c.dpi) << c.what;
}

TEST(DesktopScale, ScaleIsTheDesktopsQuarterStep) {
    const struct {
        const char *gdk;
        double xft, screen;
        int scale;
    } CASES[] = {
        {nullptr, 96, 96, 100},  {nullptr, 192, 96, 200}, {nullptr, 144, 96, 150},
        {nullptr, 120, 96, 125}, {nullptr, 168, 96, 175}, {nullptr, 110, 96, 125},
        {nullptr, 100, 0, 100},  {nullptr, 72, 0, 100},   {nullptr, 960, 0, 400},
        {nullptr, 0, 192, 200},  {nullptr, 0, 100, 100},  {nullptr, 0, 0, 100},
        {"2", 96, 96, 200},      {"1", 192, 96, 100},     {" 3 ", 96, 0, 300},
        {"9", 0, 0, 400},        {"0", 192, 0, 200},      {"-2", 192, 0, 200},
        {"1.5", 144, 0, 150},    {"two", 0, 0, 100},      {"", 120, 0, 125},
    };
    for (const auto &c : CASES)
        EXPECT_EQ(plat_scale_pick(c.gdk, c.xft, c.screen), c.scale)
            << "GDK_SCALE " << (c.gdk ? c.gdk : "unset") << ", Xft.dpi " << c.xft << ", screen "
            << c.screen;
}

} // namespace
