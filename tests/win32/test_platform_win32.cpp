// The Windows platform layer against real children (test-child.exe beside this program):
// output, exit codes, quoting, the environment block, the job object, UTF-16 paths and the
// single-instance mutex.
#include "app/app.h"
#include "platform.h"
#include "test_util.h"
#include "win32/win32_text.h"
#include "win_test_util.h"
#include "work/proc.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ran {
    std::vector<std::string> lines;
    int code = -2;
};

// Runs the child as the launcher runs its scripts: proc_start, then lines until the end.
ran run_child(std::vector<std::string> args, const char *const *extra_env = nullptr,
              const char *folder = nullptr) {
    std::string self = test_child_path();
    std::vector<const char *> argv = {self.c_str()};
    for (const auto &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ran r;
    proc *p = proc_start(argv.data(), extra_env, folder);
    if (!p) return r;
    char line[16384];
    for (;;) {
        int got = proc_read_line(p, line, sizeof line);
        if (got == 1) r.lines.emplace_back(line);
        if (got == 0) Sleep(5);
        if (got < 0) break;
    }
    r.code = proc_exit_code(p);
    proc_free(p);
    return r;
}

} // namespace

TEST(WinChild, ManyLinesAndNone) {
    ran lots = run_child({"lines", "20000"});
    ASSERT_EQ(lots.code, 0);
    ASSERT_EQ(lots.lines.size(), 20000u);
    for (int i : {0, 1, 9999, 19999}) EXPECT_EQ(lots.lines[i], "line " + std::to_string(i));

    ran quiet = run_child({"exit", "3"});
    EXPECT_EQ(quiet.code, 3);
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(WinChild, ExitCodes) {
    for (int code : {0, 1, 2, 5, 127, 255, 1000}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(run_child({"exit", std::to_string(code)}).code, code);
    }
}

TEST(WinChild, ProgramThatDoesNotExist) {
    const char *argv[] = {"C:\\no\\such\\program.exe", nullptr};
    EXPECT_EQ(proc_start(argv, nullptr, nullptr), nullptr);
    EXPECT_NE(plat_last_error(), 0u);
}

TEST(WinChild, HostileArgumentsComeBackWhole) {
    const std::vector<std::string> hostile = {
        "plain",
        "",
        "two words",
        "\"quoted\"",
        "a\"b",
        "a\\\"b",
        "trailing\\",
        "C:\\My Folder\\",
        "C:\\Folder\\",
        "\\\\server\\share",
        "50%",
        "%PATH%",
        "^caret^",
        "a & b",
        "a | b > c < d",
        "(paren)",
        "!bang!",
        "semi;colon,comma",
        "VAR=1",
        "\t tab",
        "Français",
        "日本語 ✓",
        "𝄞",
        "\\\"\\\\\"",
    };
    std::vector<std::string> args = {"echo"};
    args.insert(args.end(), hostile.begin(), hostile.end());
    ran r = run_child(args);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), hostile.size());
    for (size_t i = 0; i < hostile.size(); ++i) EXPECT_EQ(r.lines[i], ">" + hostile[i]);
}

TEST(WinChild, EnvironmentOverridesWithoutRegardToCase) {
    ScopedEnv lower("vlmr_nopause", "0");
    ScopedEnv other("VLMR_OTHER_VALUE", "kept");
    const char *extra[] = {"VLMR_NOPAUSE=1", "VLMR_NEW=Ünï", nullptr};
    ran r = run_child({"env", "VLMR_NOPAUSE"}, extra);
    EXPECT_EQ(r.lines, std::vector<std::string>{"VLMR_NOPAUSE=1"});
    EXPECT_EQ(run_child({"env", "vlmr_new"}, extra).lines,
              std::vector<std::string>{"VLMR_NEW=Ünï"});
    EXPECT_EQ(run_child({"env", "VLMR_OTHER_VALUE"}, extra).lines,
              std::vector<std::string>{"VLMR_OTHER_VALUE=kept"});
}

TEST(WinChild, RunsInAFolderWithAUnicodeName) {
    TempDir dir;
    std::string folder = dir.file("Ünïcødé 日本 folder");
    ASSERT_EQ(plat_make_dir(folder.c_str()), 1);
    ran r = run_child({"cwd"}, nullptr, folder.c_str());
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], folder);
}

