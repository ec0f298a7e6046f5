// Whole runs of vlmr-launcher.exe, headless, against the Windows sample project (BUILD.bat
// through cmd.exe, the cross-built stand-ins, launcher-apply.bat with robocopy and tar): the
// report's lines and the files left on disk. The cases and their expected lines are those of
// the Linux runs; where a line differs, the case says why.
//
// tools/test-windows.sh lays out the sample once (tools/make_sample.sh --windows) and passes
// it in VLMR_TEST_WIN_SAMPLE, with the stand-ins' folder in VLMR_TEST_WIN_STANDINS
// (for robocopy.exe, and Windows' own tar.exe, bsdtar); each test works on a copy of its own.
#include "child_output.h"
#include "headless_report.h"
#include "platform.h"
#include "test_util.h"
#include "win_test_util.h"
#include "work/proc.h"
#include "zipdir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A whole run under Wine, build and HD pack included, takes seconds: only a hang reaches this.
constexpr std::chrono::seconds RUN_LIMIT{600};

fs::path from_utf8(const std::string &s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string to_utf8(const fs::path &p) {
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Windows' tar.exe (libarchive's bsdtar, built from Debian's source), which Wine lacks, and
// robocopy.exe, which Wine only stubs (it copies nothing) and our stand-in replaces, in the
// system folder while the object lives.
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

using zip_entries = std::vector<std::pair<std::string, std::string>>;

// `base` (a zip without a comment, or nothing) with stored entries (name, bytes) added after
// its own: enough for archives of odd shapes, and for a version with a few files more. An
// entry given a POSIX mode in `modes` (0: none) is marked as made on Unix with that mode.
std::string zip_with(const std::string &base, const zip_entries &entries,
                     const std::vector<uint32_t> &modes = {}) {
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
    const auto *bytes = reinterpret_cast<const unsigned char *>(base.data());
    std::string out, central;
    uint32_t count = 0;
    if (!base.empty()) {
        // The end record is the last 22 bytes when there is no comment.
        if (base.size() < 22 || zipdir_le32(bytes + base.size() - 22) != 0x06054b50) return "";
        size_t end = base.size() - 22;
        count = zipdir_le16(bytes + end + 10);
        uint32_t size = zipdir_le32(bytes + end + 12), at = zipdir_le32(bytes + end + 16);
        if (size_t(at) + size > end) return "";
        out = base.substr(0, at);
        central = base.substr(at, size);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &[name, data] = entries[i];
        uint32_t mode = i < modes.size() ? modes[i] : 0;
        uint32_t at = static_cast<uint32_t>(out.size()), crc = crc32(data);
        uint32_t size = static_cast<uint32_t>(data.size());
        // as git marks a name beyond ASCII: its bytes are UTF-8
        bool utf8 = std::any_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
        uint32_t flags = utf8 ? 0x800 : 0;
        u32(&out, 0x04034b50), u16(&out, 10), u16(&out, flags), u16(&out, 0), u32(&out, 0);
        u32(&out, crc), u32(&out, size), u32(&out, size);
        u16(&out, static_cast<uint32_t>(name.size())), u16(&out, 0);
        out += name + data;
        u32(&central, 0x02014b50), u16(&central, mode ? 3 << 8 | 20 : 20), u16(&central, 10);
        u16(&central, flags), u16(&central, 0), u32(&central, 0), u32(&central, crc);
        u32(&central, size), u32(&central, size);
        u16(&central, static_cast<uint32_t>(name.size()));
        u16(&central, 0), u16(&central, 0), u16(&central, 0), u16(&central, 0);
        u32(&central, mode << 16), u32(&central, at);
        central += name;
        ++count;
    }
    uint32_t at = static_cast<uint32_t>(out.size());
    out += central;
    u32(&out, 0x06054b50), u16(&out, 0), u16(&out, 0), u16(&out, count), u16(&out, count);
    u32(&out, static_cast<uint32_t>(central.size())), u32(&out, at), u16(&out, 0);
    return out;
}

std::string stored_zip(const zip_entries &entries) {
    return zip_with("", entries);
}

// The last write time of a file in the system's own steps (100 ns), 0 when it can't be read.
uint64_t write_time(const fs::path &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// A file held open by another program (test-child's "lock": "none" shares it with nobody,
// "read" with readers only) while the object lives.
class HeldFile {
  public:
    HeldFile(const std::string &file, const char *share, const std::string &let_go)
        : let_go_(let_go) {
        std::string child = test_child_path();
        const char *argv[] = {child.c_str(), "lock", file.c_str(), share, let_go.c_str(), nullptr};
        p_ = proc_start(argv, nullptr, nullptr);
        char line[256];
        int got = 0;
        if (p_) wait_until([&] { return (got = proc_read_line(p_, line, sizeof line)) != 0; });
        if (got == 1) said_ = line;
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    ~HeldFile() {
        let_go();
        proc_free(p_);
    }
    // "locked" once the file is held.
    const std::string &said() const { return said_; }
    // Lets the file go; true once the holder has ended.
    bool let_go() {
        if (!p_ || ended_) return ended_;
        write_file(let_go_, "");
        char line[256];
        ended_ = wait_until([&] { return proc_read_line(p_, line, sizeof line) == -1; });
        return ended_;
    }

  private:
    std::string let_go_, said_;
    proc *p_ = nullptr;
    bool ended_ = false;
};

class WinHeadless : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path proj = dir.path() / "sample project";

    void SetUp() override { copy_sample(); }

    // A fresh copy of the sample at `proj`.
    void copy_sample() {
        std::string sample;
        ASSERT_EQ(plat_get_env("VLMR_TEST_WIN_SAMPLE", &sample), 1)
            << "run through tools/test-windows.sh, which lays out the sample";
        std::error_code ec;
        fs::copy(from_utf8(sample), proj, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    void put(const std::string &rel, const std::string &bytes) {
        fs::create_directories((proj / from_utf8(rel)).parent_path());
        write_file(at(rel), bytes);
    }
    // The update source's archive with these files added to its project.
    void add_to_update(const std::vector<std::pair<std::string, std::string>> &files,
                       const std::vector<uint32_t> &modes = {}) {
        zip_entries entries;
        for (const auto &[rel, bytes] : files) {
            std::string name = "velmora-ravere-stable/" + rel;
            std::replace(name.begin(), name.end(), '\\', '/');
            entries.push_back({name, bytes});
        }
        std::string zip = zip_with(read_file(at("update-source\\stable.zip")), entries, modes);
        ASSERT_FALSE(zip.empty()) << "the sample's archive has a comment or no end record";
        write_file(at("update-source\\stable.zip"), zip);
    }

    std::string at(const std::string &rel) { return to_utf8(proj / from_utf8(rel)); }
    bool has(const std::string &rel) { return fs::exists(proj / from_utf8(rel)); }
    // The names in a project folder, for a failure's message.
    std::string listing(const std::string &rel) {
        std::string names;
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(proj / from_utf8(rel), ec))
            names += " " + to_utf8(entry.path().filename());
        return names;
    }
    std::string rom() { return at("sample-rom\\velmora.nds"); }
    std::string online() { return "VLMR_UPDATE_SOURCE=" + at("update-source"); }
    std::string offline() { return "VLMR_UPDATE_SOURCE=" + at("no-such-source"); }
    std::string version() { return read_file(at("runtime\\version.h")); }

    report run(std::vector<std::string> env, const std::string &exe_rel = "game\\vlmr-launcher.exe",
               const char *arg = nullptr) {
        env.insert(env.end(), {"VLMR_LAUNCHER_HEADLESS=1", "VLMR_SAMPLE_BUILD_PACE=0",
                               "VLMR_SAMPLE_PACK_PACE=0.01", "VLMR_NOPAUSE=1"});
        std::vector<const char *> envp;
        for (auto &e : env) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        std::string exe = at(exe_rel);
        const char *argv[] = {exe.c_str(), arg, nullptr};
        report r;
        proc *p = proc_start(argv, envp.data(), dir.utf8().c_str());
        if (!p) return r;
        if (!child_read_to_end(
                p, [&](const char *line) { report_take_line(&r, line); }, RUN_LIMIT))
            ADD_FAILURE() << waited_for("the launcher's end", RUN_LIMIT);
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

// Two runs started together in one project take the folder's named mutex as the window does:
// one runs, the other says another launcher is running and ends with 3, or waits with --wait.
TEST_F(WinHeadless, TwoRunsStartedTogether) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    const std::string other = "launcher: another launcher is running in this folder";
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        bool wait = trial == 2;
        fs::remove_all(proj);
        copy_sample();
        std::vector<std::string> env = {online(),
                                        "VLMR_LAUNCHER_ROM=" + rom(),
                                        "VLMR_LAUNCHER_HEADLESS=1",
                                        "VLMR_SAMPLE_BUILD_PACE=0",
                                        "VLMR_SAMPLE_PACK_PACE=0.01",
                                        "VLMR_NOPAUSE=1"};
        std::vector<const char *> envp;
        for (auto &e : env) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        std::string exe = at("game\\vlmr-launcher.exe");
        const char *plain[] = {exe.c_str(), nullptr};
        const char *waiting[] = {exe.c_str(), "--wait", nullptr};
        // both wait in the last trial: whichever takes the name first, the other runs after
        const char *const *argv = wait ? waiting : plain;
        proc *procs[2] = {proc_start(argv, envp.data(), dir.utf8().c_str()),
                          proc_start(argv, envp.data(), dir.utf8().c_str())};
        report rs[2];
        bool ended[2] = {!procs[0], !procs[1]};
        auto until = std::chrono::steady_clock::now() + RUN_LIMIT;
        while (!(ended[0] && ended[1])) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << waited_for("the launchers' end", RUN_LIMIT);
                break;
            }
            bool read = false;
            for (int i = 0; i < 2; ++i) {
                if (ended[i]) continue;
                char line[1024];
                int got = proc_read_line(procs[i], line, sizeof line);
                if (got == 1) report_take_line(&rs[i], line), read = true;
                if (got == -1) ended[i] = true;
            }
            if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int ran = 0;
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(procs[i], nullptr);
            rs[i].code = proc_exit_code(procs[i]);
            proc_free(procs[i]);
            bool said = std::any_of(rs[i].other.begin(), rs[i].other.end(),
                                    [&](const std::string &l) { return l.starts_with(other); });
            if (rs[i].code == 3) {
                EXPECT_TRUE(said);
                EXPECT_EQ(rs[i].first, "") << "it ran nothing";
                EXPECT_FALSE(wait) << "--wait waits instead";
                continue;
            }
            ++ran;
            EXPECT_EQ(rs[i].code, 0) << rs[i].first << " | " << rs[i].install;
        }
        EXPECT_EQ(ran, wait ? 2 : 1);
        EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
        EXPECT_FALSE(has("update\\download.zip.part"));
        EXPECT_FALSE(has("update\\new"));
    }
}

constexpr const char *NO_TAR = "This Windows is too old for updates (they need Windows 10 "
                               "version 1803 or later): get the new version from the releases "
                               "page | ";

// Without tar.exe (Windows before 10 1803, and Wine), the apply stops and keeps the archive,
// and the launcher says in its own words why and what to do: no Linux counterpart, where unzip
// or bsdtar is looked for instead. The built game plays on, and the next start, meeting the
// same failure, sets the archive aside.
TEST_F(WinHeadless, NoTarKeepsTheDownloadAndSaysWhy) {
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    report r = run({online()});
    EXPECT_EQ(r.first, "update=failed build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, std::string("The update v3.3 couldn't be put in place here: ") + NO_TAR);
    EXPECT_EQ(r.install, "Everything is up to date, ready to play! | v3.2 \xC2\xB7 hd-pack-2");
    EXPECT_TRUE(has("update\\download.zip")) << "kept: never taken for a damaged one";
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
    EXPECT_TRUE(r.download.starts_with(
        "The update v3.3 couldn't be put in place here (This Windows is too old for updates"))
        << r.download;
    EXPECT_FALSE(has("update\\download.zip")) << "set aside at the second failure";
}

// A game not built yet still shows the apply's failure, not "Choose your ROM": a ROM chosen
// then would meet the same failure again.
TEST_F(WinHeadless, ChooseYourRomNeverHidesAFailedApply) {
    fs::create_directories(proj / "update");
    fs::copy_file(at("update-source\\stable.zip"), at("update\\download.zip"));
    for (bool with_rom : {false, true}) {
        std::vector<std::string> env = {offline()};
        if (with_rom) env.push_back("VLMR_LAUNCHER_ROM=" + rom());
        // each a first failure: a second one in a row would set the archive aside
        fs::remove(proj / "update" / "download.txt");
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

// The failed build of an update offers the way back.
TEST_F(WinHeadless, FailedBuildAfterUpdatePointsBackAndIsResumed) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom(), "VLMR_SAMPLE_BUILD_FAIL=no compiler"});
    EXPECT_EQ(r.first, "update=done build=failed pack=idle online=1 can_play=0");
    EXPECT_EQ(r.install, "The build stopped: no compiler (GO BACK puts v3.2 back) | ");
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
    EXPECT_EQ(r.install, "The build stopped: tools missing | ");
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

// An archive without a project is refused once, and locks nothing.
TEST_F(WinHeadless, ArchiveWithoutProjectIsRefusedOnce) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    write_file(at("update-source\\stable.zip"), stored_zip({{"top/readme.txt", "no build"}}));
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, "The update v3.3 holds something the launcher won't install: the "
                          "download holds no project | ");
    EXPECT_TRUE(has("update\\refused.txt"));
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=0 can_play=1");
}

TEST_F(WinHeadless, RomThatCannotBeCopied) {
    fs::create_directories(proj / "a folder.nds");
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + at("a folder.nds")});
    EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0");
    EXPECT_TRUE(r.install.starts_with("Your ROM couldn't be copied (")) << r.install;
    EXPECT_NE(r.install.find(", error "), std::string::npos) << "the system's words: " << r.install;
    EXPECT_FALSE(has("rom\\vlm-rom.nds"));
    EXPECT_FALSE(has("rom\\vlm-rom.nds.part"));
}

