// Whole worker runs, headless, against the sample project's stand-ins in a temporary folder:
// the report's lines and the files left on disk.
#include "app/app.h"
#include "child_output.h"
#include "headless_report.h"
#include "test_util.h"
#include "work/proc.h"
#include "zip_maker.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// A whole run, build and HD pack included, takes seconds: only a hang reaches this.
constexpr std::chrono::seconds RUN_LIMIT{300};

class Headless : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path proj = dir.path() / "sample project";

    void SetUp() override {
        std::string cmd = "sh '" VLMR_SOURCE_DIR "/tools/make_sample.sh' '" + proj.string() +
                          "' '" VLMR_LAUNCHER_BIN "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string exe_override; // another copy of the launcher to run, when set

    std::string at(const std::string &rel) { return (proj / rel).string(); }
    bool has(const std::string &rel) { return fs::exists(proj / rel); }
    std::string rom() { return at("sample-rom/velmora.nds"); }
    std::string online() { return "VLMR_UPDATE_SOURCE=" + at("update-source"); }
    std::string offline() { return "VLMR_UPDATE_SOURCE=" + at("no-such-source"); }

    // A whole headless run; with `args`, the mode comes from them instead of the variable.
    // With `closed_std` the launcher starts without a standard input and output, as some
    // desktops and service managers start programs: its report is lost then, not its code.
    report run(std::vector<std::string> env, std::vector<std::string> args = {},
               bool closed_std = false) {
        if (args.empty()) env.push_back("VLMR_LAUNCHER_HEADLESS=");
        env.insert(env.end(),
                   {"VLMR_SAMPLE_BUILD_PACE=0", "VLMR_SAMPLE_PACK_PACE=0.01", "VLMR_NOPAUSE="});
        std::vector<const char *> envp;
        for (auto &e : env) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        std::string exe = exe_override.empty() ? at("game/vlmr-launcher") : exe_override;
        std::vector<const char *> argv = {exe.c_str()};
        if (closed_std) argv = {"/bin/sh", "-c", "exec <&- >&- \"$@\"", "sh", exe.c_str()};
        for (auto &a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        report r;
        proc *p = proc_start(argv.data(), envp.data(), dir.utf8().c_str());
        if (!p) return r;
        if (!child_read_to_end(
                p, [&](const char *line) { report_take_line(&r, line); }, RUN_LIMIT))
            ADD_FAILURE() << waited_for("the launcher's end", RUN_LIMIT);
        r.code = proc_exit_code(p);
        proc_free(p);
        return r;
    }

    // Headless runs started together, each with its own `args`; their reports when all ended.
    std::vector<report> run_together(const std::vector<std::string> &env_extra,
                                     const std::vector<std::vector<std::string>> &args) {
        std::vector<std::string> env = env_extra;
        env.insert(env.end(),
                   {"VLMR_SAMPLE_BUILD_PACE=0", "VLMR_SAMPLE_PACK_PACE=0.01", "VLMR_NOPAUSE="});
        std::vector<const char *> envp;
        for (auto &e : env) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        std::string exe = at("game/vlmr-launcher");
        std::vector<proc *> procs;
        for (const auto &a : args) {
            std::vector<const char *> argv = {exe.c_str(), "--headless"};
            for (auto &word : a) argv.push_back(word.c_str());
            argv.push_back(nullptr);
            procs.push_back(proc_start(argv.data(), envp.data(), dir.utf8().c_str()));
        }
        std::vector<report> reports(procs.size());
        std::vector<bool> ended(procs.size(), false);
        auto until = std::chrono::steady_clock::now() + RUN_LIMIT;
        for (size_t left = procs.size(); left > 0;) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << waited_for("the launchers' end", RUN_LIMIT);
                break;
            }
            bool read = false;
            for (size_t i = 0; i < procs.size(); ++i) {
                if (ended[i] || !procs[i]) continue;
                char line[1024];
                int got = proc_read_line(procs[i], line, sizeof line);
                if (got == 1) report_take_line(&reports[i], line), read = true;
                if (got == -1) ended[i] = true, --left;
            }
            if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (size_t i = 0; i < procs.size(); ++i) {
            if (!procs[i]) continue;
            reports[i].code = proc_exit_code(procs[i]);
            proc_free(procs[i]);
        }
        return reports;
    }
};

TEST_F(Headless, FirstStartOfflineWithoutRom) {
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=idle pack=idle online=0 can_play=0");
    EXPECT_EQ(r.download, "Waiting | can't reach GitHub (test source)");
    EXPECT_EQ(r.install, "Choose your Velmora ROM (European or American, .nds or .zip), or drop "
                         "it on this window | ");
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(r.news.size(), 3u) << "the local notes";
    EXPECT_TRUE(r.news[0].starts_with("v3.2  ")) << r.news[0];
    EXPECT_FALSE(has("rom/vlm-rom.nds"));
}

TEST_F(Headless, RomTakenInAndBuiltOffline) {
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(r.download, "Offline: updates not checked | ");
    EXPECT_EQ(r.install, "Offline: updates not checked | v3.2");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(at("rom/vlm-rom.nds")), read_file(rom()));
    EXPECT_FALSE(has("rom/vlm-rom.nds.part"));
    EXPECT_TRUE(has("game/vlmr"));
    EXPECT_TRUE(has("game/data/vlmr.nds"));
    // A second run finds the game built and repeats nothing.
    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
}

// --headless does what the variable does.
// Two headless runs started together in one project (a script, a scheduled run beside a
// double-click): one runs, the other says another run is going and ends with its own code, or
// with --wait runs after it. The project ends as one run leaves it, every time.
TEST_F(Headless, TwoRunsStartedTogether) {
    const std::string other = "launcher: another launcher is running in this folder";
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        bool wait = trial == 9;
        fs::remove_all(proj);
        SetUp();
        // both wait in the last trial: whichever takes the name first, the other runs after
        std::vector<std::string> args;
        if (wait) args = {"--wait"};
        std::vector<report> rs =
            run_together({online(), "VLMR_LAUNCHER_ROM=" + rom()}, {args, args});
        ASSERT_EQ(rs.size(), 2u);
        int ran = 0;
        for (const report &r : rs) {
            bool said = std::find_if(r.other.begin(), r.other.end(), [&](const std::string &l) {
                            return l.starts_with(other);
                        }) != r.other.end();
            if (r.code == HEADLESS_OTHER_RUN) {
                EXPECT_TRUE(said);
                EXPECT_EQ(r.first, "") << "it ran nothing";
                EXPECT_FALSE(wait) << "--wait waits instead";
                continue;
            }
            ++ran;
            EXPECT_EQ(r.code, 0) << r.first << " | " << r.install;
            EXPECT_TRUE(r.first.ends_with("online=1 can_play=1")) << r.first;
            for (const std::string &l : r.other)
                EXPECT_EQ(l.find("GitHub didn't send"), std::string::npos) << l;
        }
        EXPECT_GE(ran, 1);
        if (wait) {
            EXPECT_EQ(ran, 2) << "the one that waited ran after the other";
            bool told = false;
            for (const report &r : rs)
                for (const std::string &l : r.other)
                    told = told || l.starts_with(other + ": waiting");
            EXPECT_TRUE(told) << "one of them waited for the other";
        }
        EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
        EXPECT_TRUE(has("game/vlmr"));
        EXPECT_FALSE(has("update/download.zip.part"));
        EXPECT_FALSE(has("update/download.zip"));
        EXPECT_FALSE(has("update/new"));
        EXPECT_EQ(read_file(at("rom/vlm-rom.nds")), read_file(rom()));
    }
}

TEST_F(Headless, HeadlessOption) {
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}, {"--headless"});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(r.code, 0);
}

TEST_F(Headless, ZipRomAndRomFoundInTheFolder) {
    fs::copy_file(at("sample-rom/velmora.zip"), at("rom/Mine.ZIP"));
    write_file(at("rom/vlm-rom.txt"), "not a rom");
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(read_file(at("rom/vlm-rom.zip")), read_file(at("rom/Mine.ZIP")));
}

