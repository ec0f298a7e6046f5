/*
 * Checks how the platform layer builds command lines and environments, how child processes are
 * started, read, waited for and ended, and how the build's and the pack's output lines are parsed.
 * The process tests run real children through /bin/sh, so they need a POSIX system, while the
 * Windows texts are compared as plain strings. A child goes through one order of calls:
 * proc_start, then proc_read_line until it returns -1, then proc_exit_code, then proc_free.
 * run_lines wraps that order for tests that just want the output; tests about waiting, blocking or
 * the launcher's death make the calls themselves.
 */
#include "platform.h"
#include "test_util.h"
#include "work/proc.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(WinCommandLine, Quoting) {
    struct {
        std::vector<const char *> args;
        std::string line;
    } cases[] = {
        {{"C:\\Windows\\System32\\cmd.exe", "/c", ".\\BUILD.bat", "--prepare", "rom\\vlm-rom.nds"},
         "C:\\Windows\\System32\\cmd.exe /c .\\BUILD.bat --prepare rom\\vlm-rom.nds"},
        {{"a b"}, "\"a b\""},
        {{"VAR=1"}, "\"VAR=1\""},
        {{""}, "\"\""},
        {{"C:\\My Folder\\"}, "\"C:\\My Folder\\\\\""},
        {{"C:\\Folder\\"}, "C:\\Folder\\"},
        {{"a\"b"}, "\"a\\\"b\""},
        {{"a\\\"b"}, "\"a\\\\\\\"b\""},
        {{"x&y", "p|q", "50%", "(a)", "a,b;c", "a^b", "!"},
         "\"x&y\" \"p|q\" \"50%\" \"(a)\" \"a,b;c\" \"a^b\" \"!\""},
        {{"a\\\\b"}, "a\\\\b"},
        {{"tab\there"}, "\"tab\there\""},
    };
    for (auto &c : cases) {
        // The cases leave out the null that ends an argument array, so it is added here.
        c.args.push_back(nullptr);
        EXPECT_EQ(plat_win_command_line(c.args.data()), c.line);
    }
    // A line that grows too long is cut to 8191 characters, the longest cmd.exe takes, so 9000
    // letters lose their last 809.
    std::string big(9000, 'x');
    const char *huge[] = {big.c_str(), nullptr};
    EXPECT_EQ(plat_win_command_line(huge).size(), 8191u);
}

// Extras come first and in their own order, then whatever they don't override. Whole names are
// compared, so VLMR_NOPAUSE leaves VLMR_NOPAUSEX alone. An entry with an empty name, such as =odd,
// overrides nothing and so appears twice.
TEST(EnvMerge, ExtrasFirstAndOverride) {
    const char *extra[] = {"VLMR_NOPAUSE=1", "=odd", "NOEQUALS", nullptr};
    std::vector<std::string> current = {"PATH=/bin", "vlmr_nopause=0", "VLMR_NOPAUSE=0",
                                        "VLMR_NOPAUSEX=2", "=odd"};
    // With true, names match in any case, as on Windows, and both spellings of the variable go;
    // with false, the lower-case one is a different variable and stays.
    EXPECT_EQ(plat_env_merge(extra, current, true),
              (std::vector<std::string>{"VLMR_NOPAUSE=1", "=odd", "NOEQUALS", "PATH=/bin",
                                        "VLMR_NOPAUSEX=2", "=odd"}));
    EXPECT_EQ(plat_env_merge(extra, current, false),
              (std::vector<std::string>{"VLMR_NOPAUSE=1", "=odd", "NOEQUALS", "PATH=/bin",
                                        "vlmr_nopause=0", "VLMR_NOPAUSEX=2", "=odd"}));
    EXPECT_EQ(plat_env_merge(nullptr, current, false), current);
}

