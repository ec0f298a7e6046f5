// A game folder whose path is longer than 260 characters, where the system takes long paths
// (Wine always; Windows 10 and 11 with long paths switched on, the manifest asking): the
// launcher's settings are read and written there as anywhere else. The whole launcher in such a
// folder is tests/win32/long_path_wine.sh's: it starts it from the shell, since a program that
// deep can't be started with CreateProcess.
#include "app/app.h"
#include "core/ini.h"
#include "platform.h"
#include "screen/screen.h"
#include "shown_settings.h"
#include "test_util.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;

namespace {

fs::path from_utf8(const std::string &s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string to_utf8(const fs::path &p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The sample project (tools/test-windows.sh lays it out) copied into a folder far deeper than
// 260 characters.
class LongPath : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path proj;

    void SetUp() override {
        std::string sample;
        ASSERT_EQ(plat_get_env("VLMR_TEST_WIN_SAMPLE", &sample), 1)
            << "run through tools/test-windows.sh, which lays out the sample";
        fs::path deep = dir.path();
        while (deep.native().size() < 300) deep /= "a folder to make the path longer";
        proj = deep / "Velmora Ravere";
        std::error_code ec;
        fs::create_directories(proj, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::copy(from_utf8(sample), proj, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_GT(proj.native().size(), 300u);
    }
    std::string at(const std::string &rel) { return to_utf8(proj / from_utf8(rel)); }
    bool has(const std::string &rel) { return fs::exists(proj / from_utf8(rel)); }
};

} // namespace

TEST_F(LongPath, SettingsAreReadAndWrittenThere) {
    std::string home;
    ASSERT_EQ(plat_get_cwd(&home), 1);
    ASSERT_EQ(plat_set_cwd(at("game").c_str()), 1) << "the working folder: " << GetLastError();
    write_file(at("game\\settings.ini"), "menu_language = german\nvolume = 70\n");
    settings_read();
    EXPECT_EQ(g_settings.lang, 3);
    EXPECT_EQ(g_settings.volume, 70);
    EXPECT_EQ(settings_set("volume", "40"), 1);
    EXPECT_EQ(settings_update("launcher.ini", "size", "125"), 1);
    settings_read();
    EXPECT_EQ(g_settings.volume, 40);
    EXPECT_NE(read_file(at("game\\settings.ini")).find("volume = 40"), std::string::npos);
    EXPECT_NE(read_file(at("game\\settings.ini")).find("menu_language = german"),
              std::string::npos);
    EXPECT_NE(read_file(at("game\\launcher.ini")).find("size = 125"), std::string::npos);
    EXPECT_FALSE(has("game\\settings.ini.tmp"));
    plat_set_cwd(home.c_str());
    show_setting(&screen_settings::lang, 1);
    show_setting(&screen_settings::volume, 100);
}
