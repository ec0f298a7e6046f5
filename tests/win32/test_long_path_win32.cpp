// A project in a folder whose path is longer than 260 characters, where the system takes long
// paths (Wine always; Windows 10 and 11 with long paths switched on, the manifest asking): the
// launcher started there finds its project and its game folder, reads the settings and writes
// them, and builds as anywhere else.
#include "headless_report.h"
#include "launcher.h"
#include "lnch_ini.h"
#include "lnch_proc.h"
#include "lnch_text.h"
#include "platform.h"
#include "test_util.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

    report run(const std::string &exe_rel, std::vector<std::string> env) {
        env.insert(env.end(), {"VLMR_LAUNCHER_HEADLESS=1", "VLMR_SAMPLE_BUILD_PACE=0",
                               "VLMR_SAMPLE_PACK_PACE=0.01", "VLMR_NOPAUSE=1",
                               "VLMR_UPDATE_SOURCE=" + at("no-such-source")});
        std::vector<const char *> envp;
        for (auto &e : env) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        std::string exe = at(exe_rel);
        const char *argv[] = {exe.c_str(), nullptr};
        report r;
        proc *p = proc_start(argv, envp.data(), dir.utf8().c_str());
        if (!p) return r;
        char line[1024];
        int got;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while ((got = proc_read_line(p, line, sizeof line)) != -1) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "waited 600 s for the launcher's end";
                break;
            }
            if (got == 1)
                report_take_line(&r, line);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.code = proc_exit_code(p);
        proc_free(p);
        return r;
    }
};

} // namespace

TEST_F(LongPath, LauncherFindsItsProjectReadsItsSettingsAndBuilds) {
    write_file(at("game\\settings.ini"), "menu_language = french\n");
    std::string french_rom_line = std::string(tr_in("st_rom_drop", 2)) + " | ";
    // Started in the project's root (no copy in game\ yet), then from game\ itself.
    fs::copy_file(at("game\\vlmr-launcher.exe"), at("vlmr-launcher.exe"));
    fs::remove(at("game\\vlmr-launcher.exe"));
    report r = run("vlmr-launcher.exe", {});
    EXPECT_EQ(r.first, "update=skipped build=idle pack=idle online=0 can_play=0");
    EXPECT_EQ(r.install, french_rom_line) << "settings.ini of game\\, read";
    EXPECT_EQ(r.code, 1);
    fs::rename(at("vlmr-launcher.exe"), at("game\\vlmr-launcher.exe"));
    r = run("game\\vlmr-launcher.exe", {"VLMR_LAUNCHER_ROM=" + at("sample-rom\\velmora.nds")});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(at("rom\\vlm-rom.nds")), read_file(at("sample-rom\\velmora.nds")));
    EXPECT_TRUE(has("game\\vlmr.exe"));
    EXPECT_TRUE(has("game\\data\\vlmr.nds"));
}

TEST_F(LongPath, SettingsAreReadAndWrittenThere) {
    std::string home;
    ASSERT_EQ(plat_get_cwd(&home), 1);
    ASSERT_EQ(plat_set_cwd(at("game").c_str()), 1) << "the working folder: " << GetLastError();
    write_file(at("game\\settings.ini"), "menu_language = german\nvolume = 70\n");
    settings_read();
    EXPECT_EQ(g_lang, 3);
    EXPECT_EQ(g_volume, 70);
    EXPECT_EQ(settings_set("volume", "40"), 1);
    EXPECT_EQ(settings_update("launcher.ini", "size", "125"), 1);
    settings_read();
    EXPECT_EQ(g_volume, 40);
    EXPECT_NE(read_file(at("game\\settings.ini")).find("volume = 40"), std::string::npos);
    EXPECT_NE(read_file(at("game\\settings.ini")).find("menu_language = german"),
              std::string::npos);
    EXPECT_NE(read_file(at("game\\launcher.ini")).find("size = 125"), std::string::npos);
    EXPECT_FALSE(has("game\\settings.ini.tmp"));
    plat_set_cwd(home.c_str());
    g_lang = 1, g_volume = 100;
}