// A file larger than any DS ROM (or a zip that lists one) is refused with its own words before
// a byte is copied, whether it was given or found in the rom folder.
TEST_F(WinHeadless, RomLargerThanAnyDsRomIsRefusedBeforeTheCopy) {
    for (bool found : {false, true}) {
        for (const too_big_rom &c : TOO_BIG_ROMS) {
            std::string where = found ? "rom\\" : "sample-rom\\";
            std::string path = at(where + c.name);
            if (c.sparse_size) {
                write_file(path, "");
                fs::resize_file(from_utf8(path), static_cast<uintmax_t>(c.sparse_size));
            } else {
                write_file(path, zip_listing("velmora.nds", c.zip_listed));
            }
            std::vector<std::string> env = {offline()};
            if (!found) env.push_back("VLMR_LAUNCHER_ROM=" + path);
            report r = run(env);
            EXPECT_EQ(r.first, "update=skipped build=failed pack=idle online=0 can_play=0")
                << where << c.name;
            EXPECT_EQ(r.install, TOO_BIG_LINE) << where << c.name;
            for (const char *copy : {"rom\\vlm-rom.nds", "rom\\vlm-rom.zip",
                                     "rom\\vlm-rom.nds.part", "rom\\vlm-rom.zip.part"})
                EXPECT_FALSE(has(copy)) << where << c.name << ": " << copy;
            fs::remove(from_utf8(path));
        }
    }
}

