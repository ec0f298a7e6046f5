// The command lines that start cmd.exe, read by a model of cmd.exe itself: its /c quote rule
// as `cmd /?` words it, then how it finds the program and its arguments in what is left. A
// project may lie in any folder a player's browser or Explorer makes ("... (1)" for a second
// download) and the update must still run the project's own script.
#include "platform.h"
#include "update.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct cmd_run {
    std::string failure; // empty when the model ran the command
    std::string program;
    std::vector<std::string> args; // as a batch script's %~1, %~2... see them
    // Delayed expansion is on in the script too: a "!" in a path it expands (%~dp0, a
    // folder robocopy is handed) is dropped there.
    bool delayed = false;
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// cmd.exe's own switches up to /c (upper-cased, "/V:OFF"), then the rest of the line after it.
bool take_switches(const std::string &line, size_t *at, std::set<std::string> *switches) {
    for (;;) {
        while (*at < line.size() && blank(line[*at])) ++*at;
        if (*at + 1 >= line.size() || line[*at] != '/') return false;
        size_t end = *at;
        std::string s;
        while (end < line.size() && !blank(line[end]))
            s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(line[end++]))));
        switches->insert(s);
        *at = end;
        if (s == "/C") {
            while (*at < line.size() && blank(line[*at])) ++*at;
            return true;
        }
    }
}

// The environment cmd.exe is started with, as Windows sets it for every player.
const std::map<std::string, std::string> SYSTEM_ENV = {
    {"OS", "Windows_NT"}, {"USERNAME", "Ana"}, {"SYSTEMROOT", "C:\\Windows"}};

// `set /?`: on a command line (not in a script) %NAME% is replaced by the variable's value when
// it is defined, and left as it is when not; quotes don't stop it, and no "%%" escapes it.
std::string expand_percent(const std::string &command,
                           const std::map<std::string, std::string> &env) {
    std::string out;
    for (size_t i = 0; i < command.size(); ++i) {
        size_t close = command[i] == '%' ? command.find('%', i + 1) : std::string::npos;
        if (close != std::string::npos) {
            std::string name;
            for (size_t k = i + 1; k < close; ++k)
                name.push_back(
                    static_cast<char>(std::toupper(static_cast<unsigned char>(command[k]))));
            auto found = env.find(name);
            if (found != env.end()) {
                out += found->second;
                i = close;
                continue;
            }
        }
        out.push_back(command[i]);
    }
    return out;
}

// `cmd /?`: "If /C or /K is specified, then the remainder of the command line after the
// switch is processed as a command line, where the following logic is used to process quote
// (") characters:
//   1. If all of the following conditions are met, then quote characters on the command line
//      are preserved: no /S switch; exactly two quote characters; no special characters
//      between the two quote characters, where special is one of: &<>()@^|; there are one or
//      more whitespace characters between the two quote characters; the string between the
//      two quote characters is the name of an executable file.
//   2. Otherwise, old behavior is to see if the first character is a quote character and if
//      so, strip the leading character and remove the last quote character on the command
//      line, preserving any text after the last quote character."
std::string apply_quote_rule(std::string rest, bool s_switch,
                             const std::set<std::string> &executables) {
    size_t first = rest.find('"'), last = rest.rfind('"');
    size_t quotes = 0;
    for (char c : rest) quotes += c == '"';
    if (!s_switch && quotes == 2) {
        std::string between = rest.substr(first + 1, last - first - 1);
        bool special = between.find_first_of("&<>()@^|") != std::string::npos;
        bool white = between.find_first_of(" \t") != std::string::npos;
        if (!special && white && executables.count(between)) return rest;
    }
    if (!rest.empty() && rest[0] == '"') {
        rest.erase(0, 1);
        size_t end_quote = rest.rfind('"');
        if (end_quote != std::string::npos) rest.erase(end_quote, 1);
    }
    return rest;
}

