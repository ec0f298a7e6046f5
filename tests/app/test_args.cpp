// The command line: options as command-line programs take them, the variables still honoured.
#include "app/app.h"
#include "platform.h"
#include "test_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What one command line came to: result is the return value of app_parse_args, which in these
// tests is -1 when the launcher should go on, 0 when the option was answered on out, and 2 when
// the line was refused on err.
struct parsed {
    int result;
    app_options o;
    std::string out, err;
};

// Takes its own copy of the arguments, because the program name goes in front and app_parse_args
// wants writable char pointers.
parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vlmr-launcher");
    std::vector<char *> argv;
    // The pointers are collected only after the insert above, which may move the strings. The
    // closing null is left out of the count passed on, as in main: {"--help"} gives a count of 2
    // and three pointers.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    parsed p;
    p.result = app_parse_args(static_cast<int>(args.size()), argv.data(), &p.o, &p.out, &p.err);
    return p;
}

} // namespace

// The three variables are unset first, since the parser reads them too and one left in the
// tester's environment would change the expected modes.
TEST(Args, OptionsAndTheirAnswers) {
    ScopedEnv headless{"VLMR_LAUNCHER_HEADLESS", nullptr};
    ScopedEnv demo{"VLMR_LAUNCHER_DEMO", nullptr};
    ScopedEnv shot{"VLMR_LAUNCHER_SHOT", nullptr};
    // Options read before an answer or a refusal keep their effect: --headless --help returns 0
    // with headless already true. A missing value is reported under the option as typed, so the
    // form with an equals sign keeps that sign in its message.
    struct {
        std::vector<std::string> args;
        int result;
        bool headless, has_demo, has_shot;
        const char *demo, *shot, *out_starts, *err_starts;
    } cases[] = {
        {{}, -1, false, false, false, "", "", "", ""},
        {{"--help"}, 0, false, false, false, "", "", "usage: vlmr-launcher", ""},
        {{"-h"}, 0, false, false, false, "", "", "usage: vlmr-launcher", ""},
        {{"--version"}, 0, false, false, false, "", "", "vlmr-launcher 1.", ""},
        {{"--headless"}, -1, true, false, false, "", "", "", ""},
        {{"--demo", "options"}, -1, false, true, false, "options", "", "", ""},
        {{"--demo=keys", "--screenshot", "a b.png"},
         -1,
         false,
         true,
         true,
         "keys",
         "a b.png",
         "",
         ""},
        {{"--screenshot=s.png"}, -1, false, false, true, "", "s.png", "", ""},
        {{"--demo"}, 2, false, false, false, "", "", "", "vlmr-launcher: --demo needs a value"},
        {{"--screenshot="},
         2,
         false,
         false,
         false,
         "",
         "",
         "",
         "vlmr-launcher: --screenshot= needs a value"},
        {{"--bogus"}, 2, false, false, false, "", "", "", "vlmr-launcher: unknown option --bogus"},
        {{"game.nds"},
         2,
         false,
         false,
         false,
         "",
         "",
         "",
         "vlmr-launcher: unknown option game.nds"},
        {{"--headless", "--help"}, 0, true, false, false, "", "", "usage:", ""},
        {{"--headless", "--rollback"}, -1, true, false, false, "", "", "", ""},
        {{"--rollback"},
         2,
         false,
         false,
         false,
         "",
         "",
         "",
         "vlmr-launcher: --rollback goes with --headless"},
    };
    for (const auto &c : cases) {
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << name;
        EXPECT_EQ(p.o.headless, c.headless) << name;
        EXPECT_EQ(p.o.has_demo, c.has_demo) << name;
        EXPECT_EQ(p.o.has_shot, c.has_shot) << name;
        // The text is compared only where the option was given, so the demo column of the other
        // rows isn't checked.
        if (c.has_demo) {
            EXPECT_EQ(p.o.demo, c.demo) << name;
        }
        if (c.has_shot) {
            EXPECT_EQ(p.o.shot, c.shot) << name;
        }
        // The expected flag comes from the arguments instead of a column. It is set even for
        // --rollback alone, which is refused with 2 because --headless is missing, not because the
        // option is unknown.
        EXPECT_EQ(p.o.rollback,
                  std::find(c.args.begin(), c.args.end(), "--rollback") != c.args.end())
            << name;
        EXPECT_TRUE(p.out.starts_with(c.out_starts)) << name << ": " << p.out;
        EXPECT_TRUE(p.err.starts_with(c.err_starts)) << name << ": " << p.err;
        // A refusal carries the usage on err after its own message, while --help puts it on out.
        if (c.result == 2) {
            EXPECT_NE(p.err.find("usage: vlmr-launcher"), std::string::npos) << name;
        }
    }
}

// The variables name the same modes when no option does.
TEST(Args, VariablesStillNameTheModes) {
    ScopedEnv headless{"VLMR_LAUNCHER_HEADLESS", ""};
    ScopedEnv demo{"VLMR_LAUNCHER_DEMO", "rom"};
    ScopedEnv shot{"VLMR_LAUNCHER_SHOT", "x.png"};
    parsed p = parse({});
    EXPECT_EQ(p.result, -1);
    EXPECT_TRUE(p.o.headless);
    EXPECT_EQ(p.o.demo, "rom");
    EXPECT_EQ(p.o.shot, "x.png");
    // The variables set above are still in force for this second parse, so rom and keys really
    // compete here.
    p = parse({"--demo", "keys"});
    EXPECT_EQ(p.o.demo, "keys") << "an option wins over its variable";
}