// The cartridge header is read before anything is copied: a whole ROM is taken in with its
// title and game code said, what can't be one is refused at once with its own words (the run
// goes no further), and of a zip's ROMs the first whole one is taken and named.
TEST_F(Headless, RomHeaderCheckedBeforeTheCopy) {
    const std::string sample = read_file(rom());
    std::string bad_crc = sample;
    bad_crc[0] ^= 0x20; // "vELMORA": the header's CRC no longer matches
    struct {
        const char *name;
        std::string bytes;
        const char *first, *install, *rom_line;
    } cases[] = {
        {"right header.nds", sample, "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2", "rom: VELMORA (AVRP)"},
        {"wrong crc.nds", bad_crc, "update=idle build=failed pack=idle online=-1 can_play=0",
         "wrong crc.nds isn't a DS ROM (its header doesn't check out) | ", nullptr},
        {"cut short.nds", sample.substr(0, 0x8000),
         "update=idle build=failed pack=idle online=-1 can_play=0",
         "cut short.nds is cut short: it holds less than its header says (copy it again) | ",
         nullptr},
        {"no rom.zip", zip_make({zip_file("read-me.txt", "a ROM goes here")}),
         "update=idle build=failed pack=idle online=-1 can_play=0",
         "no rom.zip holds no DS ROM (no .nds file inside) | ", nullptr},
        {"two roms.zip", zip_make({zip_file("a broken.nds", bad_crc), zip_file("b.nds", sample)}),
         "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2", "rom: VELMORA (AVRP) | b.nds"},
    };
    for (const auto &c : cases) {
        fs::remove_all(proj / "game/data");
        fs::remove_all(proj / "rom");
        write_file(at(c.name), c.bytes);
        report r = run({offline(), "VLMR_LAUNCHER_ROM=" + at(c.name)});
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.install, c.install) << c.name;
        const bool said =
            c.rom_line && std::find(r.other.begin(), r.other.end(), c.rom_line) != r.other.end();
        EXPECT_EQ(said, c.rom_line != nullptr) << c.name;
        if (!c.rom_line) {
            // the failure shown is in the log the player can send, with its time
            const std::string shown = std::string(c.install).substr(0, std::strlen(c.install) - 3);
            const std::string log = read_file(at("game/launcher.log"));
            EXPECT_NE(log.find(" launcher: shown: " + shown + "\n"), std::string::npos)
                << c.name << ": " << log;
            EXPECT_FALSE(has("rom/vlm-rom.nds")) << c.name;
            EXPECT_FALSE(has("rom/vlm-rom.zip")) << c.name;
            EXPECT_FALSE(has("game/data/vlmr.nds")) << c.name;
        }
    }
}

TEST_F(Headless, OnlineUpdateApplyBuildAndPack) {
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, "Everything is downloaded | ");
    EXPECT_EQ(r.install, "Everything is up to date, ready to play! | v3.3 \xC2\xB7 hd-pack-2");
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(r.news.size(), 3u);
    EXPECT_TRUE(r.news[0].starts_with("v3.3 ")) << r.news[0];
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
    EXPECT_FALSE(has("update/previous/backup-whole.txt")) << "the marker belongs to one update";
    EXPECT_NE(read_file(at("update/previous/runtime/version.h")).find("\"v3.2\""),
              std::string::npos);
    EXPECT_FALSE(has("update/download.zip")) << "the build completed the update";
    EXPECT_FALSE(has("update/download.zip.part"));
    EXPECT_TRUE(has("update/rollback.sh"));
    EXPECT_TRUE(has("game/textures/hd-pack/hd-pack.txt"));
    // Online, nothing newer, built, pack installed: only the pack tool runs again.
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(read_file(at("game/hd-pack-status.txt")).substr(0, 8), "uptodate");
}

// A release title with terminal controls in it (a clear-screen, a window-title change, a bell,
// written into the list as they are) reaches the report escaped.
TEST_F(Headless, ReleaseTitlesWithControlsArePrintedEscaped) {
    write_file(at("update-source/releases.json"),
               "[{\"tag_name\": \"v3.3\", \"name\": \"\x1b[2J\x1b]0;owned\x07 bell\x7f\", "
               "\"published_at\": \"2026-11-23T10:00:00Z\", \"draft\": false, "
               "\"prerelease\": false}]");
    report r = run({online()});
    ASSERT_EQ(r.news.size(), 1u);
    EXPECT_EQ(r.news[0], "v3.3 2026-11-23 \\x1b[2J\\x1b]0;owned\\x07 bell\\x7f");
}

TEST_F(Headless, UpdatesSwitchedOffOnlySayItIsOut) {
    write_file(at("game/settings.ini"), "update_check = 0\nmode = classic\n");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=1 can_play=1");
    EXPECT_EQ(r.download, "Version v3.3 is out (updates are off in the settings) | ");
    EXPECT_FALSE(has("update/download.zip"));
}

TEST_F(Headless, WaitingDownloadIsResumedOffline) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::create_directories(proj / "update");
    fs::copy_file(at("update-source/stable.zip"), at("update/download.zip"));
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=0 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
    EXPECT_FALSE(has("update/download.zip"));
}

TEST_F(Headless, FailedBuildAfterUpdatePointsBackAndIsResumed) {
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_SAMPLE_BUILD_FAIL=no compiler"});
    EXPECT_EQ(r.first, "update=done build=failed pack=idle online=1 can_play=0");
    EXPECT_EQ(r.install, "The build stopped: no compiler (GO BACK puts v3.2 back) | ");
    EXPECT_TRUE(has("update/download.zip")) << "kept for the next run";
    // The way back the message names runs as named.
    EXPECT_EQ(fs::status(at("update/rollback.sh")).permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(at("update/launcher-apply.sh")).permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_FALSE(has("update/download.zip"));
}

TEST_F(Headless, BuildFailureWithoutUpdate) {
    report r =
        run({offline(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_SAMPLE_BUILD_FAIL=tools missing"});
    EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0");
    EXPECT_EQ(r.install, "The build stopped: tools missing | ");
    EXPECT_EQ(r.download, "Offline: updates not checked | can't reach GitHub (test source)")
        << "nothing waits after a failure";
    EXPECT_EQ(r.code, 1);
}

TEST_F(Headless, DamagedDownloadIsDeletedAndTheRunGoesOn) {
    // Classic mode: no HD pack run comes after to write over the download line.
    write_file(at("game/settings.ini"), "mode = classic\n");
    write_file(at("update-source/stable.zip"), "PK but not really a zip archive at all");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    // The newer version is still to be had, so the status says so and PLAY waits for it.
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=1 can_play=0");
    EXPECT_EQ(r.download, "The downloaded update was damaged: it will be downloaded again | ");
    EXPECT_EQ(r.install, "Updating the game\xE2\x80\xA6 | v3.2");
    EXPECT_FALSE(has("update/download.zip"));
    EXPECT_FALSE(has("update/new")) << "nothing of it is left unpacked";
}

// The reason of a failed download stays on its line whatever comes after in the run: the HD
// pack's progress (Ravere mode) and the "version is out" note (updates off).
TEST_F(Headless, DamagedDownloadKeepsItsReason) {
    write_file(at("update-source/stable.zip"), "PK but not really a zip archive at all");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=done online=1 can_play=0");
    EXPECT_EQ(r.download, "The downloaded update was damaged: it will be downloaded again | ");
    EXPECT_TRUE(has("game/textures/hd-pack/hd-pack.txt")) << "the pack still ran";

    write_file(at("game/settings.ini"), "update_check = 0\n");
    fs::create_directories(proj / "update");
    write_file(at("update/download.zip"), "PK but not really a zip archive at all");
    r = run({online()});
    EXPECT_EQ(r.download, "The downloaded update was damaged: it will be downloaded again | ");
    EXPECT_FALSE(has("update/download.zip"));
}

TEST_F(Headless, HtmlInsteadOfArchive) {
    write_file(at("update-source/stable.zip"), "<html>rate limited</html>");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=0");
    EXPECT_EQ(r.download, "Download failed: GitHub didn't send a zip file | ");
    EXPECT_FALSE(has("update/download.zip"));
    EXPECT_FALSE(has("update/download.zip.part"));
}

// An archive without a project is refused once, as one that holds what isn't installed: the
// run goes on to build, the untouched project plays, and the same version isn't fetched again.
TEST_F(Headless, ArchiveWithoutProjectIsRefusedOnce) {
    std::string cmd =
        "cd '" + at("update-source") +
        "' && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('stable.zip', "
        "'w'); z.writestr('top/readme.txt', 'no build here'); z.close()\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const char *refused = "The update v3.3 holds something the launcher won't install: the "
                          "download holds no project | ";
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, refused);
    EXPECT_FALSE(has("update/download.zip"));
    EXPECT_EQ(read_file(at("update/refused.txt")).substr(0, 5), "v3.3\n");
    // not fetched again: the archive is gone from "GitHub", and nothing asks for it
    fs::rename(at("update-source/stable.zip"), at("no-project.zip"));
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, refused);
    EXPECT_FALSE(has("update/download.zip"));
    EXPECT_FALSE(has("update/new"));
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.2\""), std::string::npos);
    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
}