// What an interrupted copy left in the rom folder goes at the start of the next run; the
// player's own files stay, even one a browser is still downloading there.
TEST_F(WinHeadless, StalePartsInTheRomFolderAreRemoved) {
    for (const char *part : {"rom\\vlm-rom.nds.part", "rom\\vlm-rom.zip.part"})
        write_file(at(part), "half a copy");
    write_file(at("rom\\velmora.nds.part"), "a download under way");
    report r = run({offline()});
    EXPECT_EQ(r.first, "update=skipped build=idle pack=idle online=0 can_play=0");
    for (const char *part : {"rom\\vlm-rom.nds.part", "rom\\vlm-rom.zip.part"})
        EXPECT_FALSE(has(part)) << part;
    EXPECT_EQ(read_file(at("rom\\velmora.nds.part")), "a download under way");
}

// A ROM deeper than 1 KiB of path is taken whole: a cut path would name another file, or none.
TEST_F(WinHeadless, DeepRomPathIsTakenWhole) {
    fs::path deep = proj / "deep";
    while (deep.native().size() < 1100) deep /= std::string(200, 'd');
    std::error_code ec;
    fs::create_directories(deep, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(from_utf8(rom()), deep / "velmora.nds", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::string path = to_utf8(deep / "velmora.nds");
    ASSERT_GT(path.size(), 1041u);
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + path});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(read_file(at("rom\\vlm-rom.nds")), read_file(rom()));
}