// --wait goes with a headless run; the usage names it and the run's exit codes.
TEST(Args, WaitForAnotherRun) {
    ScopedEnv headless{"VLMR_LAUNCHER_HEADLESS", nullptr};
    parsed p = parse({"--headless", "--wait"});
    EXPECT_EQ(p.result, -1);
    EXPECT_TRUE(p.o.headless);
    EXPECT_TRUE(p.o.wait);
    EXPECT_FALSE(parse({"--headless"}).o.wait);
    std::string usage = parse({"--help"}).out;
    EXPECT_NE(usage.find("--wait"), std::string::npos);
    // The sentence is matched word for word: rewording this exit code in the help text means
    // changing it here too.
    EXPECT_NE(usage.find("3 another launcher is running in this folder"), std::string::npos);
}

// A demo preset must be one the launcher knows: a misspelt one is refused with the list, as
// an option and as a variable; a headless run doesn't look at it.
TEST(Args, UnknownDemoPresetIsRefusedWithTheList) {
    ScopedEnv headless{"VLMR_LAUNCHER_HEADLESS", nullptr};
    ScopedEnv shot{"VLMR_LAUNCHER_SHOT", nullptr};
    // Goes through the launcher's own list, so a preset added there is covered without a change to
    // this test.
    for (const char *preset : DEMO_PRESETS) {
        ScopedEnv demo{"VLMR_LAUNCHER_DEMO", nullptr};
        EXPECT_EQ(parse({"--demo", preset}).result, -1) << preset;
    }
    // Names are matched exactly, capitals included: Base is refused although base is a preset.
    struct {
        std::vector<std::string> args;
        const char *variable; // null: not set
        int result;
    } cases[] = {
        {{"--demo", "keys-wiat"}, nullptr, 2},
        {{"--demo=Base"}, nullptr, 2},
        {{}, "nonsense", 2},
        {{}, "", -1}, // set, empty: the base state
        {{"--headless"}, "nonsense", -1},
    };
    for (const auto &c : cases) {
        ScopedEnv demo{"VLMR_LAUNCHER_DEMO", c.variable};
        std::string name = (c.args.empty() ? "" : c.args[0]) + " " + (c.variable ? c.variable : "");
        parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << name;
        if (c.result != 2) continue;
        EXPECT_TRUE(p.err.starts_with("vlmr-launcher: unknown demo preset ")) << name << p.err;
        // The space in front makes a preset count only where a word starts, not in the middle of a
        // longer one.
        for (const char *preset : DEMO_PRESETS)
            EXPECT_NE(p.err.find(std::string(" ") + preset), std::string::npos) << name << p.err;
    }
}

// A file given alone is what a drop on the program's icon or "Open with" hands over: the ROM.
TEST(Args, AFileAloneIsTheRom) {
    // The file has to exist to be taken as a ROM: game.nds, which the first test names without
    // creating, is refused as an unknown option.
    TempDir dir;
    std::string rom = dir.file("my rom (1).nds");
    // Going through u8string makes the path read as UTF-8 on every platform. The unnamed stream
    // closes at the end of the statement, so the file is complete before anything is parsed. Its
    // three bytes are no real ROM, and the parser accepts it all the same.
    std::ofstream(std::filesystem::path(std::u8string(rom.begin(), rom.end()))) << "rom";
    std::string folder_said = "vlmr-launcher: " + dir.utf8() + " is a folder, not a ROM file\n";
    struct {
        std::vector<std::string> args;
        int result;
        const char *rom;
        std::string err; // the first line, before the usage
    } cases[] = {
        {{rom}, -1, rom.c_str(), ""},
        {{dir.utf8()}, 2, "", folder_said},
        {{rom, "--headless"},
         2,
         "",
         "vlmr-launcher: a ROM file comes alone, with no other file or option\n"},
        {{"--headless", rom},
         2,
         "",
         "vlmr-launcher: a ROM file comes alone, with no other file or option\n"},
        {{rom, rom},
         2,
         "",
         "vlmr-launcher: a ROM file comes alone, with no other file or option\n"},
    };
    for (const auto &c : cases) {
        parsed p = parse(c.args);
        std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(p.result, c.result) << name;
        EXPECT_EQ(p.o.rom, c.rom) << name;
        // Cuts err after its first newline. With no newline, find returns npos and adding 1 wraps
        // to 0, so an accepted line compares as empty text.
        EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), c.err) << name;
        if (c.result == 2) {
            EXPECT_NE(p.err.find("usage: vlmr-launcher"), std::string::npos) << name;
        }
    }
}

// What the headless report prints of texts from outside (release titles, reasons): control
// characters escaped, so a release can't drive the terminal; the rest untouched.
TEST(Report, ControlCharactersAreEscaped) {
    struct {
        const char *text, *printed;
    } cases[] = {
        {"plain v3.4: keys", "plain v3.4: keys"},
        {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"del\x7f", "del\\x7f"},
        {"csi \xC2\x9B"
         "31m",
         "csi \\u009b31m"},
        {"caf\xC3\xA9 \xC2\xB7 \xC2\xA0", "caf\xC3\xA9 \xC2\xB7 \xC2\xA0"},
        {"C:\\Games\\rom", "C:\\Games\\rom"},
        {"cut \xC2", "cut \xC2"},
    };
    for (const auto &c : cases) EXPECT_EQ(report_escape(c.text), c.printed) << c.printed;
}
