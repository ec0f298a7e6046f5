// Whole runs of vlmr-launcher.exe, headless, against the Windows sample project (BUILD.bat
// through cmd.exe, the cross-built stand-ins, launcher-apply.bat with robocopy and tar): the
// report's lines and the files left on disk. The cases and their expected lines are those of
// the Linux runs; where a line differs, the case says why.
//
// tools/test-windows.sh lays out the sample once (tools/make_sample.sh --windows) and passes
// it in VLMR_TEST_WIN_SAMPLE, with the stand-ins' folder in VLMR_TEST_WIN_STANDINS
// (for tar.exe and robocopy.exe); each test works on a copy of its own.
#include "headless_report.h"
#include "lnch_proc.h"
#include "platform.h"
#include "test_util.h"
#include "win_test_util.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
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

// Windows' tar.exe, which Wine lacks, and robocopy.exe, which Wine only stubs (it copies
// nothing), stood in for by ours in the system folder while the object lives.
class ScopedSystemTools {
  public:
    ScopedSystemTools() {
        std::string standins;
        wchar_t system[MAX_PATH];
        UINT n = GetSystemDirectoryW(system, MAX_PATH);
        if (!plat_get_env("VLMR_TEST_WIN_STANDINS", &standins) || n == 0 || n >= MAX_PATH) return;
        fs::path folder(std::wstring(system, n));
        ok_ = true;
        for (const char *tool : {"tar.exe", "robocopy.exe"}) {
            fs::path target = folder / tool, saved = folder / (std::string(tool) + ".wine");
            std::error_code ec;
            if (fs::exists(target) && !fs::exists(saved)) fs::rename(target, saved, ec);
            fs::copy_file(from_utf8(standins) / tool, target, fs::copy_options::overwrite_existing,
                          ec);
            ok_ = ok_ && !ec;
            placed_.push_back({target, saved});
        }
    }
    ~ScopedSystemTools() {
        for (const auto &[target, saved] : placed_) {
            std::error_code ec;
            fs::remove(target, ec);
            if (fs::exists(saved)) fs::rename(saved, target, ec);
        }
    }
    bool ok() const { return ok_; }

  private:
    std::vector<std::pair<fs::path, fs::path>> placed_;
    bool ok_ = false;
};

// A zip of stored entries (name, bytes), enough for archives of odd shapes.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &entries) {
    auto crc32 = [](const std::string &s) {
        uint32_t c = 0xFFFFFFFF;
        for (unsigned char b : s) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    auto u16 = [](std::string *o, uint32_t v) { o->append({char(v), char(v >> 8)}); };
    auto u32 = [&](std::string *o, uint32_t v) { u16(o, v & 0xFFFF), u16(o, v >> 16); };
    std::string out, central;
    for (const auto &[name, data] : entries) {
        uint32_t at = static_cast<uint32_t>(out.size()), crc = crc32(data);
        uint32_t size = static_cast<uint32_t>(data.size());
        u32(&out, 0x04034b50), u16(&out, 10), u16(&out, 0), u16(&out, 0), u32(&out, 0);
        u32(&out, crc), u32(&out, size), u32(&out, size);
        u16(&out, static_cast<uint32_t>(name.size())), u16(&out, 0);
        out += name + data;
        u32(&central, 0x02014b50), u16(&central, 20), u16(&central, 10), u16(&central, 0);
        u16(&central, 0), u32(&central, 0), u32(&central, crc), u32(&central, size);
        u32(&central, size), u16(&central, static_cast<uint32_t>(name.size()));
        u16(&central, 0), u16(&central, 0), u16(&central, 0), u16(&central, 0);
        u32(&central, 0), u32(&central, at);
        central += name;
    }
    uint32_t at = static_cast<uint32_t>(out.size()), count = static_cast<uint32_t>(entries.size());
    out += central;
    u32(&out, 0x06054b50), u16(&out, 0), u16(&out, 0), u16(&out, count), u16(&out, count);
    u32(&out, static_cast<uint32_t>(central.size())), u32(&out, at), u16(&out, 0);
    return out;
}