// A folder where the launcher owns a file is moved aside under a free name, with a line that
// says so, and the run goes on as if the file were absent.
TEST_F(WinHeadless, FoldersWhereTheLauncherOwnsAFileAreMovedAside) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    struct {
        const char *path;
        bool online, taken; // taken: "<path>.in-the-way-1" is already there
        const char *first;
    } cases[] = {
        {"update\\download.zip", true, false,
         "update=done build=done pack=done online=1 can_play=1"},
        {"game\\data\\vlmr.nds", false, true,
         "update=skipped build=done pack=skipped online=0 can_play=1"},
        {"rom\\vlm-rom.nds", false, false,
         "update=skipped build=done pack=skipped online=0 can_play=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::error_code ec;
        fs::remove_all(proj, ec);
        copy_sample();
        fs::create_directories(proj / c.path);
        write_file(at(std::string(c.path) + "\\kept.txt"), "kept");
        if (c.taken) write_file(at(std::string(c.path) + ".in-the-way-1"), "taken");
        std::string aside = std::string(c.path) + (c.taken ? ".in-the-way-2" : ".in-the-way-1");
        report r = run({c.online ? online() : offline(), "VLMR_LAUNCHER_ROM=" + rom()});
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(read_file(at(aside + "\\kept.txt")), "kept");
        if (c.taken) {
            EXPECT_EQ(read_file(at(std::string(c.path) + ".in-the-way-1")), "taken");
        }
        EXPECT_FALSE(fs::is_directory(proj / c.path));
        std::string aside_name = to_utf8(fs::path(from_utf8(aside)).filename());
        bool said = std::any_of(r.other.begin(), r.other.end(), [&](const std::string &l) {
            return l.starts_with("launcher: ") && l.find(aside_name) != std::string::npos;
        });
        EXPECT_TRUE(said) << "no line names " << aside;
    }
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
    ASSERT_TRUE(wait_until([&] { return read_file(at("game\\game-ran.txt")).ends_with('\n'); }))
        << waited_for("game\\game-ran.txt");
    EXPECT_EQ(read_file(at("game\\game-ran.txt")), "vlmr ran VLMR_LAUNCHER=1\n");
}