TEST(WinChild, EndingTheLauncherEndsTheChildAndItsChildren) {
    TempDir dir;
    std::string pid_file = dir.file("grandchild.txt");
    // A stand-in launcher of its own, outside this program's job, so that it can be killed.
    HANDLE launcher =
        start_outside_job("\"" + test_child_path() + "\" launcher \"" + pid_file + "\"");
    ASSERT_NE(launcher, nullptr);
    DWORD grandchild = wait_for_pid_file(pid_file);
    ASSERT_NE(grandchild, 0u) << "the grandchild never started: " << waited_for(pid_file);
    EXPECT_FALSE(process_gone_within(grandchild, 200)) << "it runs while the launcher does";
    kill_process(launcher);
    EXPECT_TRUE(process_gone_within(grandchild, HANG_LIMIT_MS))
        << "the job took its processes along: " << waited_for("the grandchild's end");
}

TEST(WinChild, DetachedProgramsOutliveTheirOutputFile) {
    TempDir dir;
    std::string log = dir.file("out.log");
    std::string self = test_child_path();
    const char *argv[] = {self.c_str(), "echo", "to the log", nullptr};
    ASSERT_EQ(plat_spawn_detached(argv, dir.utf8().c_str(), log.c_str()), 1);
    std::string text;
    EXPECT_TRUE(wait_until([&] { return (text = read_file(log)).find('\n') != std::string::npos; }))
        << waited_for("the detached child's line");
    EXPECT_EQ(text, ">to the log\r\n") << "the child writes text with Windows line ends";
    const char *missing[] = {"C:\\no\\such\\program.exe", nullptr};
    EXPECT_EQ(plat_spawn_detached(missing, nullptr, nullptr), 0);
}

// A program started without an output file (the game-side apply.bat, through cmd.exe) shows
// its lines in a console of its own, not in the console a launcher started from a command
// prompt borrowed: there they would mix with the prompt once the launcher has ended.
TEST(WinChild, DetachedProgramsWithoutOutputFileHaveAConsoleOfTheirOwn) {
    TempDir dir;
    std::string answer = dir.file("console.txt");
    ran r = run_child({"borrowed", answer});
    EXPECT_EQ(r.code, 0) << "1 to 3: no console, or the detached child didn't start";
    EXPECT_EQ(read_file(answer), "own");
}

// Started from Explorer or a shortcut (two files dropped on the program), a windowed program
// has no standard streams and no console to borrow: the launcher then says what it would have
// printed in a message box. With a pipe or a file to write to, it writes there.
TEST(WinChild, StreamsThatLeadNowhereAreTold) {
    TempDir dir;
    std::string answer = dir.file("streams.txt");
    std::string line = "\"" + test_child_path() + "\" streams \"" + answer + "\"";
    std::wstring wline = win_wide(line);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, wline.data(), nullptr, nullptr, FALSE,
                               DETACHED_PROCESS | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si,
                               &pi))
        << GetLastError();
    WaitForSingleObject(pi.hProcess, HANG_LIMIT_MS);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(read_file(answer), "nowhere");
    ran r = run_child({"streams", answer});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(answer), "seen") << "a pipe to write to";
}