class WinHeadless : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path proj = dir.path() / "sample project";

    void SetUp() override {
        std::string sample;
        ASSERT_EQ(plat_get_env("VLMR_TEST_WIN_SAMPLE", &sample), 1)
            << "run through tools/test-windows.sh, which lays out the sample";
        std::error_code ec;
        fs::copy(from_utf8(sample), proj, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    std::string at(const std::string &rel) { return to_utf8(proj / from_utf8(rel)); }
    bool has(const std::string &rel) { return fs::exists(proj / from_utf8(rel)); }
    std::string rom() { return at("sample-rom\\velmora.nds"); }
    std::string online() { return "VLMR_UPDATE_SOURCE=" + at("update-source"); }
    std::string offline() { return "VLMR_UPDATE_SOURCE=" + at("no-such-source"); }
    std::string version() { return read_file(at("runtime\\version.h")); }

    report run(std::vector<std::string> env,
               const std::string &exe_rel = "game\\vlmr-launcher.exe") {
        env.insert(env.end(), {"VLMR_LAUNCHER_HEADLESS=1", "VLMR_SAMPLE_BUILD_PACE=0",
                               "VLMR_SAMPLE_PACK_PACE=0.01", "VLMR_NOPAUSE=1"});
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
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while ((got = proc_read_line(p, line, sizeof line)) != -1) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the launcher never ended";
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

TEST_F(WinHeadless, FirstStartOfflineWithoutRom) {
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=idle pack=idle online=0 can_play=0");
    EXPECT_EQ(r.download, "Waiting | can't reach GitHub (test source)");
    EXPECT_EQ(r.install, "Choose your Velmora ROM (European or American, .nds or .zip), or drop "
                         "it on this window | ");
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.news.size(), 3u) << "the local notes";
    EXPECT_TRUE(r.news[0].starts_with("v3.2  ")) << r.news[0];
    EXPECT_FALSE(has("rom\\vlm-rom.nds"));
}

TEST_F(WinHeadless, RomTakenInAndBuiltOffline) {
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(r.download, "Offline: updates not checked | ");
    EXPECT_EQ(r.install, "Offline: updates not checked | v3.2");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(at("rom\\vlm-rom.nds")), read_file(rom()));
    EXPECT_FALSE(has("rom\\vlm-rom.nds.part"));
    EXPECT_TRUE(has("game\\vlmr.exe"));
    EXPECT_TRUE(has("game\\data\\vlmr.nds"));
    EXPECT_TRUE(has("build\\build.log"));
    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
}

TEST_F(WinHeadless, ZipRomAndRomFoundInTheFolder) {
    fs::copy_file(at("sample-rom\\velmora.zip"), at("rom\\Mine.ZIP"));
    write_file(at("rom\\vlm-rom.txt"), "not a rom");
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(read_file(at("rom\\vlm-rom.zip")), read_file(at("rom\\Mine.ZIP")));
}

TEST_F(WinHeadless, OnlineUpdateApplyBuildAndPack) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, "Everything is downloaded | ");
    EXPECT_EQ(r.install, "Everything is up to date, ready to play! | v3.3 \xC2\xB7 hd-pack-2");
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.news.size(), 3u);
    EXPECT_TRUE(r.news[0].starts_with("v3.3 ")) << r.news[0];
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
    // robocopy kept the version before, whole, and never touched what it must leave alone.
    EXPECT_FALSE(has("update\\previous\\backup-whole.txt")) << "the marker belongs to one update";
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos);
    EXPECT_FALSE(has("update\\previous\\game"));
    EXPECT_FALSE(has("update\\previous\\rom"));
    EXPECT_TRUE(has("CHANGES.md")) << "a file only the new version has";
    EXPECT_FALSE(has("update\\new"));
    EXPECT_FALSE(has("update\\download.zip")) << "the build completed the update";
    EXPECT_TRUE(has("update\\rollback.bat"));
    EXPECT_TRUE(has("update\\launcher-apply.bat"));
    EXPECT_TRUE(has("game\\textures\\hd-pack\\hd-pack.txt"));
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(read_file(at("game\\hd-pack-status.txt")).substr(0, 8), "uptodate");
}

constexpr const char *NO_TAR =
    "tar: Windows' tar.exe is missing (Windows 10 version 1803 or later is needed) | ";

// Without tar.exe (Windows before 10 1803, and Wine), the apply says so and keeps the archive:
// no Linux counterpart, where unzip or bsdtar is looked for instead. cmd's echo keeps the
// blank before "&"; the launcher shows the reason without it.
TEST_F(WinHeadless, NoTarKeepsTheDownloadAndSaysWhy) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    report r = run({online()});
    EXPECT_EQ(r.first, "update=failed build=idle pack=idle online=1 can_play=0");
    EXPECT_EQ(r.install, NO_TAR);
    EXPECT_TRUE(has("update\\download.zip")) << "kept: never taken for a damaged one";
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
}