// A windowed program has no standard error here: its diagnostics and the failures it shows are
// in launcher.log in the game folder, with their time; the run before is kept once.
TEST_F(WinHeadless, LogInTheGameFolderHoldsTheFailureShown) {
    std::string bad = read_file(rom());
    bad[0] ^= 0x20; // the header's CRC no longer matches
    write_file(at("not a rom.nds"), bad);
    report r = run({offline(), "VLMR_LAUNCHER_ROM=" + at("not a rom.nds")});
    EXPECT_EQ(r.install, "not a rom.nds isn't a DS ROM (its header doesn't check out) | ");
    const std::string log = read_file(at("game\\launcher.log"));
    EXPECT_NE(log.find(" launcher: shown: not a rom.nds isn't a DS ROM (its header doesn't "
                       "check out)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.substr(4, 1) + log.substr(7, 1) + log.substr(13, 1), "--:") << log;
    run({offline()});
    EXPECT_EQ(read_file(at("game\\launcher.old.log")), log) << "the run before, kept once";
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
        // without its build script the folder is no project: nothing is built or updated
        {"missing", nullptr, "update=skipped build=idle pack=idle online=0 can_play=0",
         "This folder isn't a Velmora Ravere project: put the launcher in the project's game "
         "folder | "},
        {"garbage then success",
         "@echo off\r\necho  progress x\r\necho progress 2 no\r\nmkdir game\\data\r\n"
         "copy /y rom\\vlm-rom.nds game\\data\\vlmr.nds >nul\r\n"
         "copy /y tools\\vlmr-game.exe game\\vlmr.exe >nul\r\n",
         "update=skipped build=done pack=skipped online=0 can_play=1",
         "Offline: updates not checked | v3.2"},
        {"last failure line wins",
         "@echo off\r\necho BUILD FAILED: first\r\necho BUILD FAILED: second\r\nexit /b 1\r\n",
         "update=skipped build=failed pack=idle online=0 can_play=0",
         "The build stopped: second | "},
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
    ASSERT_NE(tool, 0u) << "the build's tool never started: " << waited_for("tool.pid");
    EXPECT_FALSE(process_gone_within(tool, 200)) << "it runs while the launcher does";
    kill_process(launcher);
    EXPECT_TRUE(process_gone_within(tool, HANG_LIMIT_MS))
        << "the job took the build and its tool along: " << waited_for("the tool's end");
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
        EXPECT_TRUE(
            child_read_to_end(p, [&](const char *line) { out += std::string(line) + "\n"; }))
            << c.arg << ": " << waited_for("the launcher's end");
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
    EXPECT_TRUE(wait_until([&] { return has("game\\data\\vlmr.nds"); }, RUN_LIMIT))
        << "the copy in game\\ did the run: " << waited_for("game\\data\\vlmr.nds", RUN_LIMIT);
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
    EXPECT_TRUE(child_read_to_end(
        p, [](const char *) {}, RUN_LIMIT))
        << waited_for("rollback.bat's end", RUN_LIMIT);
    EXPECT_EQ(proc_exit_code(p), 0);
    proc_free(p);
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    EXPECT_TRUE(wait_until([&] { return has("game\\game-ran.txt"); }))
        << "the game starts after the rollback's build: " << waited_for("game\\game-ran.txt");
    // in its own folder, as the launcher starts it, told nothing of the build's VLMR_NOPAUSE
    EXPECT_TRUE(wait_until([&] { return has("game\\game-env.txt"); }));
    EXPECT_EQ(read_file(at("game\\game-env.txt")),
              "folder " + at("game") + "\nVLMR_NOPAUSE unset\n");
    EXPECT_EQ(read_file(at("update\\skipped.txt")), "v3.3\r\n") << "taken back for good";
    EXPECT_FALSE(has("update\\download.zip"));
    // robocopy copies a folder's own files before its subfolders: a marker brought back into
    // the project would reach update\previous first in the next update's copy, and a copy
    // cut short there would look whole to the resume.
    EXPECT_FALSE(has("backup-whole.txt")) << "the rollback planted the copy's marker";

    // The next update (the skip forgotten, as RETRY does), its copy of the version before cut
    // short, then resumed: the copy is made again, whole.
    fs::remove(proj / "update" / "skipped.txt");
    fs::remove_all(proj / "update" / "previous");
    fs::create_directories(proj / "update" / "previous");
    for (const auto &entry : fs::directory_iterator(proj))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), proj / "update" / "previous" / entry.path().filename());
    EXPECT_FALSE(has("update\\previous\\backup-whole.txt"));
    ASSERT_EQ(run({online(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos)
        << "the copy of the version before is whole";
}

// The rollback script as the launcher calls it ("launcher": the version before put back,
// nothing built or started), standing in where the written one doesn't take the argument.
static const char ROLLBACK_STANDIN[] =
    "@echo off\r\n"
    "cd /d \"%~dp0..\"\r\n"
    "if not \"%~1\"==\"launcher\" (echo FAILED asked without launcher& exit /b 1)\r\n"
    "if not exist update\\previous\\BUILD.bat (echo FAILED no version before& exit /b 1)\r\n"
    "\"%SystemRoot%\\System32\\robocopy.exe\" update\\previous . /E /XF backup-whole.txt /NFL "
    "/NDL /NJH /NJS /NP >nul\r\n"
    "if errorlevel 8 (echo FAILED robocopy: copying the version before back& exit /b 1)\r\n"
    "echo v3.3> update\\skipped.txt\r\n"
    "del update\\download.zip >nul 2>&1\r\n"
    "exit /b 0\r\n";

// --rollback after an update: v3.2 back and built, said as such, and v3.3 not fetched again.
TEST_F(WinHeadless, RollbackOptionGoesBackAndStaysBack) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_EQ(run({online(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    write_file(at("update\\rollback.bat"), ROLLBACK_STANDIN);
    report r = run({offline()}, "game\\vlmr-launcher.exe", "--rollback");
    EXPECT_EQ(r.first, "update=done build=done pack=skipped online=0 can_play=1");
    EXPECT_EQ(r.download, "v3.3 was taken back; v3.2 is installed | ");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=done online=1 can_play=1");
    EXPECT_EQ(r.download, "v3.3 was taken back; v3.2 is installed | ");
    EXPECT_FALSE(has("update\\download.zip"));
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
    // apply.bat runs in a console of its own, which nobody here would answer on a failure.
    ScopedEnv nopause("VLMR_NOPAUSE", "1");
    char err[160] = "";
    ASSERT_EQ(update_install_into(to_utf8(proj).c_str(), "stable", "v3.3", GetCurrentProcessId(),
                                  err, sizeof err),
              1)
        << err;
    EXPECT_EQ(read_file(at("update\\apply.bat")).substr(0, 11), "@echo off\r\n");
    EXPECT_TRUE(has("update\\rollback.bat"));
    EXPECT_TRUE(wait_until([&] { return has("game\\game-ran.txt"); }, RUN_LIMIT))
        << waited_for("game\\game-ran.txt", RUN_LIMIT) << "\n"
        << "apply.bat shows its lines in its console only; update\\ holds:" << listing("update");
    EXPECT_FALSE(has("update\\apply.log")) << "the console is where apply.bat's lines go";
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos);
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_FALSE(has("update\\new"));
}

// A project file that another program holds (an editor, a sync client, a virus scanner):
// robocopy gives up after the scripts' few retries, so the apply stops with its reason at
// once instead of waiting for days, and keeps the download. Shared with nobody, the file
// can't be read and the copy of the version before fails (it is made again next time);
// shared with readers, that copy is whole and the new version's copy over it fails (the
// next run keeps that copy, the one to go back to). Once it is let go, the next run
// finishes the update.
TEST_F(WinHeadless, HeldFileStopsTheApplyWithItsReason) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    struct {
        const char *share, *install;
        bool copy_whole;     // update\previous is marked whole
        const char *version; // of the project after the failure
    } cases[] = {
        // robocopy's words for the cause: Windows' "The process cannot access the file...",
        // Wine's "Sharing violation."
        {"none", "robocopy: keeping a copy of the current version", false, "\"v3.2\""},
        // Windows says a sharing violation, Wine access denied: either is the system's word
        {"read", "(moving it into place): docs/guide.txt", true, "\"v3.2\""},
    };
    constexpr const char *OLD_GUIDE = "the guide of v3.2\n";
    constexpr const char *NEW_GUIDE = "the guide of v3.3, a little longer\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.share);
        proj = dir.path() / (std::string("held ") + c.share);
        ASSERT_NO_FATAL_FAILURE(copy_sample());
        put("docs\\guide.txt", OLD_GUIDE);
        ASSERT_NO_FATAL_FAILURE(add_to_update({{"docs\\guide.txt", NEW_GUIDE}}));
        ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
        HeldFile held(at("docs\\guide.txt"), c.share, at("let-go"));
        ASSERT_EQ(held.said(), "locked") << waited_for("the holder's first line");
        report r = run({online()});
        EXPECT_EQ(r.first, "update=failed build=skipped pack=done online=1 can_play=1")
            << "the installed game plays on";
        EXPECT_TRUE(r.download.starts_with("The update v3.3 couldn't be put in place here: "))
            << r.download;
        EXPECT_NE(r.download.find(c.install), std::string::npos) << r.download;
        EXPECT_TRUE(has("update\\download.zip")) << "kept for the next run";
        EXPECT_EQ(has("update\\previous\\backup-whole.txt"), c.copy_whole);
        if (c.copy_whole) {
            EXPECT_EQ(read_file(at("update\\previous\\docs\\guide.txt")), OLD_GUIDE);
        }
        EXPECT_NE(version().find(c.version), std::string::npos) << version();
        ASSERT_TRUE(held.let_go()) << waited_for("the holder's end");
        r = run({online()});
        EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1");
        EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
        EXPECT_EQ(read_file(at("docs\\guide.txt")), NEW_GUIDE);
        EXPECT_EQ(read_file(at("update\\previous\\docs\\guide.txt")), OLD_GUIDE);
        EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
                  std::string::npos)
            << "the copy of the version before, never the half-copied new one";
    }
}

// Only the project's own top-level game, build, rom, update and .git folders stay out of an
// update, and those and extras, bookmarks, reports and release out of the copy of the
// version before: folders of those names deeper in the project are updated and kept, as on
// Linux. The copy keeps the files' times.
TEST_F(WinHeadless, NestedFoldersOfLeftOutNamesAreUpdated) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    const std::string names[] = {"game",      "build",   "rom",     "extras", "update",
                                 "bookmarks", "reports", "release", ".git"};
    std::vector<std::pair<std::string, std::string>> newer;
    std::vector<std::pair<std::string, uint64_t>> nested;
    for (const std::string &n : names) {
        for (const std::string &rel : {"src\\" + n + "\\x.txt", "tools\\a\\" + n + "\\y.txt"}) {
            put(rel, "old " + rel);
            newer.push_back({rel, "new " + rel + " of v3.3"});
            nested.push_back({rel, write_time(proj / from_utf8(rel))});
        }
    }
    // The archive's own top-level folders of the names an update leaves alone.
    for (const char *n : {"game", "build", "rom", "update", ".git"})
        newer.push_back({std::string(n) + "\\from-archive.txt", "never copied"});
    for (const char *n : {"extras", "bookmarks", "reports", "release", ".git"})
        put(std::string(n) + "\\mine.txt", "the player's");
    ASSERT_NO_FATAL_FAILURE(add_to_update(newer));

    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1") << r.install;
    for (const auto &[rel, time] : nested) {
        EXPECT_EQ(read_file(at(rel)), "new " + rel + " of v3.3");
        EXPECT_EQ(read_file(at("update\\previous\\" + rel)), "old " + rel);
        EXPECT_EQ(write_time(proj / "update" / "previous" / from_utf8(rel)), time)
            << rel << ": the copy of the version before keeps the file's time";
    }
    for (const char *n : {"game", "build", "rom", "update", ".git"})
        EXPECT_FALSE(has(std::string(n) + "\\from-archive.txt")) << n;
    for (const std::string &n : names) EXPECT_FALSE(has("update\\previous\\" + n)) << n;
    EXPECT_EQ(read_file(at("extras\\mine.txt")), "the player's");
}

// Windows makes links only with a privilege players rarely have: a link inside the project
// comes as a small file holding its target, as git for Windows writes it by default.
TEST_F(WinHeadless, ALinkInsideTheProjectBecomesAFileHoldingItsTarget) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_NO_FATAL_FAILURE(add_to_update(
        {{"docs\\CHANGES-link.md", "../CHANGES.md"}, {"README-link.md", "docs/CHANGES-link.md"}},
        {0120777, 0120777}));
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1") << r.install;
    EXPECT_FALSE(fs::is_symlink(proj / "docs" / "CHANGES-link.md"));
    EXPECT_EQ(read_file(at("docs\\CHANGES-link.md")), "../CHANGES.md");
    EXPECT_EQ(read_file(at("README-link.md")), "docs/CHANGES-link.md");
    EXPECT_TRUE(has("CHANGES.md"));
    EXPECT_FALSE(has("update\\new"));
}