// cmd.exe started with the whole command line `line`. `executables`: the files that exist;
// `delayed_in_registry`: DelayedExpansion switched on in the registry, as some tools leave it.
cmd_run cmd_model(const std::string &line, const std::set<std::string> &executables,
                  bool delayed_in_registry = true) {
    cmd_run run;
    // cmd.exe's own name: a quoted string or a word
    size_t at = 0;
    if (!line.empty() && line[0] == '"')
        at = line.find('"', 1) == std::string::npos ? line.size() : line.find('"', 1) + 1;
    else
        while (at < line.size() && !blank(line[at])) ++at;
    std::set<std::string> switches;
    if (!take_switches(line, &at, &switches)) {
        run.failure = "no /c";
        return run;
    }
    // Without /d, the AutoRun commands of the registry run first, and may change the folder.
    if (!switches.count("/D")) {
        run.failure = "no /d: a player's AutoRun command runs first";
        return run;
    }
    std::string command = expand_percent(
        apply_quote_rule(line.substr(at), switches.count("/S"), executables), SYSTEM_ENV);
    // `cmd /?`: /V:ON, or DelayedExpansion in the registry without /V:OFF, reads !NAME! in
    // the command and drops a "!" that pairs with none, quoted or not; a "^" then escapes too.
    bool delayed = switches.count("/V:ON") || (delayed_in_registry && !switches.count("/V:OFF"));
    run.delayed = delayed;
    if (delayed && command.find('!') != std::string::npos) {
        run.failure = "'!' under delayed expansion in: " + command;
        return run;
    }
    // Outside quotes these end the command or change it: &, |, redirections, blocks, escapes.
    bool quoted = false;
    for (char c : command) {
        if (c == '"') quoted = !quoted;
        if (!quoted && std::string("&|<>()^").find(c) != std::string::npos) {
            run.failure = std::string("'") + c + "' outside quotes in: " + command;
            return run;
        }
    }
    // The program: a quoted string, or up to a blank. Then the script's arguments, split at
    // blanks (and , ; = as cmd splits a batch script's arguments) outside quotes.
    size_t i = 0;
    if (!command.empty() && command[0] == '"') {
        size_t end = command.find('"', 1);
        run.program = command.substr(1, end - 1);
        i = end + 1;
    } else {
        while (i < command.size() && !blank(command[i])) run.program.push_back(command[i++]);
    }
    std::string arg;
    bool in_arg = false;
    quoted = false;
    for (; i <= command.size(); ++i) {
        char c = i < command.size() ? command[i] : ' ';
        if (c == '"') {
            quoted = !quoted;
            in_arg = true;
        } else if (!quoted && (blank(c) || c == ',' || c == ';' || c == '=')) {
            if (in_arg) run.args.push_back(arg);
            arg.clear();
            in_arg = false;
        } else {
            arg.push_back(c);
            in_arg = true;
        }
    }
    return run;
}

// The system's names the Windows program uses (plat_conv() there).
const plat_conventions WINDOWS = {"vlmr.exe",
                                  "vlmr-launcher.exe",
                                  "hd-pack.exe",
                                  "BUILD.bat",
                                  ".bat",
                                  1,
                                  "C:\\Windows\\System32\\cmd.exe",
                                  "/c",
                                  ".\\",
                                  '\\',
                                  1,
                                  1};

std::vector<const char *> argv_of(const std::vector<std::string> &words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return argv;
}