// A game not built yet still shows the apply's failure, not "Choose your ROM": a ROM chosen
// then would meet the same failure again.
TEST_F(WinHeadless, ChooseYourRomNeverHidesAFailedApply) {
    fs::create_directories(proj / "update");
    fs::copy_file(at("update-source\\stable.zip"), at("update\\download.zip"));
    for (bool with_rom : {false, true}) {
        std::vector<std::string> env = {offline()};
        if (with_rom) env.push_back("VLMR_LAUNCHER_ROM=" + rom());
        report r = run(env);
        EXPECT_EQ(r.first, "update=failed build=idle pack=idle online=0 can_play=0") << with_rom;
        EXPECT_EQ(r.install, NO_TAR) << with_rom;
    }
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=0 can_play=1");
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
}

TEST_F(WinHeadless, UpdatesSwitchedOffOnlySayItIsOut) {
    write_file(at("game\\settings.ini"), "update_check = 0\nmode = classic\n");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=1 can_play=1");
    EXPECT_EQ(r.download, "Version v3.3 is out (updates are off in the settings) | ");
    EXPECT_FALSE(has("update\\download.zip"));
}

TEST_F(WinHeadless, WaitingDownloadIsResumedOffline) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::create_directories(proj / "update");
    fs::copy_file(at("update-source\\stable.zip"), at("update\\download.zip"));
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=0 can_play=1");
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
    EXPECT_FALSE(has("update\\download.zip"));
}

// The pointer names update\rollback.bat, the script of this system.
TEST_F(WinHeadless, FailedBuildAfterUpdatePointsBackAndIsResumed) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_SAMPLE_BUILD_FAIL=no compiler"});
    EXPECT_EQ(r.first, "update=done build=failed pack=idle online=1 can_play=0");
    EXPECT_EQ(r.install, "BUILD FAILED: no compiler (to go back to the version before: "
                         "update\\rollback.bat) | ");
    EXPECT_TRUE(has("update\\download.zip")) << "kept for the next run";
    // The resume keeps the copy of the version before: it is the one to go back to.
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos);
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos);
}

TEST_F(WinHeadless, BuildFailureWithoutUpdate) {
    report r =
        run({offline(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_SAMPLE_BUILD_FAIL=tools missing"});
    EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0");
    EXPECT_EQ(r.install, "BUILD FAILED: tools missing | ");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_file(at("build\\build.log")).find("tools missing"), std::string::npos);
}

TEST_F(WinHeadless, DamagedDownloadIsDeletedAndTheRunGoesOn) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    write_file(at("game\\settings.ini"), "mode = classic\n");
    write_file(at("update-source\\stable.zip"), "PK but not really a zip archive at all");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=1 can_play=0");
    EXPECT_EQ(r.download, "The downloaded update was damaged: it will be downloaded again | ");
    EXPECT_EQ(r.install, "Updating the game\xE2\x80\xA6 | v3.2");
    EXPECT_FALSE(has("update\\download.zip"));
}

TEST_F(WinHeadless, HtmlInsteadOfArchive) {
    write_file(at("update-source\\stable.zip"), "<html>rate limited</html>");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=0");
    EXPECT_EQ(r.download, "Download failed: GitHub didn't send a zip file | ");
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_FALSE(has("update\\download.zip.part"));
}

// An archive without a project goes as a damaged one does, and locks nothing.
TEST_F(WinHeadless, ArchiveWithoutProjectLocksNothing) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    write_file(at("update-source\\stable.zip"), stored_zip({{"top/readme.txt", "no build"}}));
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=done online=1 can_play=0");
    EXPECT_EQ(r.download, "The downloaded update was damaged: it will be downloaded again | ");
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
}

TEST_F(WinHeadless, RomThatCannotBeCopied) {
    fs::create_directories(proj / "a folder.nds");
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + at("a folder.nds")});
    EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0");
    EXPECT_TRUE(r.install.starts_with("Your ROM couldn't be copied (error ")) << r.install;
    EXPECT_FALSE(has("rom\\vlm-rom.nds"));
    EXPECT_FALSE(has("rom\\vlm-rom.nds.part"));
}