// A link that leads out of the project is refused, said once, and the game stays playable.
TEST_F(WinHeadless, AnUpdateHoldingALinkThatLeadsOutIsRefusedOnce) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    write_file(at("game\\settings.ini"), "mode = classic\n");
    ASSERT_NO_FATAL_FAILURE(add_to_update({{"evil", "C:/Windows"}}, {0120777}));
    const char *refused = "The update v3.3 holds something the launcher won't install: "
                          "velmora-ravere-stable/evil: a link that leads out of the project (to "
                          "C:/Windows) | ";
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=skipped build=done pack=skipped online=1 can_play=1");
    EXPECT_EQ(r.download, refused);
    EXPECT_FALSE(has("update\\download.zip"));
    EXPECT_TRUE(has("update\\refused.txt"));
    fs::remove(proj / "update-source" / "stable.zip");
    r = run({online()});
    EXPECT_EQ(r.first, "update=skipped build=skipped pack=skipped online=1 can_play=1");
    EXPECT_EQ(r.download, refused);
    EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
}

namespace {

// The project's own files below `root` (its game, build, rom and update folders, and the
// sample's own, left out), with what each holds; folders as "folder".
std::map<std::string, std::string> project_files(const fs::path &root) {
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        std::string rel = to_utf8(fs::relative(it->path(), root));
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::string top = rel.substr(0, rel.find('/'));
        if (top == "game" || top == "build" || top == "rom" || top == "update" ||
            top == "update-source" || top == "sample-rom") {
            it.disable_recursion_pending();
            continue;
        }
        all[rel] = it->is_directory() ? "folder" : read_file(to_utf8(it->path()));
    }
    return all;
}

} // namespace