// The block is UTF-16 with a zero after each entry and one more zero at its end. The two UTF-8
// bytes C3 A4 become the single unit 00E4, and the lower-case variable is overridden because names
// match in any case here.
TEST(EnvMerge, WindowsBlock) {
    const char *extra[] = {"VLMR_NOPAUSE=1", nullptr};
    std::vector<std::string> current = {"vlmr_nopause=0", "P\xC3\xA4TH=x"};
    std::u16string want = u"VLMR_NOPAUSE=1";
    // The zeros are pushed one at a time because a zero inside the literal would end the string at
    // that point.
    want.push_back(0);
    want += u"P\u00e4TH=x";
    want.push_back(0);
    want.push_back(0);
    EXPECT_EQ(plat_win_env_block(extra, current), want);
    // With no entries, just the closing zero is left.
    EXPECT_EQ(plat_win_env_block(nullptr, {}), std::u16string(1, u'\0'));
}

// Runs a child to its end and returns its lines; the exit code goes to *code.
static std::vector<std::string> run_lines(std::vector<const char *> argv, int *code,
                                          const char *const *env = nullptr,
                                          const char *folder = nullptr, size_t size = 1024) {
    // argv is a copy, so the null added here never reaches the caller's vector.
    argv.push_back(nullptr);
    proc *p = proc_start(argv.data(), env, folder);
    std::vector<std::string> lines;
    // A child that didn't start gives a marker line, and *code keeps the caller's value.
    if (!p) return {"<no start>"};
    std::vector<char> line(size);
    auto until = std::chrono::steady_clock::now() + HANG_LIMIT;
    for (;;) {
        // The result is 1 for a line, 0 when nothing is there yet and -1 once the output has
        // ended.
        int r = proc_read_line(p, line.data(), size);
        if (r == 1) lines.emplace_back(line.data());
        if (r == -1) break;
        // It sleeps only when nothing was ready, so a child with much to say is read without
        // pauses.
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The time is checked after lines too, so a child that never stops printing can't hold the
        // test for ever. Breaking out instead of returning still frees the child.
        if (std::chrono::steady_clock::now() > until) {
            ADD_FAILURE() << waited_for("the child's end");
            break;
        }
    }
    *code = proc_exit_code(p);
    // The exit code has to be fetched before this, since p is gone afterwards.
    proc_free(p);
    return lines;
}

TEST(Proc, LinesAndEndings) {
    int code = 0;
    // Both kinds of line end are taken off, and a last line without one is still delivered.
    EXPECT_EQ(run_lines({"/bin/sh", "-c", "printf 'one\\r\\ntwo'"}, &code),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(code, 0);
    // Empty lines count as lines, whether ended by \n or \r\n, and the error output arrives in the
    // same stream as the standard output.
    EXPECT_EQ(
        run_lines({"/bin/sh", "-c", "printf 'a\\n\\n\\r\\nb\\n'; echo err >&2; exit 4"}, &code),
        (std::vector<std::string>{"a", "", "", "b", "err"}));
    EXPECT_EQ(code, 4);
}

TEST(Proc, LongLineComesInBufferPieces) {
    int code = 0;
    // The child writes 10000 letters with no line end. The reader's own buffer holds 8192, so a
    // full buffer is handed out as one line and the other 1808 follow as a second.
    auto lines = run_lines({"/bin/sh", "-c", "head -c 10000 /dev/zero | tr '\\0' x"}, &code,
                           nullptr, nullptr, 9000);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 8192u);
    EXPECT_EQ(lines[1].size(), 1808u);
    // The same two pieces are now each cut to 99 letters and a zero. What is cut off is dropped
    // and doesn't come back as further lines, or there would be about a hundred of them.
    lines = run_lines({"/bin/sh", "-c", "head -c 10000 /dev/zero | tr '\\0' x"}, &code, nullptr,
                      nullptr, 100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 99u) << "cut to the caller's buffer";
    EXPECT_EQ(lines[1].size(), 99u);
}