// Adds entries to the stand-in GitHub's stable.zip: (name, data, POSIX mode) in Python terms,
// as made on the system `host` (3 Unix, 16 BeOS...).
static std::string add_to_stable_zip(const std::string &source, const std::string &entries,
                                     int host = 3) {
    return "cd '" + source +
           "' && /usr/bin/python3 -c \"import zipfile\n"
           "z = zipfile.ZipFile('stable.zip', 'a')\n"
           "for name, data, mode in [" +
           entries +
           "]:\n"
           "    i = zipfile.ZipInfo('velmora-ravere-stable/' + name); i.create_system = " +
           std::to_string(host) +
           "\n"
           "    i.external_attr = mode << 16; z.writestr(i, data)\n"
           "z.close()\"";
}

// An update that holds a link leading out of the project is refused with the entry and the
// reason, is not downloaded again while GitHub offers the same version, and keeps nothing from
// the game being played; a newer version is fetched again.
TEST_F(Headless, AnUpdateHoldingALinkThatLeadsOutIsRefusedOnce) {
    write_file(at("game/settings.ini"), "mode = classic\n");
    fs::copy_file(at("update-source/stable.zip"), at("sound.zip"));
    ASSERT_EQ(
        std::system(
            add_to_stable_zip(at("update-source"), "('evil', '../../../etc', 0o120777)").c_str()),
        0);
    const char *refused = "The update v3.3 holds something the launcher won't install: "
                          "velmora-ravere-stable/evil: a link that leads out of the project (to "
                          "../../../etc) | ";
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=1 can_play=1");
    EXPECT_EQ(r.download, refused);
    EXPECT_FALSE(has("update/download.zip"));
    EXPECT_FALSE(has("update/new"));
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.2\""), std::string::npos);
    EXPECT_EQ(read_file(at("update/refused.txt")).substr(0, 5), "v3.3\n");

    // the same version again: said again, not downloaded (the archive is gone from "GitHub")
    fs::rename(at("update-source/stable.zip"), at("refused.zip"));
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=1 can_play=1");
    EXPECT_EQ(r.download, refused);

    // another version is fetched and put in place
    fs::copy_file(at("sound.zip"), at("update-source/stable.zip"));
    std::string newer =
        "sed -i s/v3.3/v3.4/ '" + at("update-source/stable/runtime/version.h") + "'";
    ASSERT_EQ(std::system(newer.c_str()), 0);
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=1 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
}

// A link that stays inside the project is put in place as a link, an executable stays one.
TEST_F(Headless, AnUpdateWithLinksInsideTheProjectApplies) {
    ASSERT_EQ(std::system(add_to_stable_zip(at("update-source"),
                                            "('docs/CHANGES-link.md', '../CHANGES.md', "
                                            "0o120777), ('tools/run.sh', 'echo run', 0o100755)")
                              .c_str()),
              0);
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    ASSERT_TRUE(fs::is_symlink(proj / "docs/CHANGES-link.md"));
    EXPECT_EQ(fs::read_symlink(proj / "docs/CHANGES-link.md"), "../CHANGES.md");
    EXPECT_EQ(read_file(at("docs/CHANGES-link.md")), read_file(at("CHANGES.md")));
    EXPECT_NE(fs::status(proj / "tools/run.sh").permissions() & fs::perms::owner_exec,
              fs::perms::none);
}

// Entries no unpacker can put on a disk: a file, then a file inside it as if it were a folder.
static const char *const CLASH =
    "('clash', 'a file', 0o100644), ('clash/inner', 'under it', 0o100644)";

// A whole archive that this machine can't unpack (a file where a folder must go) is kept and
// its reason shown; the next run tries the same archive again, never a new download, and when
// it fails the same way sets it aside: the untouched version is built and plays.
TEST_F(Headless, AnArchiveThatCantBeUnpackedHereIsKeptOnceThenSetAside) {
    ASSERT_EQ(std::system(add_to_stable_zip(at("update-source"), CLASH).c_str()), 0);
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=failed build=idle pack=idle online=1 can_play=0") << "not built";
    EXPECT_NE(r.install.find("directory"), std::string::npos) << r.install;
    EXPECT_TRUE(has("update/download.zip"));
    EXPECT_EQ(read_file(at("update/download.txt")).substr(0, 5), "v3.3\n");
    fs::remove(at("update-source/stable.zip"));
    r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=done online=1 can_play=1");
    EXPECT_TRUE(r.download.starts_with("The update v3.3 couldn't be put in place here ("))
        << r.download;
    EXPECT_NE(r.download.find("directory"), std::string::npos) << r.download;
    EXPECT_FALSE(has("update/download.zip"));
    EXPECT_FALSE(has("update/download.txt"));
    std::string refusal = read_file(at("update/refused.txt"));
    EXPECT_TRUE(refusal.starts_with("v3.3\n") && refusal.ends_with("\nhere\n")) << refusal;
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.2\""), std::string::npos);
}

// Makes the stand-in GitHub offer v3.4: its archive made from `zip` (a sound v3.3 archive) with
// the version raised, and the branch's version file.
static std::string offer_v34(const std::string &source, const std::string &zip) {
    return "cd '" + source +
           "' && /usr/bin/python3 -c \"import zipfile\n"
           "old = zipfile.ZipFile('" +
           zip +
           "'); items = [(i, old.read(i)) for i in old.infolist()]\n"
           "new = zipfile.ZipFile('stable.zip', 'w')\n"
           "for i, data in items: new.writestr(i, data.replace(b'v3.3', b'v3.4') if "
           "i.filename.endswith('version.h') else data)\n"
           "new.close()\" && sed -i s/v3.3/v3.4/ stable/runtime/version.h";
}

// A built game stays playable whatever its kept archive does: the failed apply shows on the
// download line with RETRY, the next start (offline) meets the same failure and drops the
// archive, updates switched off say nothing more, GitHub's same version isn't fetched again,
// and a newer version is put in place.
TEST_F(Headless, AKeptArchiveNeverLocksABuiltGame) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::copy_file(at("update-source/stable.zip"), at("sound.zip"));
    ASSERT_EQ(std::system(add_to_stable_zip(at("update-source"), CLASH).c_str()), 0);
    report r = run({online()});
    EXPECT_EQ(r.first, "update=failed build=skipped pack=done online=1 can_play=1");
    EXPECT_TRUE(r.download.starts_with("The update v3.3 couldn't be put in place here: "))
        << r.download;
    EXPECT_NE(r.download.find("directory"), std::string::npos) << r.download;
    EXPECT_EQ(r.install, "Everything is up to date, ready to play! | v3.2 \xC2\xB7 hd-pack-2");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has("update/download.zip"));

    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
    EXPECT_TRUE(r.download.starts_with("The update v3.3 couldn't be put in place here ("))
        << r.download;
    EXPECT_FALSE(has("update/download.zip")) << "dropped at the second failure";

    write_file(at("game/settings.ini"), "update_check = 0\n");
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_FALSE(has("update/download.zip"));

    write_file(at("game/settings.ini"), "");
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_TRUE(r.download.starts_with("The update v3.3 couldn't be put in place here ("))
        << r.download;
    EXPECT_FALSE(has("update/download.zip")) << "the same version isn't fetched again";

    ASSERT_EQ(std::system(offer_v34(at("update-source"), at("sound.zip")).c_str()), 0);
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.4\""), std::string::npos);
}

// A folder this test can't write, until release() or the end: read-only, or for root, who
// writes through any mode, immutable where the file system allows it (`made` says whether).
struct unwritable_folder {
    std::string path;
    bool immutable = false;
    bool made = false;
    explicit unwritable_folder(std::string folder) : path(std::move(folder)) {
        if (getuid() == 0) {
            made = immutable = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
        } else {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
            made = true;
        }
    }
    void release() {
        if (immutable) std::system(("chattr -i '" + path + "'").c_str());
        immutable = false;
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
    }
    ~unwritable_folder() { release(); }
};

// An archive whose copy over the project fails part way, twice, is set aside with the project
// holding part of it: the next update keeps the whole copy of the version before, never that mix.
TEST_F(Headless, AnUpdateSetAsidePartWayLeavesTheBackupWhole) {
    fs::create_directories(proj / "zz-notes");
    write_file(at("zz-notes/guide.txt"), "the guide of v3.2\n");
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    ASSERT_EQ(std::system(add_to_stable_zip(at("update-source"),
                                            "('zz-notes/guide.txt', 'the guide of v3.3', 0o100644)")
                              .c_str()),
              0);
    // A folder the copy reaches last and can't write.
    unwritable_folder notes(at("zz-notes"));
    if (!notes.made) GTEST_SKIP() << "no way to make a folder root can't write";
    report r = run({online()});
    EXPECT_EQ(r.first.substr(0, 14), "update=failed ") << r.first;
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos)
        << "the copy got part of the way";
    r = run({online()});
    EXPECT_FALSE(has("update/download.zip")) << "set aside at the second failure";
    EXPECT_EQ(r.code, 0);
    notes.release();
    ASSERT_EQ(std::system(offer_v34(at("update-source"), "stable.zip").c_str()), 0);
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_EQ(read_file(at("zz-notes/guide.txt")), "the guide of v3.3");
    EXPECT_NE(read_file(at("update/previous/runtime/version.h")).find("\"v3.2\""),
              std::string::npos)
        << "the copy of the version before is v3.2's, not the mix";
    EXPECT_EQ(read_file(at("update/previous/zz-notes/guide.txt")), "the guide of v3.2\n");
}