// The next version of the sample, as an archive made from the project as it stands: `changed`
// files set (an empty text over a folder's name makes it a folder), `dropped` ones left out.
static void publish_from(const fs::path &proj, const std::string &version,
                         const std::map<std::string, std::string> &changed,
                         const std::vector<std::string> &dropped) {
    zip_entries entries;
    auto dropped_here = [&](const std::string &rel) {
        for (const std::string &d : dropped)
            if (rel == d || rel.starts_with(d + "/")) return true;
        return false;
    };
    std::string text =
        "// the version of this copy\r\n#define VLMR_VERSION \"" + version + "\"\r\n";
    for (const auto &[rel, data] : project_files(proj)) {
        if (dropped_here(rel) || changed.count(rel) || rel == "runtime/version.h") continue;
        entries.push_back({"velmora-ravere-stable/" + rel + (data == "folder" ? "/" : ""),
                           data == "folder" ? "" : data});
    }
    for (const auto &[rel, data] : changed)
        entries.push_back({"velmora-ravere-stable/" + rel, data});
    entries.push_back({"velmora-ravere-stable/runtime/version.h", text});
    write_file(to_utf8(proj / "update-source" / "stable.zip"), stored_zip(entries));
    write_file(to_utf8(proj / "update-source" / "stable" / "runtime" / "version.h"), text);
}

// Two updates in a row on Windows: the second removes what it dropped, turns a file into a
// folder and a folder into a file (robocopy can't: it calls that a mismatch), and a rollback
// gives back the tree exactly as it was between the two.
TEST_F(WinHeadless, AnUpdateMakesExactlyTheNewVersionAndRollbackTheOneBefore) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_NO_FATAL_FAILURE(add_to_update({{"docs\\a.md", "page a"},
                                           {"docs\\becomes-folder", "a file"},
                                           {"docs\\becomes-file\\inner.md", "in a folder"}}));
    ASSERT_EQ(run({online(), "VLMR_LAUNCHER_ROM=" + rom()}).first,
              "update=done build=done pack=done online=1 can_play=1");
    put("docs\\mine.md", "the player's own page");
    auto between = project_files(proj);
    publish_from(
        proj, "v3.4",
        {{"docs/becomes-folder/inner.md", "now in a folder"}, {"docs/becomes-file", "now a file"}},
        {"docs/a.md", "docs/mine.md", "docs/becomes-folder", "docs/becomes-file"});
    report r = run({online()});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1") << r.install;
    EXPECT_NE(version().find("\"v3.4\""), std::string::npos);
    EXPECT_FALSE(has("docs\\a.md")) << "dropped by the new version";
    EXPECT_EQ(read_file(at("docs\\mine.md")), "the player's own page");
    EXPECT_EQ(read_file(at("docs\\becomes-folder\\inner.md")), "now in a folder");
    EXPECT_EQ(read_file(at("docs\\becomes-file")), "now a file");

    const char *argv[] = {plat_conv().shell, "/c", "update\\rollback.bat", "launcher", nullptr};
    proc *p = proc_start(argv, nullptr, to_utf8(proj).c_str());
    ASSERT_NE(p, nullptr);
    std::string said;
    EXPECT_TRUE(child_read_to_end(
        p, [&](const char *line) { said += std::string(line) + "\n"; }, RUN_LIMIT))
        << waited_for("rollback.bat's end", RUN_LIMIT);
    EXPECT_EQ(proc_exit_code(p), 0) << said;
    proc_free(p);
    EXPECT_EQ(project_files(proj), between) << said;
    EXPECT_EQ(read_file(at("update\\skipped.txt")), "v3.4\r\n");
    EXPECT_FALSE(has("update\\download.zip"));
}