TEST(Proc, LinesAcrossTheBufferEdgeComeOutWhole) {
    // Lines of every length from 1 to 300 bytes, many buffers' worth at once: each line that
    // starts near the buffer's end must come out whole after the rest is moved to the front.
    int code = 0;
    auto lines = run_lines({"/bin/sh", "-c",
                            "awk 'BEGIN { for (i = 0; i < 3000; i++) { s = \"\"; "
                            "for (j = 0; j <= i % 300; j++) s = s (i % 10); print s } }'"},
                           &code, nullptr, nullptr, 400);
    ASSERT_EQ(lines.size(), 3000u);
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], std::string(i % 300 + 1, static_cast<char>('0' + i % 10))) << i;
    EXPECT_EQ(code, 0);
}

TEST(Proc, WaitingEndsWhenOutputOrTheEndComes) {
    char line[64];
    // A wait that ignored what it waits for would sit its whole two minutes, while the output
    // and the end come after a fifth of a second.
    constexpr auto LIMIT = std::chrono::seconds(120);
    auto waited = [&](proc *p) {
        auto t0 = std::chrono::steady_clock::now();
        // proc_wait takes milliseconds, so the limit is passed as 120000.
        proc_wait(p, static_cast<int>(std::chrono::milliseconds(LIMIT).count()));
        return std::chrono::steady_clock::now() - t0;
    };
    // It outlives the wait's limit: only the line can end the wait early.
    TempDir dir;
    std::string pidfile = dir.file("child.pid");
    // The shell writes its own number, and exec keeps that number for the sleep, so the file names
    // the process to kill later.
    std::string late = "echo $$ >'" + pidfile + "'; sleep 0.2; echo hi; exec sleep 600";
    const char *late_line[] = {"/bin/sh", "-c", late.c_str(), nullptr};
    proc *p = proc_start(late_line, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    // Half the limit, 60 seconds, leaves a slow machine plenty of room and still tells an early
    // end from a wait that ran out.
    EXPECT_LT(waited(p), LIMIT / 2) << "the line ended the wait";
    EXPECT_EQ(proc_read_line(p, line, sizeof line), 1);
    EXPECT_STREQ(line, "hi");
    proc_free(p);
    std::string pid = read_file(pidfile);
    // The test ends the ten-minute sleep itself and doesn't count on proc_free for it. An empty
    // file is skipped because stol throws when it finds no number.
    if (!pid.empty()) kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);

    const char *quiet_end[] = {"/bin/sh", "-c", "sleep 0.2", nullptr};
    p = proc_start(quiet_end, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(waited(p), LIMIT / 2) << "the end ended the wait";
    // A wait may return before the end can be read, so a 0 leads to another short wait.
    int r;
    while ((r = proc_read_line(p, line, sizeof line)) == 0) proc_wait(p, 50);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(proc_exit_code(p), 0);
    proc_free(p);
}

TEST(Proc, ChildInputIsEmptyWhateverTheLaunchersIs) {
    // The launcher's own input stays open and silent, as a terminal would; a child that reads
    // must get the end at once instead of waiting for it.
    int quiet[2];
    ASSERT_EQ(pipe(quiet), 0);
    // The real input is kept aside, since dup2 replaces it for the whole test process.
    int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    dup2(quiet[0], STDIN_FILENO);
    int code = 0;
    auto lines = run_lines({"/bin/sh", "-c", "read answer; echo \"read $?\""}, &code);
    // The input is put back before the checks, so the tests that follow have their own again.
    dup2(saved, STDIN_FILENO);
    // The pipe's writing end is closed only now: closed earlier, it would give an end of input by
    // itself and prove nothing.
    for (int fd : {saved, quiet[0], quiet[1]}) close(fd);
    // The shell's read returns 1 at the end of the input and would return 0 after a line.
    EXPECT_EQ(lines, std::vector<std::string>{"read 1"});
    EXPECT_EQ(code, 0);
}

TEST(Proc, QuietChildThenExitCode) {
    // The child runs until the test lets it end (or two minutes pass, should a read block).
    TempDir dir;
    std::string release = dir.file("release");
    // 1200 rounds of 0.1 seconds make the two minutes.
    std::string script = "i=0; while [ ! -e '" + release +
                         "' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done; exit 3";
    const char *argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    proc *p = proc_start(argv, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    char line[64];
    EXPECT_EQ(proc_read_line(p, line, sizeof line), 0) << "never blocks while it runs";
    write_file(release, "");
    int r = 0;
    EXPECT_TRUE(wait_until([&] { return (r = proc_read_line(p, line, sizeof line)) != 0; }))
        << waited_for("the child's end");
    EXPECT_EQ(r, -1);
    EXPECT_EQ(proc_exit_code(p), 3);
    // The end is lasting: reading on after -1 gives -1 again.
    EXPECT_EQ(proc_read_line(p, line, sizeof line), -1) << "and again";
    proc_free(p);
    proc_free(nullptr);
}

TEST(Proc, SignalsAndFailures) {
    int code = 0;
    run_lines({"/bin/sh", "-c", "kill -9 $$"}, &code);
    // A child ended by a signal reports 128 plus its number, as shells do, so 137 here.
    EXPECT_EQ(code, 128 + 9);
    const char *missing[] = {"/no/such/program", nullptr};
    // A program or folder that can't be used makes the start itself fail; there is no child whose
    // exit code would have to be examined.
    EXPECT_EQ(proc_start(missing, nullptr, nullptr), nullptr);
    const char *sh[] = {"/bin/sh", "-c", "true", nullptr};
    EXPECT_EQ(proc_start(sh, nullptr, "/no/such/folder"), nullptr);
}

TEST(Proc, FolderAndEnvironment) {
    TempDir dir;
    int code = 0;
    auto lines = run_lines({"/bin/sh", "-c", "pwd"}, &code, nullptr, dir.utf8().c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The folders are compared as places on disk because pwd may print the path with its links
    // resolved.
    EXPECT_TRUE(std::filesystem::equivalent(lines[0], dir.path()));
    // Both spellings are set to 0 and one is overridden, so "1 0" shows that the child inherits
    // the rest and that case matters here.
    setenv("VLMR_NOPAUSE", "0", 1);
    setenv("vlmr_nopause", "0", 1);
    const char *env[] = {"VLMR_NOPAUSE=1", nullptr};
    lines = run_lines({"/bin/sh", "-c", "echo \"$VLMR_NOPAUSE $vlmr_nopause\""}, &code, env);
    EXPECT_EQ(lines, (std::vector<std::string>{"1 0"}));
    unsetenv("VLMR_NOPAUSE");
    unsetenv("vlmr_nopause");
}

TEST(Proc, HostileArgumentsArriveUnchanged) {
    std::vector<std::string> args = {"",        "a b",    "\"quoted\"", "$(echo hi)", "`id`",
                                     "a;b|c&d", "*",      "--prepare",  "x\\y\\",     "é ü",
                                     "\t",      "%PATH%", "'single'",   "-n",         "a\"b\\\"c"};
    // The last "sh" becomes $0; the arguments after it are what "for a" walks through. The bar
    // after each one makes empty arguments and lone tabs visible.
    std::vector<const char *> argv = {"/bin/sh", "-c", "for a; do printf '%s|' \"$a\"; done", "sh"};
    for (auto &a : args) argv.push_back(a.c_str());
    int code = 0;
    auto lines = run_lines(argv, &code);
    std::string want;
    for (auto &a : args) want += a + "|";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], want);
}

// The exit code of the launcher-like process when the sleeper never said its number.
constexpr int NO_SLEEPER = 5;

// A child of the child sleeps far longer than the test waits for it to go; the launcher-like
// process writes the child's first line, as it came through the pipe, into `linefile`, and
// ends in the given way once the sleeper's number is written whole. With `closed_std` it
// runs without a standard input and output, as some desktops and service managers start
// programs.
static void start_sleeper_then(const std::string &pidfile, const std::string &linefile, int how,
                               bool closed_std) {
    // New descriptors take the lowest free numbers, so a pipe opened after this may land on 0 and
    // 1, the very numbers a child's input and output need.
    if (closed_std) close(STDIN_FILENO), close(STDOUT_FILENO);
    // The sleep runs in the background and so is the launcher's grandchild; wait keeps the shell
    // between them alive.
    std::string cmd = "echo started; sleep 600 & echo $! > '" + pidfile + "'; wait";
    const char *argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    proc *p = proc_start(argv, nullptr, nullptr);
    if (!p) std::_Exit(3);
    char line[256] = "";
    int got = 0;
    wait_until([&] { return (got = proc_read_line(p, line, sizeof line)) != 0; });
    write_file(linefile, got == 1 ? line : "(nothing)");
    // The shell creates the file before it writes the number, so the line end is what proves the
    // number whole.
    if (!wait_until([&] { return read_file(pidfile).ends_with('\n'); })) std::_Exit(NO_SLEEPER);
    // exit runs the exit handlers and _Exit doesn't, so this way stands for an orderly end.
    if (how == 0) std::exit(0);
    // The line after this runs only if the signal didn't end the process, and its code 4 then
    // fails the test's signal check.
    raise(how);
    std::_Exit(4);
}

// A killed process may stay a zombie until its new parent reaps it; dead is dead.
static bool is_zombie(pid_t pid) {
    // The text reads like "812 (sleep) Z 1". The name may itself hold a bracket and a space, so
    // the last ") " is looked for, and the state letter stands two places after that bracket.
    std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(") ");
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

static bool gone(pid_t pid) {
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still answers,
    // hence the second question.
    return kill(pid, 0) != 0 || is_zombie(pid);
}

TEST(ProcKillGroup, ChildrenEndWithTheLauncher) {
    // A forked copy of this process plays the launcher, so it sees the same folder names. It
    // is waited for here rather than in a death test, whose output pipe the sleeper would
    // inherit and hold open until it ends by itself.
    struct {
        int how;
        bool closed_std;
    } ways[] = {{0, false},      {SIGTERM, false}, {SIGINT, false},
                {SIGHUP, false}, {SIGKILL, false}, {SIGKILL, true}}; // SIGKILL: no handler runs
    for (auto &w : ways) {
        SCOPED_TRACE(std::to_string(w.how) + (w.closed_std ? ", closed 0 and 1" : ""));
        // A new folder for each way keeps the number of an earlier sleeper from being read as this
        // one's.
        TempDir dir;
        std::string pidfile = dir.file("sleeper.pid"), linefile = dir.file("first-line.txt");
        pid_t launcher = fork();
        ASSERT_GE(launcher, 0);
        // The forked copy never comes back from this call: each path in it ends the process.
        // Otherwise it would go on running the loop as a second test.
        if (launcher == 0) start_sleeper_then(pidfile, linefile, w.how, w.closed_std);
        int status = 0;
        ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
        EXPECT_EQ(read_file(linefile), "started");
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == NO_SLEEPER)
            << waited_for("the sleeper's number");
        if (w.how == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == w.how) << status;
        }
        std::string text = read_file(pidfile);
        ASSERT_FALSE(text.empty());
        pid_t sleeper = static_cast<pid_t>(std::stol(text));
        EXPECT_TRUE(wait_until([&] { return gone(sleeper); })) << waited_for("the sleeper's end");
        // A sleeper that outlived the check is killed, so a failed test doesn't leave it running
        // for ten minutes.
        if (kill(sleeper, 0) == 0) kill(sleeper, SIGKILL);
    }
}