// A newer version on GitHub than the kept archive's replaces it; the copy of the version
// before, made by the kept archive's apply, stays the one to go back to.
TEST_F(Headless, ANewerVersionReplacesAKeptArchive) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::copy_file(at("update-source/stable.zip"), at("sound.zip"));
    ASSERT_EQ(std::system(add_to_stable_zip(at("update-source"), CLASH).c_str()), 0);
    report r = run({online()});
    EXPECT_EQ(r.first, "update=failed build=skipped pack=done online=1 can_play=1");
    EXPECT_TRUE(has("update/previous/backup-whole.txt"));
    ASSERT_EQ(std::system(offer_v34(at("update-source"), at("sound.zip")).c_str()), 0);
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.4\""), std::string::npos);
    EXPECT_NE(read_file(at("update/previous/runtime/version.h")).find("\"v3.2\""),
              std::string::npos);
    EXPECT_FALSE(has("update/download.zip"));
}

// An update folder that can't be written is this machine's failure, not GitHub's: the run
// stays online, the HD pack still comes, and the built game plays.
TEST_F(Headless, AnUpdateFolderThatCantBeWrittenLocksNothing) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::create_directories(proj / "update");
    unwritable_folder folder(at("update"));
    if (!folder.made) GTEST_SKIP() << "no way to make a folder root can't write";
    report r = run({online()});
    EXPECT_EQ(r.first, "update=failed build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, "Download failed: couldn't write to the update folder | ");
    EXPECT_EQ(r.code, 0);
}

// The rollback script as the launcher calls it ("launcher": the version before put back,
// nothing built or started), standing in where the written one doesn't take the argument.
static const char ROLLBACK_STANDIN[] =
    "#!/bin/sh\n"
    "cd \"${0%/*}/..\" || exit 1\n"
    "[ \"${1-}\" = launcher ] || { echo 'FAILED asked without launcher'; exit 1; }\n"
    "[ -f update/previous/BUILD.sh ] || { echo 'FAILED no version before'; exit 1; }\n"
    "left=$(sed -n 's/^#define VLMR_VERSION \"\\(.*\\)\"/\\1/p' runtime/version.h)\n"
    "(cd update/previous && tar cf - --exclude=./backup-whole.txt .) | tar xf - || exit 1\n"
    "printf '%s\\n' \"$left\" > update/skipped.txt\n"
    "rm -f update/download.zip update/previous/backup-whole.txt\n";

// --rollback after an update: the version before is put back and built, the report says so,
// the next starts don't fetch the version left, and a newer one is fetched again.
TEST_F(Headless, RollbackGoesBackAndStaysBack) {
    fs::copy_file(at("update-source/stable.zip"), at("sound.zip"));
    ASSERT_EQ(run({online(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    write_file(at("update/rollback.sh"), ROLLBACK_STANDIN);
    report r = run({offline()}, {"--headless", "--rollback"});
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(r.download, "v3.3 was taken back; v3.2 is installed | ");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.2\""), std::string::npos);
    EXPECT_EQ(read_file(at("update/skipped.txt")), "v3.3\n");

    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, "v3.3 was taken back; v3.2 is installed | ");
    EXPECT_FALSE(has("update/download.zip")) << "the version left isn't fetched again";
    r = run({offline()});
    EXPECT_EQ(r.download, "v3.3 was taken back; v3.2 is installed | ");
    EXPECT_EQ(r.code, 0);

    ASSERT_EQ(std::system(offer_v34(at("update-source"), at("sound.zip")).c_str()), 0);
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.4\""), std::string::npos);
}

// Going back where there is nothing to go back to says why, changes nothing and keeps the
// built game playable.
TEST_F(Headless, RollbackWithoutAVersionBefore) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::create_directories(proj / "update");
    write_file(at("update/rollback.sh"), ROLLBACK_STANDIN);
    report r = run({offline()}, {"--headless", "--rollback"});
    EXPECT_EQ(r.first, "update=failed build=idle pack=idle online=0 can_play=1");
    EXPECT_EQ(r.install, "Going back failed: no version before | ");
    EXPECT_EQ(r.code, 0) << "the built game still plays";
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.2\""), std::string::npos);
}

// What the system would resolve, or a link made on another system, or a name too long for
// the file system, is refused before anything is unpacked, naming the entry, and the project
// stays as it was.
TEST_F(Headless, AnUpdateTheSystemWouldTakeOtherwiseIsRefusedNamingTheEntry) {
    fs::copy_file(at("update-source/stable.zip"), at("sound.zip"));
    const std::string said = "The update v3.3 holds something the launcher won't install: "
                             "velmora-ravere-stable/";
    struct {
        const char *what;
        std::string entries;
        int host;
        std::string why;
    } cases[] = {
        {"a link whose way passes a link to the top folder",
         "('a/b/c/S', '../../..', 0o120777), ('a/b/c/L', 'S/../../../etc', 0o120777)", 3,
         "a/b/c/L: a link that leads out of the project (to S/../../../etc)"},
        {"a link made on BeOS", "('docs/out', '../../../etc', 0o120777)", 16,
         "docs/out: a link that leads out of the project (to ../../../etc)"},
        {"a name part of 300 bytes", "('n' * 300, 'long', 0o100644)", 3,
         std::string(300, 'n') + ": a part of its name is too long for this system"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(at("sound.zip"), at("update-source/stable.zip"),
                      fs::copy_options::overwrite_existing);
        fs::remove(at("update/refused.txt"));
        ASSERT_EQ(std::system(add_to_stable_zip(at("update-source"), c.entries, c.host).c_str()),
                  0);
        report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
        EXPECT_EQ(r.first.substr(0, 15), "update=skipped ") << r.first;
        // the launcher's line holds 199 bytes: a long entry is cut there
        EXPECT_EQ(r.download, (said + c.why).substr(0, 199) + " | ") << r.download;
        EXPECT_FALSE(has("update/download.zip"));
        EXPECT_FALSE(has("update/new"));
        EXPECT_FALSE(has("a"));
        EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.2\""), std::string::npos);
    }
}

// More than 65,535 entries, archived by git itself, which ends such an archive with zip64
// records: checked, unpacked and put in place like any other.
TEST_F(Headless, AnUpdateOfSeventyThousandEntriesApplies) {
    std::string stage = (dir.path() / "stage").string();
    std::string cmd =
        "set -e; mkdir '" + stage + "'; cd '" + stage + "'; unzip -q '" +
        at("update-source/stable.zip") +
        "'; cd velmora-ravere-stable; /usr/bin/python3 -c \"import os\n"
        "for d in range(70):\n"
        "    os.makedirs('many/%02d' % d)\n"
        "    for i in range(1000):\n"
        "        open('many/%02d/%03d.txt' % (d, i), 'w').write('%d %d' % (d, i))\"\n"
        "git init -q; git add -A; git -c user.name=t -c user.email=t@t commit -qm v3.3\n"
        "git archive --format=zip --prefix=velmora-ravere-stable/ HEAD >'" +
        at("update-source/stable.zip") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1") << r.install;
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
    EXPECT_EQ(read_file(at("many/00/000.txt")), "0 0");
    EXPECT_EQ(read_file(at("many/69/999.txt")), "69 999");
    size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(proj / "many"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 70000u);
    EXPECT_FALSE(has("update/new"));
}

// With no unzip and no bsdtar the apply stops before it copies anything. A game not built yet
// still shows that reason, not "Choose your ROM": a ROM chosen then meets the same failure.
TEST_F(Headless, ChooseYourRomNeverHidesAFailedApply) {
    fs::create_directories(proj / "update");
    fs::copy_file(at("update-source/stable.zip"), at("update/download.zip"));
    const char *no_unzip =
        "unzip: neither unzip nor bsdtar is installed (one of them is needed) | ";
    for (bool with_rom : {false, true}) {
        std::vector<std::string> env = {offline(), "PATH=/nonexistent"};
        if (with_rom) env.push_back("VLMR_LAUNCHER_ROM=" + rom());
        // each a first failure: a second one in a row would set the archive aside
        fs::remove(at("update/download.txt"));
        report r = run(env);
        EXPECT_EQ(r.first, "update=failed build=idle pack=idle online=0 can_play=0") << with_rom;
        EXPECT_EQ(r.install, no_unzip) << with_rom;
        EXPECT_TRUE(has("update/download.zip")) << "this system lacks a tool, the archive is fine";
    }
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=0 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.3\""), std::string::npos);
}