// The game's own update, stopped part way before (the console closed, a power cut): the copy
// of the version before is whole and marked, the project holds part of the new version. The
// next attempt keeps that copy: a rollback then gives back the version before, not the mix.
TEST_F(WinHeadless, TheGamesOwnUpdateResumedKeepsTheWholeBackup) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    ASSERT_EQ(run({offline(), "VLMR_LAUNCHER_ROM=" + rom()}).code, 0);
    fs::remove(at("game\\game-ran.txt"));
    // the copy the first attempt made, whole, and the project half way to v3.3
    for (const auto &[rel, data] : project_files(proj)) {
        fs::path to = proj / "update" / "previous" / from_utf8(rel);
        if (data == "folder")
            fs::create_directories(to);
        else
            write_file(to_utf8(to), data);
    }
    write_file(at("update\\previous\\backup-whole.txt"),
               "The copy of the version before this update is whole.\r\n");
    put("runtime\\version.h", "// half way\r\n#define VLMR_VERSION \"v3.3\"\r\n");
    ScopedEnv source("VLMR_UPDATE_SOURCE", at("update-source"));
    ScopedEnv pace("VLMR_SAMPLE_BUILD_PACE", "0");
    ScopedEnv nopause("VLMR_NOPAUSE", "1");
    char err[160] = "";
    ASSERT_EQ(update_install_into(to_utf8(proj).c_str(), "stable", "v3.3", GetCurrentProcessId(),
                                  err, sizeof err),
              1)
        << err;
    EXPECT_TRUE(wait_until([&] { return has("game\\game-ran.txt"); }, RUN_LIMIT))
        << waited_for("game\\game-ran.txt", RUN_LIMIT) << "; update\\ holds:" << listing("update");
    EXPECT_NE(read_file(at("update\\previous\\runtime\\version.h")).find("\"v3.2\""),
              std::string::npos)
        << "the whole copy of v3.2 is kept";
    // the game starts in its own folder, told nothing of the build's VLMR_NOPAUSE
    EXPECT_EQ(read_file(at("game\\game-env.txt")),
              "folder " + at("game") + "\nVLMR_NOPAUSE unset\n");
}

// Names Windows can't hold as given (a device name, a colon) are refused before tar could
// rewrite them, naming the entry and why, and the project stays as it was.
TEST_F(WinHeadless, NamesWindowsCantHoldAreRefusedNamingTheEntry) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    std::string sound = read_file(at("update-source\\stable.zip"));
    const std::string said = "The update v3.3 holds something the launcher won't install: "
                             "velmora-ravere-stable/";
    struct {
        const char *what;
        std::string name;
        std::string why;
    } cases[] = {
        {"a device name with an extension", "docs\\nul.txt",
         "docs/nul.txt: its name holds \"nul\", a device name on Windows"},
        {"a colon", "notes:today.md",
         "notes:today.md: its name holds \":\", which Windows doesn't allow in names"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(at("update-source\\stable.zip"), sound);
        fs::remove(proj / "update" / "refused.txt");
        ASSERT_NO_FATAL_FAILURE(add_to_update({{c.name, "x"}}));
        report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
        EXPECT_EQ(r.first.substr(0, 15), "update=skipped ") << r.first;
        EXPECT_EQ(r.download, said + c.why + " | ");
        EXPECT_FALSE(has("update\\download.zip"));
        EXPECT_FALSE(has("update\\new"));
        EXPECT_NE(version().find("\"v3.2\""), std::string::npos);
    }
}

// A project at a drive's root (a USB stick for the game alone): the system's own folders
// there stay out of the copy of the version before (robocopy can't even list System Volume
// Information on NTFS), and the copy is not left hidden, as robocopy makes a copy of a root.
TEST_F(WinHeadless, AProjectAtADrivesRoot) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    // Wine's drive letters don't lead robocopy's files anywhere: the stand-in is told which
    // folder to take for a drive's root, and keeps a root's rules there.
    ScopedEnv root("VLMR_TEST_DRIVE_ROOT", to_utf8(proj));
    fs::create_directories(proj / "System Volume Information");
    write_file(to_utf8(proj / "System Volume Information" / "IndexerVolumeGuid"), "system");
    fs::create_directories(proj / "$RECYCLE.BIN");
    write_file(to_utf8(proj / "$RECYCLE.BIN" / "desktop.ini"), "recycled");
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    EXPECT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1")
        << r.install << " / " << r.download;
    EXPECT_NE(version().find("\"v3.3\""), std::string::npos);
    EXPECT_FALSE(has("update\\previous\\System Volume Information"));
    EXPECT_FALSE(has("update\\previous\\$RECYCLE.BIN"));
    DWORD attributes = GetFileAttributesW((proj / "update" / "previous").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u)
        << "the copy of the version before is left hidden";
}

// Names beyond ASCII, marked UTF-8 as git marks them, come out as the archive gives them.
TEST_F(WinHeadless, NamesOutsideAscii) {
    ScopedSystemTools tools;
    ASSERT_TRUE(tools.ok());
    const std::vector<std::pair<std::string, std::string>> names = {
        {"docs\\\xC3\xA9t\xC3\xA9.md", "summer"},
        {"docs\\\xE6\x97\xA5\xE6\x9C\xAC\\\xE8\xAA\x9E.txt", "jp"},
        {"docs\\Stra\xC3\x9F"
         "e.md",
         "street"},
    };
    ASSERT_NO_FATAL_FAILURE(add_to_update(names));
    report r = run({online(), "VLMR_LAUNCHER_ROM=" + rom()});
    ASSERT_EQ(r.first, "update=done build=done pack=done online=1 can_play=1") << r.install;
    for (const auto &[name, data] : names) {
        // by its wide name: a narrow one would go through the ANSI code page
        std::ifstream f(proj / from_utf8(name), std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, data) << name << "; docs holds:" << listing("docs");
    }
}