// Project folders as players have them.
std::vector<std::pair<const char *, std::string>> project_folders() {
    std::string deep = "C:\\Users\\Ana\\Documents";
    while (deep.size() < 200) deep += "\\velmora-ravere-stable";
    return {
        {"plain", "C:\\Games\\velmora-ravere"},
        {"spaces", "C:\\Users\\Ana\\My Games\\velmora ravere"},
        {"a second download", "C:\\Users\\Ana\\Downloads\\velmora-ravere-stable (1)\\"
                              "velmora-ravere-stable"},
        {"an ampersand", "C:\\Games\\Tom & Ana\\velmora-ravere"},
        {"a caret", "C:\\Games\\up^down\\velmora-ravere"},
        {"an at sign", "C:\\Users\\ana@example.org\\velmora ravere"},
        {"one percent sign", "C:\\Games\\100% done\\velmora-ravere"},
        {"a variable's name between percent signs", "C:\\Games\\50%OS%\\velmora-ravere"},
        {"two percent signs", "C:\\Games\\50% off, 20% more\\velmora-ravere"},
        {"an exclamation mark", "C:\\Games\\Yes!\\velmora-ravere"},
        {"two exclamation marks", "C:\\Games\\!new!\\velmora-ravere"},
        {"brackets", "C:\\Games\\(new) velmora\\velmora-ravere"},
        {"letters beyond ASCII", "C:\\Users\\Zoë\\Jeux vidéo\\ヴェルモラ"},
        {"more than 200 characters", deep},
    };
}

} // namespace

// The game starts apply.bat from the project folder by a name relative to it, so the folder's
// name, whatever it holds, is never on the line cmd.exe expands and parses.
TEST(CmdQuoting, TheGamesUpdateRunsItsOwnScriptFromAnyFolder) {
    std::vector<std::string> command = update_apply_command(WINDOWS, 4242, "stable", "v3.3");
    std::string line = plat_win_child_line(argv_of(command).data());
    std::printf("apply.bat, started in the project folder: %s\n", line.c_str());
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "DelayedExpansion on in the registry" : "off in the registry");
        cmd_run run = cmd_model(line, {".\\update\\apply.bat"}, delayed);
        EXPECT_EQ(run.failure, "") << line;
        EXPECT_EQ(run.program, ".\\update\\apply.bat") << line;
        EXPECT_EQ(run.args, (std::vector<std::string>{"4242", "v3.3"})) << line;
        EXPECT_FALSE(run.delayed) << line;
    }
    for (const auto &[what, root] : project_folders()) {
        SCOPED_TRACE(what);
        EXPECT_EQ(line.find(root), std::string::npos) << line;
    }
}