// The copy of the version before belongs to one update: the next update, stopped before its
// copy and then resumed, keeps its own version before, not the one of two updates back.
TEST_F(Headless, EachUpdateKeepsItsOwnVersionBefore) {
    ASSERT_EQ(run({online(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    EXPECT_FALSE(has("update/previous/backup-whole.txt")) << "dropped once the update built";
    EXPECT_NE(read_file(at("update/previous/runtime/version.h")).find("\"v3.2\""),
              std::string::npos);
    // v3.4 on the stand-in GitHub, and a stale marker as the game's own install leaves it.
    std::string cmd =
        "cd '" + at("update-source") +
        "' && /usr/bin/python3 -c \"import zipfile\n"
        "old = zipfile.ZipFile('stable.zip'); items = [(i, old.read(i)) for i in old.infolist()]\n"
        "new = zipfile.ZipFile('stable.zip', 'w')\n"
        "for i, data in items: new.writestr(i, data.replace(b'v3.3', b'v3.4') if "
        "i.filename.endswith('version.h') else data)\n"
        "new.close()\" && sed -i s/v3.3/v3.4/ stable/runtime/version.h";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    write_file(at("update/previous/backup-whole.txt"), "The copy is whole.\n");
    // no unzip: the update fails here, and the run goes on to what is installed
    report r = run({online(), "PATH=/nonexistent"});
    EXPECT_EQ(r.first, "update=failed build=skipped pack=failed online=1 can_play=0");
    EXPECT_TRUE(has("update/download.zip"));
    r = run({online()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("\"v3.4\""), std::string::npos);
    EXPECT_NE(read_file(at("update/previous/runtime/version.h")).find("\"v3.3\""),
              std::string::npos);
}

// Odd files at the paths a run reads: a FIFO (an open for reading would wait for a writer for
// good) or a folder. Each run ends as it would for a missing or unreadable file, and leaves the
// odd file as it found it.
TEST_F(Headless, FifosAndFoldersAtFixedPathsNeverHoldARun) {
    const char *first_start = "update=skipped build=idle pack=idle online=0 can_play=0";
    struct {
        const char *path;
        bool folder;
        const char *first;
    } cases[] = {
        {"game/settings.ini", false, first_start},
        {"rom/vlm-rom.nds", false, first_start},
        {"update/download.zip", false, first_start},
        {"update/download.zip", true, first_start},
        {"game/data/vlmr.nds", false, first_start},
        {"runtime/version.h", false, first_start},
        {"sample-rom/pipe.nds", false, "update=skipped build=failed pack=idle online=0 can_play=0"},
    };
    for (const auto &c : cases) {
        fs::path odd = proj / c.path;
        fs::create_directories(odd.parent_path());
        std::error_code ec;
        // the project's own file comes back after its case: without it no run builds
        std::string kept = fs::is_regular_file(odd) ? read_file(odd.string()) : "";
        fs::remove(odd, ec);
        if (c.folder)
            fs::create_directory(odd);
        else
            ASSERT_EQ(mkfifo(odd.c_str(), 0644), 0) << c.path;
        std::vector<std::string> env = {offline()};
        if (std::string_view(c.path).starts_with("sample-rom/"))
            env.push_back("VLMR_LAUNCHER_ROM=" + odd.string());
        report r = run(env);
        EXPECT_EQ(r.first, c.first) << c.path;
        EXPECT_NE(r.code, -1) << c.path;
        if (c.folder) // a folder where a file belongs is moved out of the way
            EXPECT_TRUE(fs::is_directory(odd.string() + ".in-the-way-1")) << c.path;
        else
            EXPECT_TRUE(fs::is_fifo(odd)) << c.path;
        fs::remove(odd, ec);
        fs::remove(odd.string() + ".in-the-way-1", ec);
        if (!kept.empty()) write_file(odd.string(), kept);
    }
}

// Without a standard input and output of its own, the launcher still gives the build one
// that reaches it, and the run goes as it does with them.
TEST_F(Headless, StartedWithoutStandardInputAndOutput) {
    fs::rename(at("BUILD.sh"), at("BUILD-sample.sh"));
    write_file(at("BUILD.sh"), "printf 'progress 0.01 Starting\\n' || : > build-had-no-output\n"
                               "exec sh \"$(dirname \"$0\")/BUILD-sample.sh\" \"$@\"\n");
    fs::permissions(at("BUILD.sh"), fs::perms::owner_all);
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}, {}, true);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(has("build-had-no-output"));
    EXPECT_TRUE(has("game/vlmr"));
    EXPECT_EQ(read_file(at("rom/vlm-rom.nds")), read_file(rom()));
}

TEST_F(Headless, RomThatCannotBeCopied) {
    fs::create_directories(proj / "a folder.nds");
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + at("a folder.nds")});
    EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0");
    EXPECT_EQ(r.install, "Your ROM couldn't be copied (Is a directory, error 21) | ");
    EXPECT_FALSE(has("rom/vlm-rom.nds"));
    EXPECT_FALSE(has("rom/vlm-rom.nds.part"));
}

// A file larger than any DS ROM (or a zip that lists one) is refused with its own words before
// a byte is copied, whether it was given or found in the rom folder.
TEST_F(Headless, RomLargerThanAnyDsRomIsRefusedBeforeTheCopy) {
    for (bool found : {false, true}) {
        for (const too_big_rom &c : TOO_BIG_ROMS) {
            std::string where = found ? "rom/" : "sample-rom/";
            std::string path = at(where + c.name);
            if (c.sparse_size) {
                write_file(path, "");
                fs::resize_file(path, static_cast<uintmax_t>(c.sparse_size));
            } else {
                write_file(path, zip_listing("velmora.nds", c.zip_listed));
            }
            std::vector<std::string> env = {offline()};
            if (!found) env.push_back("VLMR_LAUNCHER_ROM=" + path);
            report r = run(env);
            EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0")
                << where << c.name;
            EXPECT_EQ(r.install, TOO_BIG_LINE) << where << c.name;
            for (const char *copy : {"rom/vlm-rom.nds", "rom/vlm-rom.zip", "rom/vlm-rom.nds.part",
                                     "rom/vlm-rom.zip.part"})
                EXPECT_FALSE(has(copy)) << where << c.name << ": " << copy;
            fs::remove(path);
        }
    }
}

// What an interrupted copy left in the rom folder goes at the start of the next run; the
// player's own files stay, even one a browser is still downloading there.
TEST_F(Headless, StalePartsInTheRomFolderAreRemoved) {
    for (const char *part : {"rom/vlm-rom.nds.part", "rom/vlm-rom.zip.part"})
        write_file(at(part), "half a copy");
    write_file(at("rom/velmora.nds.part"), "a download under way");
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=idle pack=idle online=0 can_play=0");
    for (const char *part : {"rom/vlm-rom.nds.part", "rom/vlm-rom.zip.part"})
        EXPECT_FALSE(has(part)) << part;
    EXPECT_EQ(read_file(at("rom/velmora.nds.part")), "a download under way");
}

// A ROM deeper than 1 KiB of path is taken whole: a cut path would name another file, or none.
TEST_F(Headless, DeepRomPathIsTakenWhole) {
    fs::path deep = proj / "deep";
    while (deep.native().size() < 1100) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    fs::copy_file(rom(), deep / "velmora.nds");
    ASSERT_GT((deep / "velmora.nds").native().size(), 1041u);
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + (deep / "velmora.nds").string()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(read_file(at("rom/vlm-rom.nds")), read_file(rom()));
}

// A folder where the launcher owns a file is moved aside under a free name, with a line that
// says so, and the run goes on as if the file were absent.
TEST_F(Headless, FoldersWhereTheLauncherOwnsAFileAreMovedAside) {
    struct {
        const char *path;
        bool online, taken; // taken: "<path>.in-the-way-1" is already there
        const char *first;
    } cases[] = {
        {"update/download.zip", true, false,
         "update=done build=done pack=done online=1 can_play=1"},
        {"game/data/vlmr.nds", false, true,
         "update=skipped build=done pack=skipped online=0 can_play=1"},
        {"rom/vlm-rom.nds", false, false,
         "update=skipped build=done pack=skipped online=0 can_play=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(proj);
        SetUp();
        fs::create_directories(proj / c.path);
        write_file(at(std::string(c.path) + "/kept.txt"), "kept");
        if (c.taken) write_file(at(std::string(c.path) + ".in-the-way-1"), "taken");
        std::string aside = std::string(c.path) + (c.taken ? ".in-the-way-2" : ".in-the-way-1");
        report r = run({c.online ? online() : offline(), "VLMR_LAUNCHER_ROM=" + rom()});
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(read_file(at(aside + "/kept.txt")), "kept");
        if (c.taken) {
            EXPECT_EQ(read_file(at(std::string(c.path) + ".in-the-way-1")), "taken");
        }
        EXPECT_FALSE(fs::is_directory(proj / c.path));
        bool said = std::any_of(r.other.begin(), r.other.end(), [&](const std::string &l) {
            return l.starts_with("launcher: ") &&
                   l.find(fs::path(aside).filename().string()) != std::string::npos;
        });
        EXPECT_TRUE(said) << "no line names " << aside;
    }
}

TEST_F(Headless, PackOutcomes) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    write_file(at("update-source/stable/runtime/version.h"), "\n#define VLMR_VERSION \"v3.2\"\n");
    for (const auto &c : PACK_OUTCOMES) {
        report r = run({online(), std::string("VLMR_SAMPLE_PACK_FAIL=") + c.fail});
        EXPECT_EQ(r.first, c.first) << c.fail;
        EXPECT_EQ(r.download, c.download) << c.fail;
        EXPECT_FALSE(has("game/textures/hd-pack/hd-pack.txt")) << c.fail;
    }
    fs::remove(at("game/hd-pack"));
    report r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=failed online=1 can_play=0");
    EXPECT_EQ(r.download, "The HD pack tool is missing: choose Classic in OPTIONS to play now | ");
    write_file(at("game/settings.ini"), "mode = classic\n");
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=1 can_play=1");
}

TEST_F(Headless, PlayStartsTheGame) {
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_LAUNCHER_PLAY="});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(std::find(r.other.begin(), r.other.end(), "play=started 0"), r.other.end());
    ASSERT_TRUE(wait_until([&] { return read_file(at("game/game-ran.txt")).ends_with('\n'); }))
        << waited_for("game/game-ran.txt");
    EXPECT_EQ(read_file(at("game/game-ran.txt")), "vlmr ran VLMR_LAUNCHER=1\n");
}

// With no display, SDL can pick a driver that shows nothing: the launcher starts the game
// then, as when no window can be made, instead of running unseen.
TEST_F(Headless, NoDisplayStartsTheGame) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    ASSERT_TRUE(has("game/vlmr"));
    std::string exe = at("game/vlmr-launcher"), source = offline();
    const char *argv[] = {exe.c_str(), nullptr};
    const char *env[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", source.c_str(),
                         nullptr};
    proc *p = proc_start(argv, env, dir.utf8().c_str());
    ASSERT_NE(p, nullptr);
    std::string said;
    if (!child_read_to_end(
            p, [&](const char *line) { said += std::string(line) + "\n"; }, RUN_LIMIT))
        ADD_FAILURE() << waited_for("the launcher's end", RUN_LIMIT);
    int code = proc_exit_code(p);
    proc_free(p);
    EXPECT_EQ(code, 0) << said;
    ASSERT_TRUE(wait_until([&] { return read_file(at("game/game-ran.txt")).ends_with('\n'); }))
        << waited_for("game/game-ran.txt") << "\n"
        << said;
    EXPECT_EQ(read_file(at("game/game-ran.txt")), "vlmr ran VLMR_LAUNCHER=1\n") << said;
}