TEST(WinFiles, UnicodeNamesAndReplacingRenames) {
    TempDir dir;
    std::string sub = dir.file("Ωmega ünï");
    ASSERT_EQ(plat_make_dir(sub.c_str()), 1);
    std::string a = sub + "\\été.txt", b = sub + "\\日本.txt";
    FILE *f = plat_fopen(a.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    f = plat_fopen(b.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old and longer", f);
    std::fclose(f);

    std::vector<std::string> names;
    ASSERT_EQ(plat_list_dir(sub.c_str(), &names), 1);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"été.txt", "日本.txt"}));

    EXPECT_EQ(plat_rename(a.c_str(), b.c_str()), 1) << "replaces the file in one step";
    EXPECT_EQ(plat_exists(a.c_str()), 0);
    int64_t size = 0;
    EXPECT_EQ(plat_file_size(b.c_str(), &size), 1);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(plat_rename(a.c_str(), b.c_str()), 0) << "nothing to move";
    EXPECT_EQ(plat_last_error(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(plat_delete_dir(sub.c_str()), 0) << "not empty";
    EXPECT_EQ(plat_delete(b.c_str()), 1);
    EXPECT_EQ(plat_delete_dir(sub.c_str()), 1);
}

TEST(WinFiles, TimesAreNanosecondsSince1970) {
    TempDir dir;
    std::string p = dir.file("t.txt");
    write_file(p, "x");
    int64_t t = 0;
    ASSERT_EQ(plat_file_time(p.c_str(), &t), 1);
    int64_t now = static_cast<int64_t>(std::time(nullptr)) * 1000000000;
    EXPECT_LT(std::llabs(t - now), 3600LL * 1000000000) << t;
}

TEST(WinProcess, ConventionsAndOwnPath) {
    const plat_conventions &c = plat_conv();
    std::string shell = c.shell;
    ASSERT_GT(shell.size(), 8u);
    EXPECT_EQ(shell.substr(shell.size() - 8), "\\cmd.exe");
    EXPECT_EQ(plat_exists(c.shell), 1);
    EXPECT_STREQ(c.shell_flag, "/c");
    EXPECT_STREQ(c.build_script, "BUILD.bat");
    EXPECT_EQ(c.batch_scripts, 1);
    std::string self;
    ASSERT_EQ(plat_self_path(&self), 1);
    EXPECT_NE(self.find(":\\"), std::string::npos) << self;
    EXPECT_TRUE(self.ends_with(".exe")) << self;
}

TEST(WinProcess, EnvironmentSetEmptyAndRemoved) {
    std::string v;
    EXPECT_EQ(plat_set_env("VLMR_WIN_VAR", "Ünï x"), 1);
    EXPECT_EQ(plat_get_env("VLMR_WIN_VAR", &v), 1);
    EXPECT_EQ(v, "Ünï x");
    EXPECT_EQ(plat_get_env("vlmr_win_var", &v), 1) << "names ignore case on Windows";
    EXPECT_EQ(plat_set_env("VLMR_WIN_VAR", ""), 1);
    EXPECT_EQ(plat_get_env("VLMR_WIN_VAR", &v), 1);
    EXPECT_EQ(v, "");
    EXPECT_EQ(plat_unset_env("VLMR_WIN_VAR"), 1);
    EXPECT_EQ(plat_get_env("VLMR_WIN_VAR", &v), 0);
    EXPECT_EQ(plat_unset_env("VLMR_WIN_VAR"), 1) << "removing what is not there is fine";
    std::string long_value(5000, 'x');
    EXPECT_EQ(plat_set_env("VLMR_WIN_VAR", long_value.c_str()), 1);
    EXPECT_EQ(plat_get_env("VLMR_WIN_VAR", &v), 1);
    EXPECT_EQ(v, long_value);
    plat_unset_env("VLMR_WIN_VAR");
}

TEST(WinInstance, MutexHeldByAnotherProcess) {
    std::string name = "vlmr-test-instance-" + std::to_string(GetCurrentProcessId());
    std::string self = test_child_path();
    // The holder keeps the name until the test lets it go.
    TempDir dir;
    std::string release = dir.file("release");
    std::string limit = std::to_string(HANG_LIMIT_MS);
    const char *argv[] = {self.c_str(),  "hold",          name.c_str(),
                          limit.c_str(), release.c_str(), nullptr};
    proc *holder = proc_start(argv, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    char line[64] = "";
    int got = 0;
    ASSERT_TRUE(wait_until([&] { return (got = proc_read_line(holder, line, sizeof line)) != 0; }))
        << waited_for("the holder's line");
    ASSERT_EQ(got, 1);
    ASSERT_STREQ(line, "held");
    EXPECT_EQ(plat_instance_claim(name.c_str()), 0) << "the other process holds it";
    EXPECT_EQ(plat_instance_claim(name.c_str()), 0) << "asking again changes nothing";
    write_file(release, "");
    EXPECT_TRUE(wait_until([&] { return proc_read_line(holder, line, sizeof line) < 0; }))
        << waited_for("the holder's end");
    proc_free(holder);
    EXPECT_EQ(plat_instance_claim(name.c_str()), 1) << "ours once the holder has ended";
    EXPECT_EQ(plat_instance_poll(), 0);

    // Now this process holds it: a second process is told so.
    ran second = run_child({"hold", name, "0"});
    EXPECT_EQ(second.lines, std::vector<std::string>{"taken"});
}

// A ROM dropped on a second launcher goes to the folder's launcher, with the raise request.
TEST(WinInstance, AFileHandedOverReachesTheHolder) {
    std::string name = "vlmr-test-listen-" + std::to_string(GetCurrentProcessId());
    std::string self = test_child_path();
    const char *argv[] = {self.c_str(), "listen", name.c_str(), "3", nullptr};
    proc *holder = proc_start(argv, nullptr, nullptr);
    ASSERT_NE(holder, nullptr);
    std::vector<std::string> lines;
    auto next_line = [&] {
        char line[1024] = "";
        int got = 0;
        if (!wait_until([&] { return (got = proc_read_line(holder, line, sizeof line)) != 0; }) ||
            got != 1)
            return std::string("(none)");
        return std::string(line);
    };
    ASSERT_EQ(next_line(), "held");
    const std::string rom = "C:\\Users\\Zoë\\Téléchargements\\velmora (1).nds";
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere", nullptr), 1);
    EXPECT_EQ(next_line(), "raise");
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere", rom.c_str()), 1);
    EXPECT_EQ(next_line(), "drop " + rom);
    EXPECT_EQ(plat_instance_signal(name.c_str(), "Velmora Ravere", nullptr), 1);
    EXPECT_EQ(next_line(), "raise");
    char rest[64];
    EXPECT_TRUE(wait_until([&] { return proc_read_line(holder, rest, sizeof rest) < 0; }))
        << waited_for("the holder's end");
    EXPECT_EQ(proc_exit_code(holder), 0);
    proc_free(holder);
}

// SUBST drives and short (8.3) names spell the same folder: one launcher for all of them.
TEST(WinInstance, OneNameForEverySpellingOfTheFolder) {
    TempDir dir;
    std::string folder = dir.file("Velmora Ravere, the long folder");
    ASSERT_EQ(plat_make_dir(folder.c_str()), 1);
    std::wstring wide = win_wide(folder);
    std::vector<std::pair<const char *, std::string>> spellings = {{"as made", folder}};
    wchar_t short_name[MAX_PATH];
    DWORD n = GetShortPathNameW(wide.c_str(), short_name, MAX_PATH);
    ASSERT_GT(n, 0u) << GetLastError();
    ASSERT_LT(n, DWORD{MAX_PATH});
    std::string short_spelling = win_utf8({short_name, n});
    EXPECT_NE(short_spelling, folder) << "no short name to try";
    spellings.push_back({"its short name", short_spelling});
    std::string lower = folder;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    spellings.push_back({"in other letters", lower});
    // SUBST's own way: a drive letter for the folder, for this session.
    const wchar_t *drive = L"Q:";
    bool defined = DefineDosDeviceW(0, drive, wide.c_str()) != 0;
    // Wine takes the definition but its files don't follow it: there the drive isn't tried.
    bool substituted = defined && plat_is_dir("Q:\\");
    if (substituted) spellings.push_back({"a SUBST drive", "Q:\\"});
    std::string before;
    ASSERT_EQ(plat_get_cwd(&before), 1);
    std::vector<std::string> names;
    for (const auto &[what, spelling] : spellings) {
        SCOPED_TRACE(what);
        ASSERT_EQ(plat_set_cwd(spelling.c_str()), 1) << spelling;
        char name[128] = "";
        EXPECT_EQ(instance_name(name, sizeof name), 1);
        names.push_back(name);
    }
    plat_set_cwd(before.c_str());
    if (defined) DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, wide.c_str());
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_EQ(names[i], names[0]) << spellings[i].first << ": " << spellings[i].second;
    std::printf("spellings tried: %zu%s\n", spellings.size(),
                substituted ? "" : " (no SUBST drive here)");
}

TEST(WinInstance, RaisingAWindowThatIsNotThere) {
    EXPECT_EQ(plat_instance_signal("anything", "No Window Has This Title 5d1c"), 0);
}