TEST(CmdQuoting, TheLaunchersScriptsRunWithTheirArguments) {
    struct {
        const char *what;
        std::vector<std::string> argv; // as the launcher hands it to the platform layer
        std::vector<std::string> args;
    } cases[] = {
        {"the build",
         {WINDOWS.shell, "/c", ".\\BUILD.bat", "--prepare", "rom\\vlm-rom.nds"},
         {"--prepare", "rom\\vlm-rom.nds"}},
        {"the apply", {WINDOWS.shell, "/c", ".\\update\\launcher-apply.bat", "new"}, {"new"}},
        {"the apply resumed",
         {WINDOWS.shell, "/c", ".\\update\\launcher-apply.bat", "resume"},
         {"resume"}},
        {"the way back", {WINDOWS.shell, "/c", ".\\update\\rollback.bat"}, {}},
        {"a script by its full path", {WINDOWS.shell, "/c", "C:\\Tools\\go.bat", "a"}, {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = plat_win_child_line(argv_of(c.argv).data());
        std::printf("%s: %s\n", c.what, line.c_str());
        // The unlucky case of cmd's rule: a file named like the whole command (script, blank,
        // arguments) exists too, so quotes around all of it would be kept and name that file.
        std::string whole = c.argv[2];
        for (const std::string &a : c.args) whole += " " + a;
        cmd_run run = cmd_model(line, {c.argv[2], whole});
        EXPECT_EQ(run.failure, "") << line;
        EXPECT_EQ(run.program, c.argv[2]) << line;
        EXPECT_EQ(run.args, c.args) << line;
        EXPECT_FALSE(run.delayed) << "DelayedExpansion in the registry reaches the script: "
                                  << line;
    }
}

TEST(CmdQuoting, OnlyTheCommandInterpreterGetsItsForm) {
    struct {
        std::vector<const char *> argv;
        const char *line; // null: as plat_win_command_line writes it
    } cases[] = {
        {{"C:\\Windows\\System32\\cmd.exe", "/c", "x y.bat", "1", nullptr},
         R"("C:\Windows\System32\cmd.exe" /d /v:off /c ""x y.bat" 1")"},
        {{"D:\\WINNT\\SYSTEM32\\CMD.EXE", "/C", "x.bat", nullptr},
         R"("D:\WINNT\SYSTEM32\CMD.EXE" /d /v:off /c ""x.bat"")"},
        {{"C:\\Games\\vlmr.exe", nullptr}, nullptr},
        {{"C:\\Tools\\notcmd.exe", "/c", "x y", nullptr}, nullptr},
        {{"C:\\Windows\\System32\\cmd.exe", "/k", "x y", nullptr}, nullptr},
        {{"C:\\Windows\\System32\\cmd.exe", nullptr}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv[0]);
        std::string want = c.line ? c.line : plat_win_command_line(c.argv.data());
        EXPECT_EQ(plat_win_child_line(c.argv.data()), want);
    }
}

// cmd.exe refuses a line over its 8191 characters as a whole; a cut one would lose the outer
// quote and run whatever the quote rule then makes of it.
TEST(CmdQuoting, ALineOverTheLimitIsNeverCut) {
    std::string script = "C:\\" + std::string(9000, 'v') + "\\apply.bat";
    std::vector<std::string> argv = {WINDOWS.shell, "/c", script, "4242", "v3.3"};
    std::string line = plat_win_child_line(argv_of(argv).data());
    EXPECT_GT(line.size(), 9000u);
    cmd_run run = cmd_model(line, {script});
    EXPECT_EQ(run.program, script);
    EXPECT_EQ(run.args, (std::vector<std::string>{"4242", "v3.3"}));
}

// The model itself against cmd's documented rules, on lines that put a folder's name where
// cmd reads it: each of "%", "!", "^", "&" and "(" changes what would run.
TEST(CmdQuoting, TheModelReadsTheLineAsCmdDoes) {
    const std::string cmd = "\"C:\\Windows\\System32\\cmd.exe\"";
    struct {
        const char *what;
        std::string line;
        std::string program; // empty: the model refuses the line
    } cases[] = {
        {"a variable's name is expanded, quoted or not",
         cmd + " /d /v:off /c \"\"C:\\50%OS%\\a.bat\"\"", "C:\\50Windows_NT\\a.bat"},
        {"an undefined name stays", cmd + " /d /v:off /c \"\"C:\\50%NOPE%\\a.bat\"\"",
         "C:\\50%NOPE%\\a.bat"},
        {"a lone percent sign stays", cmd + " /d /v:off /c \"\"C:\\100% done\\a.bat\"\"",
         "C:\\100% done\\a.bat"},
        {"'!' with DelayedExpansion in the registry", cmd + " /d /c \"\"C:\\Yes!\\a.bat\"\"", ""},
        {"'!' with /v:off", cmd + " /d /v:off /c \"\"C:\\Yes!\\a.bat\"\"", "C:\\Yes!\\a.bat"},
        {"'!' with /v:on", cmd + " /d /v:on /c \"\"C:\\Yes!\\a.bat\"\"", ""},
        {"'^' outside quotes", cmd + " /d /v:off /c C:\\up^down\\a.bat", ""},
        {"'^' inside quotes", cmd + " /d /v:off /c \"\"C:\\up^down\\a.bat\"\"",
         "C:\\up^down\\a.bat"},
        {"'&' outside quotes", cmd + " /d /v:off /c C:\\Tom&Ana\\a.bat", ""},
        {"'&' once the quote rule took the only pair",
         cmd + " /d /v:off /c \"C:\\Tom & Ana\\a.bat\"", ""},
        {"'(' outside quotes", cmd + " /d /v:off /c C:\\(1)\\a.bat", ""},
        {"no /d", cmd + " /v:off /c \"\"C:\\a.bat\"\"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cmd_run run = cmd_model(c.line, {});
        if (c.program.empty()) {
            EXPECT_NE(run.failure, "") << c.line;
        } else {
            EXPECT_EQ(run.failure, "") << c.line;
            EXPECT_EQ(run.program, c.program) << c.line;
        }
    }
}