TEST_F(Headless, FrenchReport) {
    write_file(at("game/settings.ini"), "menu_language = french\n");
    report r = run({offline()});
    EXPECT_EQ(r.download, "En attente | impossible de joindre GitHub (source de test)");
    EXPECT_EQ(r.install,
              "Choisissez votre ROM de Velmora (européenne ou américaine, .nds ou .zip) ou "
              "déposez-la sur cette fenêtre | ");
}

// A first start speaks the desktop's language (LC_ALL, then LC_MESSAGES, then LANG) until the
// player chooses one, and writes nothing of it; a language chosen in settings.ini wins.
TEST_F(Headless, FirstStartSpeaksTheDesktopsLanguage) {
    const std::string german_rom =
        "W\xC3\xA4hle dein Velmora-ROM (europ\xC3\xA4isch oder "
        "amerikanisch, .nds oder .zip) oder zieh es auf dieses Fenster | ";
    struct {
        std::vector<std::string> env;
        const char *settings; // null: no settings.ini
        std::string install;
    } cases[] = {
        {{"LANG=de_DE.UTF-8"}, nullptr, german_rom},
        {{"LANG=fr_FR.UTF-8", "LC_MESSAGES=de_AT"}, nullptr, german_rom},
        {{"LC_MESSAGES=fr_FR", "LC_ALL=de_CH.UTF-8"}, nullptr, german_rom},
        {{"LANG=pt_BR.UTF-8"},
         nullptr,
         "Choose your Velmora ROM (European or American, .nds or .zip), or drop it on this "
         "window | "},
        {{"LANG=de_DE.UTF-8"}, "mode = enhanced\n", german_rom},
        {{"LANG=de_DE.UTF-8"},
         "language = english\n",
         "Choose your Velmora ROM (European or American, .nds or .zip), or drop it on this "
         "window | "},
    };
    for (const auto &c : cases) {
        fs::remove(at("game/settings.ini"));
        if (c.settings) write_file(at("game/settings.ini"), c.settings);
        std::vector<std::string> env = c.env;
        env.push_back(offline());
        report r = run(env);
        EXPECT_EQ(r.install, c.install) << c.env[0];
        EXPECT_EQ(has("game/settings.ini"), c.settings != nullptr) << c.env[0];
        if (c.settings) {
            EXPECT_EQ(read_file(at("game/settings.ini")), c.settings);
        }
    }
}

static bool dead(pid_t pid) {
    std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(") ");
    return kill(pid, 0) != 0 || (close != std::string::npos && stat[close + 2] == 'Z');
}

// The parent of the process whose /proc folder is `proc`, or 0.
static pid_t parent_of(const fs::path &proc) {
    std::string stat = read_proc_file((proc / "stat").string());
    size_t close = stat.rfind(") ");
    int parent = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) != 1)
        return 0;
    return parent;
}

TEST_F(Headless, ClosingTheLauncherEndsTheBuild) {
    // A build that starts a tool of its own, which would run far longer than the test waits
    // for it to go, and says where both are.
    write_file(at("BUILD.sh"), "echo $$ > build.pid\nsleep 600 &\necho $! > tool.pid\nwait\n");
    // SIGKILL: no handler of the launcher runs. Started without a standard input and output,
    // the launcher's watchdog must not end up on one of their numbers.
    struct {
        int sig;
        bool closed_std;
    } ways[] = {{SIGTERM, false}, {SIGINT, false}, {SIGKILL, false}, {SIGKILL, true}};
    for (const auto &w : ways) {
        int sig = w.sig;
        SCOPED_TRACE(std::to_string(sig) + (w.closed_std ? ", closed 0 and 1" : ""));
        fs::remove(at("build.pid"));
        fs::remove(at("tool.pid"));
        std::string exe = exe_override.empty() ? at("game/vlmr-launcher") : exe_override;
        std::string rom_env = "VLMR_LAUNCHER_ROM=" + rom();
        std::string source = offline();
        const char *argv[] = {exe.c_str(), nullptr};
        const char *closed_argv[] = {"/bin/sh", "-c", "exec <&- >&- \"$0\"", exe.c_str(), nullptr};
        const char *env[] = {"VLMR_LAUNCHER_HEADLESS=1", rom_env.c_str(), source.c_str(), nullptr};
        proc *p = proc_start(w.closed_std ? closed_argv : argv, env, nullptr);
        ASSERT_NE(p, nullptr);
        auto written = [&](const char *file) { return read_file(at(file)).ends_with('\n'); };
        ASSERT_TRUE(wait_until([&] { return written("build.pid") && written("tool.pid"); }))
            << waited_for("build.pid and tool.pid");
        pid_t build = std::stoi(read_file(at("build.pid")));
        pid_t tool = std::stoi(read_file(at("tool.pid")));
        EXPECT_FALSE(dead(tool));
        // The launcher is the child's group leader here; signal just the launcher. Its
        // watchdog runs the same program, as the launcher's child: this process's child is it.
        pid_t launcher = 0;
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::string cmd = read_proc_file(entry.path().string() + "/cmdline");
            if (cmd.starts_with(exe) && parent_of(entry.path()) == getpid())
                launcher = std::stoi(entry.path().filename().string());
        }
        ASSERT_GT(launcher, 0);
        kill(launcher, sig);
        EXPECT_TRUE(child_read_to_end(p, [](const char *) {}))
            << "signal " << sig << ": " << waited_for("the launcher's end");
        proc_free(p);
        bool ended = wait_until([&] { return dead(build) && dead(tool); });
        EXPECT_TRUE(ended) << "signal " << sig << ": "
                           << waited_for("the build's and its tool's end");
        if (!dead(tool)) kill(tool, SIGKILL);
        if (!dead(build)) kill(build, SIGKILL);
    }
}