TEST_F(WinHeadless, PackOutcomes) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    write_file(at("update-source\\stable\\runtime\\version.h"),
               "\n#define VLMR_VERSION \"v3.2\"\n");
    for (const auto &c : PACK_OUTCOMES) {
        report r = run({online(), std::string("VLMR_SAMPLE_PACK_FAIL=") + c.fail});
        EXPECT_EQ(r.first, c.first) << c.fail;
        EXPECT_EQ(r.download, c.download) << c.fail;
        EXPECT_FALSE(has("game\\textures\\hd-pack\\hd-pack.txt")) << c.fail;
    }
    fs::remove(at("game\\hd-pack.exe"));
    report r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=failed online=1 can_play=0");
    EXPECT_EQ(r.download, "The HD pack tool is missing: choose Classic in OPTIONS to play now | ");
    write_file(at("game\\settings.ini"), "mode = classic\n");
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=1 can_play=1");
}

// The stand-in game writes "\n" itself, so the line is the same as on Linux.
TEST_F(WinHeadless, PlayStartsTheGame) {
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_LAUNCHER_PLAY=1"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(std::find(r.other.begin(), r.other.end(), "play=started 0"), r.other.end());
    for (int i = 0; i < 500 && !has("game\\game-ran.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_file(at("game\\game-ran.txt")), "vlmr ran VLMR_LAUNCHER=1\n");
}

TEST_F(WinHeadless, FrenchReport) {
    write_file(at("game\\settings.ini"), "menu_language = french\n");
    report r = run({offline()});
    EXPECT_EQ(r.install,
              "Choisissez votre ROM de Velmora (européenne ou américaine, .nds ou .zip) ou "
              "déposez-la sur cette fenêtre | ");
}

// Batch texts in place of the Linux shell texts; the same outcomes.
TEST_F(WinHeadless, BuildScriptFaults) {
    struct {
        const char *name, *script; // null: no build script at all
        const char *first, *install;
    } cases[] = {
        {"missing", nullptr, "update=skipped build=failed pack=idle online=0 can_play=0",
         "The build stopped: build/build.log says why | "},
        {"garbage then success",
         "@echo off\r\necho  progress x\r\necho progress 2 no\r\nmkdir game\\data\r\n"
         "copy /y rom\\vlm-rom.nds game\\data\\vlmr.nds >nul\r\n"
         "copy /y tools\\vlmr-game.exe game\\vlmr.exe >nul\r\n",
         "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2"},
        {"last failure line wins",
         "@echo off\r\necho BUILD FAILED: first\r\necho BUILD FAILED: second\r\nexit /b 1\r\n",
         "update=skipped build=failed pack=idle online=0 can_play=0", "BUILD FAILED: second | "},
        {"failure line but exit 0",
         "@echo off\r\necho BUILD FAILED: not really\r\nmkdir game\\data\r\n"
         "copy /y rom\\vlm-rom.nds game\\data\\vlmr.nds >nul\r\n"
         "copy /y tools\\vlmr-game.exe game\\vlmr.exe >nul\r\nexit /b 0\r\n",
         "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2"},
        {"exit code 3 without a word", "@echo off\r\nexit /b 3\r\n",
         "update=skipped build=failed pack=idle online=0 can_play=0",
         "The build stopped: build/build.log says why | "},
    };
    for (const auto &c : cases) {
        fs::remove_all(proj / "game" / "data");
        fs::remove(proj / "game" / "vlmr.exe");
        if (c.script)
            write_file(at("BUILD.bat"), c.script);
        else
            fs::remove(proj / "BUILD.bat");
        report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()});
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.install, c.install) << c.name;
    }
}

TEST_F(WinHeadless, ClosingTheLauncherEndsTheBuild) {
    // A build that starts a long-running tool of its own, which writes its process number.
    write_file(at("BUILD.bat"), "@echo off\r\necho progress 0.4 Compiling\r\n\"" +
                                    test_child_path() + "\" tree tool.pid\r\n");
    ScopedEnv headless("VLMR_LAUNCHER_HEADLESS", "1");
    ScopedEnv rom_env("VLMR_LAUNCHER_ROM", rom());
    ScopedEnv source("VLMR_UPDATE_SOURCE", at("no-such-source"));
    HANDLE launcher = start_outside_job("\"" + at("game\\vlmr-launcher.exe") + "\"");
    ASSERT_NE(launcher, nullptr);
    DWORD tool = wait_for_pid_file(at("tool.pid"));
    ASSERT_NE(tool, 0u) << "the build's tool never started";
    EXPECT_FALSE(process_gone_within(tool, 200)) << "it runs while the launcher does";
    kill_process(launcher);
    EXPECT_TRUE(process_gone_within(tool, 10000)) << "the job took the build and its tool along";
}