TEST(ParseBuildLine, Protocol) {
    struct {
        const char *line;
        int result;
        float frac;
        const char *step;
    } cases[] = {
        {"progress 1", 1, 1.0f, ""},
        {"progress 0.5 Putting the game folder together\r\n", 1, 0.5f,
         "Putting the game folder together"},
        {"progress  0.25   Compiling", 1, 0.25f, "Compiling"},
        {"progress 0 ", 1, 0.0f, ""},
        {"progress 1.5 Done", 0, 0, nullptr},
        {"progress -0.1 x", 0, 0, nullptr},
        {"progress 0.5x Done", 0, 0, nullptr},
        {"progress x", 0, 0, nullptr},
        {"progress nan", 0, 0, nullptr},
        {"Progress 0.5 x", 0, 0, nullptr},
        {"progress", 0, 0, nullptr},
        {"BUILD FAILED: missing tools\r\n", 2, 0, "BUILD FAILED: missing tools"},
        {"BUILD FAILED", 2, 0, "BUILD FAILED"},
        {"build failed: missing tools", 0, 0, nullptr},
        {"", 0, 0, nullptr},
        {"\x01\xff garbage", 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        // Neither starting value can pass for a parsed one, so a result of 1 or 2 with nothing
        // written is caught.
        float frac = -7;
        char step[160] = "untouched";
        EXPECT_EQ(parse_build_line(c.line, &frac, step, sizeof step), c.result) << c.line;
        if (c.result == 1) {
            EXPECT_FLOAT_EQ(frac, c.frac) << c.line;
        }
        if (c.step) {
            EXPECT_STREQ(step, c.step) << c.line;
        }
    }
    char small[8];
    float f;
    EXPECT_EQ(parse_build_line("progress 0.1 Extracting the game's code", &f, small, sizeof small),
              1);
    // Eight bytes hold seven letters and the closing zero.
    EXPECT_STREQ(small, "Extract");
}

// A download line needs four numbers, and its first may not exceed its second. Leading spaces and
// trailing words are tolerated, but the keyword must match whole: neither "instal" nor
// "downloading" will do.
TEST(ParsePackStatus, Lines) {
    struct {
        const char *line;
        int valid, kind;
        long long done, total;
        const char *message;
    } cases[] = {
        {"download 1048576 4194304 2 5", 1, PACK_ST_DOWNLOAD, 1048576, 4194304, ""},
        {"download 10 5 1 1", 0, PACK_ST_DOWNLOAD, 10, 5, ""},
        {"download 1 2 1", 0, PACK_ST_DOWNLOAD, 0, 0, ""},
        {"Download 1 2 1 1", 0, 0, 0, 0, ""},
        {"install 3 10 trailing", 1, PACK_ST_INSTALL, 3, 10, ""},
        {"install -1 10", 0, PACK_ST_INSTALL, -1, 10, ""},
        {"  uptodate whatever", 1, PACK_ST_UPTODATE, 0, 0, ""},
        {"done", 1, PACK_ST_DONE, 0, 0, ""},
        {"failed   offline: no connection\r\n", 1, PACK_ST_FAILED, 0, 0, "offline: no connection"},
        {"failed", 1, PACK_ST_FAILED, 0, 0, ""},
        {"downloading 1 2 1 1", 0, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, ""},
        {"instal", 0, 0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        pack_status st;
        // The struct is filled with junk so that a field the parser leaves unset shows up. Refused
        // lines have only their result checked, so the numbers in those rows aren't compared.
        std::memset(&st, 0x5a, sizeof st);
        EXPECT_EQ(parse_pack_status(c.line, &st), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(st.kind, c.kind) << c.line;
            EXPECT_EQ(st.done, c.done) << c.line;
            EXPECT_EQ(st.total, c.total) << c.line;
            EXPECT_STREQ(st.message, c.message) << c.line;
        }
    }
    pack_status st;
    std::string long_reason = "failed " + std::string(300, 'r');
    EXPECT_EQ(parse_pack_status(long_reason.c_str(), &st), 1);
    // A reason that is too long is cut, and the line still counts as valid.
    EXPECT_EQ(std::strlen(st.message), 159u);
}