TEST_F(Headless, BuildScriptFaults) {
    struct {
        const char *name, *script; // null: no build script at all
        const char *first, *install;
    } cases[] = {
        // without its build script the folder is no project: nothing is built or updated
        {"missing", nullptr, "update=skipped build=idle pack=idle online=0 can_play=0",
         "This folder isn't a Velmora Ravere project: put the launcher in the project's game "
         "folder | "},
        {"garbage then success",
         "printf '\\001\\377 progress x\\nprogress 2 no\\n'\nmkdir -p game/data\n"
         "cp rom/vlm-rom.nds game/data/vlmr.nds\nprintf '#!/bin/sh\\n' > game/vlmr\n",
         "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2"},
        {"a 10000-byte line", "head -c 10000 /dev/zero | tr '\\0' x\nexit 3\n",
         "update=skipped build=failed pack=idle online=0 can_play=0",
         "The build stopped: build/build.log says why | "},
        {"killed", "echo 'progress 0.5 Compiling'\nkill -9 $$\n",
         "update=skipped build=failed pack=idle online=0 can_play=0",
         "The build stopped: build/build.log says why | "},
        {"last failure line wins",
         "echo 'BUILD FAILED: first'\necho 'BUILD FAILED: second'\nexit 1\n",
         "update=skipped build=failed pack=idle online=0 can_play=0",
         "The build stopped: second | "},
        {"failure line but exit 0",
         "echo 'BUILD FAILED: not really'\nmkdir -p game/data\ncp rom/vlm-rom.nds "
         "game/data/vlmr.nds\nprintf '#!/bin/sh\\n' > game/vlmr\n",
         "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2"},
    };
    for (const auto &c : cases) {
        fs::remove_all(proj / "game/data");
        fs::remove(proj / "game/vlmr");
        if (c.script)
            write_file(at("BUILD.sh"), c.script);
        else
            fs::remove(proj / "BUILD.sh");
        report r = run({offline(), "VLMR_LAUNCHER_ROM=" + rom()});
        EXPECT_EQ(r.first, c.first) << c.name;
        EXPECT_EQ(r.install, c.install) << c.name;
    }
}

TEST_F(Headless, StartedInTheProjectRoot) {
    // Without a copy in game/, the launcher works from game/ itself.
    fs::rename(at("game/vlmr-launcher"), at("vlmr-launcher"));
    std::string exe = at("vlmr-launcher");
    const char *argv[] = {exe.c_str(), nullptr};
    std::string source = offline();
    const char *env[] = {"VLMR_LAUNCHER_HEADLESS=", source.c_str(), nullptr};
    auto run_root = [&](std::vector<std::string> *lines) {
        proc *p = proc_start(argv, env, nullptr);
        if (!p) return -2;
        if (!child_read_to_end(
                p, [&](const char *line) { lines->push_back(line); }, RUN_LIMIT))
            ADD_FAILURE() << waited_for("the launcher's end", RUN_LIMIT);
        int code = proc_exit_code(p);
        proc_free(p);
        return code;
    };
    std::vector<std::string> lines;
    EXPECT_EQ(run_root(&lines), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "update=skipped build=idle pack=idle online=0 can_play=0");
    // With a copy in game/, that copy takes over (it finds the ROM in rom/ and builds) and
    // this one ends at once with the folder's code.
    fs::copy_file(exe, at("game/vlmr-launcher"));
    fs::copy_file(rom(), at("rom/mine.nds"));
    lines.clear();
    EXPECT_EQ(run_root(&lines), 2);
    EXPECT_TRUE(wait_until([&] { return has("game/data/vlmr.nds"); }, RUN_LIMIT))
        << "the copy in game/ did the run: " << waited_for("game/data/vlmr.nds", RUN_LIMIT);
    EXPECT_TRUE(has("rom/vlm-rom.nds"));
}

// The screenshot mode replaces only a file: a FIFO (no reader would ever come), a link or a
// device node at the name is refused with the reason and left as it was; whatever is at the
// name's ".tmp" is neither followed nor reused; a disk that fills up is a failure, not a
// success.
TEST_F(Headless, ScreenshotOnlyEverReplacesAFile) {
    TempDir elsewhere;
    std::string target = elsewhere.file("someone's file");
    struct {
        const char *name;
        std::function<bool(const std::string &)> leave; // false: can't be made here
        const char *limit; // the shell's ulimit -f, in blocks; "unlimited": the disk has room
        int code;
        const char *said; // how standard error begins
    } cases[] = {
        {"fifo.png", [](const std::string &shot) { return mkfifo(shot.c_str(), 0644) == 0; },
         "unlimited", 1, "launcher: can't save "},
        {"link.png",
         [&](const std::string &shot) {
             fs::create_symlink(target, shot);
             return true;
         },
         "unlimited", 1, "launcher: can't save "},
        {"device.png",
         [](const std::string &shot) {
             return getuid() == 0 && mknod(shot.c_str(), S_IFCHR | 0644, makedev(1, 7)) == 0;
         },
         "unlimited", 1, "launcher: can't save "},
        {"its-tmp-a-link.png",
         [&](const std::string &shot) {
             fs::create_symlink(target, shot + ".tmp");
             return true;
         },
         "unlimited", 0, ""},
        {"full.png", [](const std::string &) { return true; }, "1", 1, "launcher: can't save"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(target, "not the launcher's");
        std::string shot = dir.file(c.name);
        if (!c.leave(shot)) {
            std::printf("skipped: %s (mknod needs root)\n", c.name);
            continue;
        }
        auto kind = fs::symlink_status(shot).type();
        // A hang fails the case through the time limit instead of holding the tests.
        std::string cmd = "cd '" + at("game") + "' && trap '' XFSZ && ulimit -f " + c.limit +
                          " && SDL_VIDEODRIVER=dummy exec timeout 300 ./vlmr-launcher --demo base "
                          "--screenshot '" +
                          shot + "' 2>'" + dir.file("err") + "'";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        std::string err = read_file(dir.file("err"));
        EXPECT_EQ(WEXITSTATUS(status), c.code) << err;
        EXPECT_TRUE(err.starts_with(c.said)) << err;
        EXPECT_EQ(read_file(target), "not the launcher's");
        EXPECT_FALSE(fs::exists(shot + ".1.tmp"));
        if (c.code == 0) {
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(shot)));
            EXPECT_TRUE(read_file(shot).starts_with("\x89PNG"));
            EXPECT_TRUE(fs::is_symlink(shot + ".tmp")) << "never followed nor removed";
        } else if (kind == fs::file_type::not_found) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(shot)));
            EXPECT_FALSE(fs::exists(shot + ".tmp"));
        } else {
            EXPECT_EQ(fs::symlink_status(shot).type(), kind) << "left as it was";
            EXPECT_NE(err.find("isn't a file"), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(shot + ".tmp"));
        }
    }
}