// The options answer as command-line programs do, from the GUI program too.
TEST_F(WinHeadless, CommandLineOptions) {
    struct {
        const char *arg;
        int code;
        const char *starts;
    } cases[] = {
        {"--version", 0, "vlmr-launcher 1."},
        {"--help", 0, "usage: vlmr-launcher"},
        {"--bogus", 2, "vlmr-launcher: unknown option --bogus"},
    };
    std::string exe = at("game\\vlmr-launcher.exe");
    for (const auto &c : cases) {
        const char *argv[] = {exe.c_str(), c.arg, nullptr};
        proc *p = proc_start(argv, nullptr, dir.utf8().c_str());
        ASSERT_NE(p, nullptr);
        std::string out;
        char line[1024];
        int got;
        while ((got = proc_read_line(p, line, sizeof line)) != -1) {
            if (got == 1)
                out += std::string(line) + "\n";
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(proc_exit_code(p), c.code) << c.arg;
        proc_free(p);
        EXPECT_TRUE(out.starts_with(c.starts)) << c.arg << ": " << out;
    }
}

TEST_F(WinHeadless, StartedInTheProjectRoot) {
    fs::rename(at("game\\vlmr-launcher.exe"), at("vlmr-launcher.exe"));
    report r = run({offline()}, "vlmr-launcher.exe");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.first, "update=skipped build=idle pack=idle online=0 can_play=0");
    // With a copy in game\, that copy takes over and this one ends at once with 2.
    fs::copy_file(at("vlmr-launcher.exe"), at("game\\vlmr-launcher.exe"));
    fs::copy_file(rom(), at("rom\\mine.nds"));
    r = run({offline()}, "vlmr-launcher.exe");
    EXPECT_EQ(r.code, 2);
    for (int i = 0; i < 3000 && !has("game\\data\\vlmr.nds"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(has("game\\data\\vlmr.nds")) << "the copy in game\\ did the run";
    EXPECT_TRUE(has("rom\\vlm-rom.nds"));
}

TEST_F(WinHeadless, RollbackPutsTheVersionBeforeBack) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_EQ(run({online(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    ASSERT_NE(version().find("\"v3.3\""), std::string::npos);
    // The player double-clicks update\rollback.bat: back to v3.2, built, and the game started.
    const char *argv[] = {plat_conv().shell, "/c", "update\\rollback.bat", nullptr};
    const char *env[] = {"VLMR_SAMPLE_BUILD_PACE=0", nullptr};
    proc *p = proc_start(argv, env, to_utf8(proj).c_str());
    ASSERT_NE(p, nullptr);
    char line[1024];
    int got;
    while ((got = proc_read_line(p, line, sizeof line)) != -1)
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(proc_exit_code(p), 0);
    proc_free(p);
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    for (int i = 0; i < 500 && !has("game\\game-ran.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(has("game\\game-ran.txt")) << "the game starts after the rollback's build";
}

int update_install_into(const char *root, const char *branch, const char *version,
                        unsigned long pid, char *err, size_t err_size);

// The game's own way: apply.bat and rollback.bat written, apply.bat started detached, which
// waits for the game (PowerShell; Wine has none, so it goes on at once), keeps the version
// before, unpacks, copies, builds and starts the game.
TEST_F(WinHeadless, GameSideInstallRunsApplyDetached) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::remove(at("game\\game-ran.txt"));
    ScopedEnv source("VLMR_UPDATE_SOURCE", at("update-source"));
    ScopedEnv pace("VLMR_SAMPLE_BUILD_PACE", "0");
    char err[160] = "";
    ASSERT_EQ(update_install_into(to_utf8(proj).c_str(), "stable", "v3.3", GetCurrentProcessId(),
                                  err, sizeof err),
              1)
        << err;
    EXPECT_EQ(read_file(at("update\\apply.bat")).substr(0, 11), "@echo off\r\n");
    EXPECT_TRUE(has("update\\rollback.bat"));
    for (int i = 0; i < 1500 && !has("game\\game-ran.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(has("game\\game-ran.txt")) << read_file(at("update\\apply.log"));
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos);
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_FALSE(has("update\\new"));
}