// Another local user binds the name the launcher would claim for its folder (any user can
// bind an abstract name): the launcher opens all the same, and says why it can't tell whether
// another launcher runs there; a stranger whose queue is full doesn't hold it up either.
TEST_F(Headless, AnotherUsersNameDoesNotKeepTheLauncherShut) {
    if (getuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    char name[64];
    std::snprintf(name, sizeof name, "vlmr-launcher-%016llx",
                  instance_hash(fs::canonical(proj / "game").c_str(), false));
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name, std::strlen(name));
    const auto len =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(name));
    enum hold { LISTENS, ONLY_BINDS, QUEUE_FULL };
    for (hold how : {LISTENS, ONLY_BINDS, QUEUE_FULL}) {
        SCOPED_TRACE(how == LISTENS ? "listens" : how == ONLY_BINDS ? "only binds" : "queue full");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t stranger = fork();
        if (stranger == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            bool held = bind(fd, reinterpret_cast<const sockaddr *>(&addr), len) == 0 &&
                        (how == ONLY_BINDS || listen(fd, 0) == 0);
            // Its own connections, never taken, until the queue takes no more.
            for (int i = 0; how == QUEUE_FULL && i < 64; ++i) {
                int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (connect(client, reinterpret_cast<const sockaddr *>(&addr), len) != 0) break;
            }
            ssize_t w = write(ready[1], held ? "y" : "n", 1);
            (void)w;
            pause(); // ended by the test
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y') << "the stranger holds the name";
        // A demo window that ends by itself after three frames, and says so. A launcher that
        // waits on the stranger fails the case through the time limit.
        std::string cmd = "cd '" + at("game") +
                          "' && VLMR_LAUNCHER_FRAMES=3 SDL_VIDEODRIVER=dummy timeout 300 "
                          "./vlmr-launcher --demo base 2>'" +
                          dir.file("err") + "'";
        int status = std::system(cmd.c_str());
        kill(stranger, SIGKILL);
        waitpid(stranger, nullptr, 0);
        for (int fd : ready) close(fd);
        std::string err = read_file(dir.file("err"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(err.find("launcher: 3 frames in "), std::string::npos)
            << "the window never came: " << err;
        EXPECT_NE(err.find("isn't this user's launcher"), std::string::npos) << err;
    }
}

// The real program: answers on the right stream with the right exit code.
TEST(Args, TheProgramAnswersAsCommandLineProgramsDo) {
    TempDir dir;
    struct {
        const char *args;
        int code;
        const char *out, *err;
    } cases[] = {
        {"--help", 0, "usage: vlmr-launcher", ""},
        {"--version", 0, "vlmr-launcher 1.", ""},
        {"--nonsense", 2, "", "vlmr-launcher: unknown option --nonsense"},
        {"--demo nonsense", 2, "", "vlmr-launcher: unknown demo preset nonsense; the presets: "},
    };
    for (const auto &c : cases) {
        std::string cmd = std::string("'" VLMR_LAUNCHER_BIN "' ") + c.args + " >'" +
                          dir.file("out") + "' 2>'" + dir.file("err") + "'";
        int status = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args;
        EXPECT_TRUE(read_file(dir.file("out")).starts_with(c.out)) << c.args;
        EXPECT_TRUE(read_file(dir.file("err")).starts_with(c.err)) << c.args;
        if (c.code == 0) {
            EXPECT_EQ(read_file(dir.file("err")), "") << c.args;
        }
        if (c.code == 2) {
            EXPECT_EQ(read_file(dir.file("out")), "") << c.args;
        }
    }
}

// Every file below `root`, with what it holds.
static std::map<std::string, std::string> tree_of(const fs::path &root) {
    std::map<std::string, std::string> all;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        all[rel] = e.is_regular_file() ? read_file(e.path().string()) : "folder";
    }
    return all;
}

// The release unpacked into Downloads, started there: the folder above is the player's home,
// not a project, and nothing of it is backed up, unpacked over or written.
TEST_F(Headless, AFolderThatIsNoProjectIsNeverUpdated) {
    struct {
        const char *what;
        bool build_script, version_file;
    } cases[] = {
        {"neither build script nor version file", false, false},
        {"a build script without a version file", true, false},
        {"a version file without a build script", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::path home = dir.path() / "home";
        fs::remove_all(home);
        fs::create_directories(home / "Downloads" / "fonts");
        fs::create_directories(home / "Documents");
        write_file((home / "Documents/letter.txt").string(), "the player's own file");
        if (c.build_script) write_file((home / "BUILD.sh").string(), "echo not a project\n");
        if (c.version_file) {
            fs::create_directories(home / "runtime");
            write_file((home / "runtime/version.h").string(), "#define VLMR_VERSION \"v3.2\"\n");
        }
        fs::copy_file(VLMR_LAUNCHER_BIN, home / "Downloads/vlmr-launcher");
        auto before = tree_of(home);
        exe_override = (home / "Downloads/vlmr-launcher").string();
        report r = run({online()});
        exe_override.clear();
        EXPECT_EQ(r.first.rfind("update=skipped ", 0), 0u) << r.first;
        EXPECT_NE(r.install.find("isn't a Velmora Ravere project"), std::string::npos) << r.install;
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(fs::exists(home / "update"));
        auto after = tree_of(home);
        for (auto it = after.begin(); it != after.end();)
            it = it->first.starts_with("Downloads") ? after.erase(it) : std::next(it);
        for (auto it = before.begin(); it != before.end();)
            it = it->first.starts_with("Downloads") ? before.erase(it) : std::next(it);
        EXPECT_EQ(after, before) << "the folder above is left as it was";
    }
}

// The project's own files (what an archive of it holds), every path with what it holds.
static std::map<std::string, std::string> project_files(const fs::path &root) {
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        std::string top = rel.substr(0, rel.find('/'));
        if (top == "game" || top == "build" || top == "rom" || top == "update" ||
            top == "update-source" || top == "sample-rom") {
            it.disable_recursion_pending();
            continue;
        }
        all[rel] = it->is_symlink()     ? "link to " + fs::read_symlink(it->path()).string()
                   : it->is_directory() ? "folder"
                                        : read_file(it->path().string());
    }
    return all;
}

// The sample's stable branch becomes `version`: the project's files as they are now, with
// `extra` added and `dropped` left out, in an archive made as GitHub makes a branch's.
static void publish(const fs::path &proj, const std::string &version,
                    const std::map<std::string, std::string> &extra,
                    const std::vector<std::string> &dropped) {
    fs::path stage = proj / "update-source" / "stage";
    fs::remove_all(stage);
    fs::path top = stage / "velmora-ravere-stable";
    for (const auto &[rel, data] : project_files(proj)) {
        if (std::find(dropped.begin(), dropped.end(), rel) != dropped.end()) continue;
        fs::path from = proj / rel;
        if (fs::is_directory(from)) continue;
        fs::create_directories((top / rel).parent_path());
        fs::copy_file(from, top / rel);
    }
    for (const auto &[rel, data] : extra) {
        fs::create_directories((top / rel).parent_path());
        write_file((top / rel).string(), data);
    }
    std::string text = "// the version of this copy\n#define VLMR_VERSION \"" + version + "\"\n";
    write_file((top / "runtime/version.h").string(), text);
    write_file((proj / "update-source/stable/runtime/version.h").string(), text);
    // as GitHub makes a branch's archive: git's own zip, names flagged as UTF-8
    std::string cmd = "cd '" + top.string() +
                      "' && git init -q && git add -A && git -c user.name=t -c "
                      "user.email=t@t commit -qm v && git archive --format=zip "
                      "--prefix=velmora-ravere-stable/ -o ../../stable.zip HEAD";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    fs::remove_all(stage);
}

// Two updates in a row: the second removes what the first brought and it drops, keeps what the
// player added or changed, and a rollback gives back the tree exactly as it was between them.
TEST_F(Headless, AnUpdateMakesExactlyTheNewVersionAndRollbackTheOneBefore) {
    publish(proj, "v3.3", {{"docs/a.md", "page a"}, {"docs/b.md", "page b"}, {"lib/x.c", "x"}}, {});
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    ASSERT_EQ(read_file(at("docs/a.md")), "page a");
    write_file(at("docs/mine.md"), "the player's own page");
    write_file(at("docs/b.md"), "page b, as the player changed it");
    auto between = project_files(proj);

    publish(proj, "v3.4", {}, {"docs/a.md", "docs/b.md", "lib/x.c", "lib", "docs/mine.md"});
    r = run({online()});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    EXPECT_NE(read_file(at("runtime/version.h")).find("v3.4"), std::string::npos);
    EXPECT_FALSE(has("docs/a.md")) << "dropped by the new version";
    EXPECT_FALSE(has("lib")) << "a folder the new version dropped, emptied, goes too";
    EXPECT_EQ(read_file(at("docs/b.md")), "page b, as the player changed it");
    EXPECT_EQ(read_file(at("docs/mine.md")), "the player's own page");

    std::string cmd = "cd '" + proj.string() + "' && sh update/rollback.sh launcher >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(project_files(proj), between);
    EXPECT_EQ(read_file(at("update/skipped.txt")), "v3.4\n");
    EXPECT_FALSE(has("update/download.zip"));
    // the next start leaves v3.4 alone (the launcher's own go-back builds right after the
    // script; this one was run as the launcher runs it)
    r = run({online()});
    EXPECT_EQ(r.first.rfind("update=skipped ", 0), 0u) << r.first;
    EXPECT_EQ(r.download, "v3.4 was taken back; v3.3 is installed | ");
    EXPECT_NE(read_file(at("runtime/version.h")).find("v3.3"), std::string::npos);
    EXPECT_FALSE(has("update/download.zip")) << "v3.4 is not downloaded again";
}

// Names outside ASCII come out as the archive gives them, whatever the locale the launcher
// was started in.
TEST_F(Headless, NamesOutsideAsciiUnderTheCLocale) {
    const std::map<std::string, std::string> names = {
        {"docs/\xC3\xA9t\xC3\xA9.md", "summer"},                  // été
        {"docs/\xE6\x97\xA5\xE6\x9C\xAC/\xE8\xAA\x9E.txt", "jp"}, // 日本/語
        {"docs/Stra\xC3\x9F"
         "e \xF0\x9F\x8E\xAE.md",
         "street"}, // Straße 🎮
    };
    publish(proj, "v3.3", names, {});
    // as a service manager starts programs: no locale at all
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom(), "LC_ALL=", "LANG=", "LC_CTYPE="});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
    for (const auto &[name, data] : names) EXPECT_EQ(read_file(at(name)), data) << name;
    for (const auto &e : fs::recursive_directory_iterator(proj / "docs"))
        EXPECT_EQ(e.path().filename().string().find("#U"), std::string::npos) << e.path();
}
