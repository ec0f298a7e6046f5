// The update scripts: the Windows texts byte for byte against their line tables, and real
// runs of the POSIX texts with /bin/sh in temporary projects, with archives made at test time.
#include "platform.h"
#include "test_util.h"
#include "update.h"
#include "zip_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// --- the Windows texts, line by line -----------------------------------------------------

// clang-format off
const std::vector<std::string> LAUNCHER_APPLY_LINES = {
    "@echo off",
    "rem Written by the launcher to install an update. Safe to delete.",
    "rem Run by the launcher as \"launcher-apply.bat new|resume checked\": it has just read and vetted",
    "rem every entry of the archive, so only a run by hand (without \"checked\") reads it again here.",
    "setlocal EnableExtensions DisableDelayedExpansion",
    "set NoDefaultCurrentDirectoryInExePath=",
    "cd /d \"%~dp0..\"",
    "rem robocopy leaves out a bare /XD name at every depth, a full path only there: the top-level",
    "rem folders are named from HERE, so a nested src\\game or tools\\build is kept in the copy;",
    "rem and with /R:2 /W:1 a file another program holds is a failure in seconds, not a wait of days",
    "set \"HERE=%CD%\"",
    "if \"%HERE:~-1%\"==\"\\\" set \"HERE=%HERE:~0,-1%\"",
    "set \"RC=%SystemRoot%\\System32\\robocopy.exe\"",
    "set \"TAR=%SystemRoot%\\System32\\tar.exe\"",
    "set \"HELPER=game\\vlmr-launcher.exe\"",
    "rem what the programs say of a failure, kept off the project's disk, which may be the full one",
    "set \"LOG=update\\apply-said.log\"",
    "if defined TEMP set \"LOG=%TEMP%\\vlmr-apply-%RANDOM%.log\"",
    "rem no tar.exe (Windows 10 before 1803): said as such, the download kept (never taken for a damaged one)",
    "if not exist \"%TAR%\" (echo FAILED tar: Windows' tar.exe is missing ^(Windows 10 version 1803 or later is needed^) & exit /b 5)",
    "if not exist \"%HELPER%\" (echo FAILED game\\vlmr-launcher.exe is missing: the launcher puts the update in place & exit /b 4)",
    "rem resume: the copy of the version before is already there (it is the one to go back to)",
    "if /i \"%~1\"==\"resume\" if exist update\\previous\\backup-whole.txt goto unpack",
    "if exist update\\previous rmdir /s /q update\\previous",
    "rem at a drive's root the system's folders stay out (the launcher shows the copy robocopy hides)",
    "\"%RC%\" . update\\previous /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XD \"%HERE%\\game\" \"%HERE%\\build\" \"%HERE%\\rom\" \"%HERE%\\extras\" \"%HERE%\\update\" \"%HERE%\\bookmarks\" \"%HERE%\\reports\" \"%HERE%\\release\" \"%HERE%\\.git\" \"%HERE%\\System Volume Information\" \"%HERE%\\$RECYCLE.BIN\" > \"%LOG%\"",
    "if errorlevel 8 goto backup_failed",
    "echo The copy of the version before this update is whole.> update\\previous\\backup-whole.txt",
    ":unpack",
    "if exist update\\new rmdir /s /q update\\new",
    "mkdir update\\new",
    "if /i \"%~2\"==\"checked\" goto whole",
    "rem every entry read once: a cut or corrupted download goes (downloaded again next time)",
    "\"%TAR%\" -xOf update\\download.zip >nul 2>&1",
    "if errorlevel 1 (del update\\download.zip >nul 2>&1 & echo FAILED tar: unpacking the new version & exit /b 2)",
    ":whole",
    "rem links need a privilege to be made: the launcher wrote each as a file holding its target",
    "if not exist update\\links.txt type nul > update\\links.txt",
    "\"%TAR%\" -xf update\\download.zip -C update\\new -X update\\links.txt 2> \"%LOG%\"",
    "rem a whole download that doesn't unpack here is kept: the reason is this machine's",
    "if errorlevel 1 goto unpack_failed",
    "if exist update\\links \"%RC%\" update\\links update\\new /E /R:2 /W:1 /NFL /NDL /NJH /NJS /NP > \"%LOG%\"",
    "if errorlevel 8 goto links_failed",
    "set \"SRC=\"",
    "for /d %%d in (update\\new\\*) do if not defined SRC set \"SRC=%%d\"",
    "if not defined SRC (echo FAILED the download holds no project & exit /b 3)",
    "if not exist \"%SRC%\\BUILD.bat\" (echo FAILED the download holds no project & exit /b 3)",
    "rem never over the player's game folder (saves, settings), the build or the ROM; what the new",
    "rem version dropped goes; the program's own FAILED line names the entry and the cause",
    "\"%HELPER%\" --update-place \"%SRC%\"",
    "if errorlevel 1 exit /b 4",
    "rmdir /s /q update\\new",
    "del \"%LOG%\" >nul 2>&1",
    "exit /b 0",
    "rem each failure sets its words and exit code on lines of their own, as every cmd reads them",
    ":backup_failed",
    "set \"WHY=robocopy: keeping a copy of the current version\"",
    "set \"CODE=1\"",
    "goto failed",
    ":unpack_failed",
    "set \"WHY=tar\"",
    "set \"CODE=4\"",
    "goto failed",
    ":links_failed",
    "set \"WHY=robocopy: putting the links in place\"",
    "set \"CODE=4\"",
    ":failed",
    "rem the programs' own words go to the launcher, which finds the cause among them",
    "if exist \"%LOG%\" for /f \"usebackq delims=\" %%l in (\"%LOG%\") do echo CAUSE %%l",
    "del \"%LOG%\" >nul 2>&1",
    "echo FAILED %WHY%",
    "exit /b %CODE%",
};
// The game's route does more than the launcher's: it waits for process %1, decides by
// backup-whole.txt alone whether to resume, builds, and starts the game. The marker is written
// after the copy has succeeded and goes when the update is finished, so a run that breaks off in
// between leaves it for the next one. Robocopy's exit code is a set of bits and "if errorlevel N"
// means N or more: the backup fails from 8 (something wasn't copied), the copy into the project
// already from 4 (a file met a folder, or the reverse).
const std::vector<std::string> APPLY_LINES = {
    "@echo off",
    "rem Written by the game to install an update. Safe to delete.",
    "setlocal EnableExtensions DisableDelayedExpansion",
    "rem some programs start others with NoDefaultCurrentDirectoryInExePath set: commands are then not",
    "rem looked for in this folder, so everything here is called with its path",
    "set NoDefaultCurrentDirectoryInExePath=",
    "cd /d \"%~dp0..\"",
    "rem robocopy leaves out a bare /XD name at every depth, a full path only there: the top-level",
    "rem folders are named from HERE, so a nested src\\game or tools\\build is kept in the copy;",
    "rem and with /R:2 /W:1 a file another program holds is a failure in seconds, not a wait of days",
    "set \"HERE=%CD%\"",
    "if \"%HERE:~-1%\"==\"\\\" set \"HERE=%HERE:~0,-1%\"",
    "set \"RC=%SystemRoot%\\System32\\robocopy.exe\"",
    "set \"TAR=%SystemRoot%\\System32\\tar.exe\"",
    "set \"PS=%SystemRoot%\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\"",
    "rem the console stays open on a failure until the player has read it; BUILD.bat below is",
    "rem told not to wait, and a caller that watches the output says so the same way; the game",
    "rem started at the end is told nothing of it",
    "set \"KEEP_OPEN=1\"",
    "if defined VLMR_NOPAUSE set \"KEEP_OPEN=\"",
    "set \"VLMR_NOPAUSE=\"",
    "title Velmora - updating to %2",
    "echo Updating Velmora to %2.",
    "echo Waiting for the game to close...",
    "if exist \"%PS%\" \"%PS%\" -NoProfile -Command \"try { Wait-Process -Id %1 -Timeout 120 -ErrorAction Stop } catch {}\"",
    "echo.",
    "rem a whole copy left by an update that did not finish is the version to go back to: the",
    "rem project may already hold part of the new one, so it is kept, never copied over",
    "if exist update\\previous\\backup-whole.txt goto resumed",
    "echo == Keeping a copy of the current version in update\\previous",
    "if exist update\\previous rmdir /s /q update\\previous",
    "\"%RC%\" . update\\previous /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XD \"%HERE%\\game\" \"%HERE%\\build\" \"%HERE%\\rom\" \"%HERE%\\extras\" \"%HERE%\\update\" \"%HERE%\\bookmarks\" \"%HERE%\\reports\" \"%HERE%\\release\" \"%HERE%\\.git\" \"%HERE%\\System Volume Information\" \"%HERE%\\$RECYCLE.BIN\"",
    "if errorlevel 8 goto fail",
    "attrib -h -s update\\previous >nul 2>&1",
    "rem written last: only a whole copy carries it",
    "echo The copy of the version before this update is whole.> update\\previous\\backup-whole.txt",
    "goto unpack",
    ":resumed",
    "echo == Resuming: the copy of the version before this update is already in update\\previous",
    ":unpack",
    "echo == Unpacking the new version",
    "if exist update\\new rmdir /s /q update\\new",
    "mkdir update\\new",
    "\"%TAR%\" -xOf update\\download.zip >nul 2>&1",
    "if errorlevel 1 goto fail",
    "if not exist update\\links.txt type nul > update\\links.txt",
    "\"%TAR%\" -xf update\\download.zip -C update\\new -X update\\links.txt",
    "if errorlevel 1 goto fail",
    "if exist update\\links \"%RC%\" update\\links update\\new /E /R:2 /W:1 /NFL /NDL /NJH /NJS /NP",
    "if errorlevel 8 goto fail",
    "set \"SRC=\"",
    "for /d %%d in (update\\new\\*) do if not defined SRC set \"SRC=%%d\"",
    "if not defined SRC goto fail",
    "if not exist \"%SRC%\\BUILD.bat\" goto fail",
    "rem the launcher's program puts it in place and removes what the new version dropped",
    "if not exist game\\vlmr-launcher.exe goto copy",
    "game\\vlmr-launcher.exe --update-place \"%SRC%\"",
    "if errorlevel 1 goto fail",
    "goto placed",
    ":copy",
    "\"%RC%\" \"%HERE%\\%SRC%\" . /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XD \"%HERE%\\%SRC%\\game\" \"%HERE%\\%SRC%\\build\" \"%HERE%\\%SRC%\\rom\" \"%HERE%\\%SRC%\\update\" \"%HERE%\\%SRC%\\.git\"",
    "if errorlevel 4 goto fail",
    ":placed",
    "rmdir /s /q update\\new",
    "echo == Building the game again from your ROM (this can take a while)",
    "set \"VLMR_NOPAUSE=1\"",
    "call .\\BUILD.bat",
    "if errorlevel 1 goto buildfail",
    "set \"VLMR_NOPAUSE=\"",
    "rem the new version on the disk before the update counts as finished",
    "if exist game\\vlmr-launcher.exe game\\vlmr-launcher.exe --update-finish",
    "if not exist game\\vlmr-launcher.exe del update\\download.zip >nul 2>&1",
    "if not exist game\\vlmr-launcher.exe del update\\previous\\backup-whole.txt >nul 2>&1",
    "echo.",
    "echo Done: Velmora %2. Starting the game...",
    "start \"\" /D \"%HERE%\\game\" \"%HERE%\\game\\vlmr.exe\"",
    "exit /b 0",
    ":fail",
    "echo.",
    "echo The update could not be installed. Nothing was changed in your game folder;",
    "echo update\\rollback.bat puts the project files back as they were if needed.",
    "if defined KEEP_OPEN pause",
    "exit /b 1",
    ":buildfail",
    "echo.",
    "echo The new version did not build (the text above says why). Your saves are safe.",
    "echo To go back: double-click update\\rollback.bat (it restores the previous version and builds it).",
    "if defined KEEP_OPEN pause",
    "exit /b 1",
};
// The order of the steps carries the meaning. LEFT is read from runtime\version.h before the copy
// back replaces that file, --update-unplace clears what the update added before the old files
// return, and the download and the marker go only after the copy has worked, so a failed rollback
// can be run again. The :skip part switches delayed expansion on because !LEFT! is put in after
// cmd has parsed the line: a character such as & in the version is then plain text.
const std::vector<std::string> ROLLBACK_LINES = {
    "@echo off",
    "rem Puts back the version from before the last update and builds it. The launcher runs it as",
    "rem \"rollback.bat launcher\" and builds the version itself afterwards.",
    "setlocal EnableExtensions DisableDelayedExpansion",
    "rem some programs start others with NoDefaultCurrentDirectoryInExePath set: commands are then not",
    "rem looked for in this folder, so everything here is called with its path",
    "set NoDefaultCurrentDirectoryInExePath=",
    "cd /d \"%~dp0..\"",
    "set \"BY_LAUNCHER=\"",
    "if /i \"%~1\"==\"launcher\" set \"BY_LAUNCHER=1\"",
    "set \"KEEP_OPEN=1\"",
    "if defined VLMR_NOPAUSE set \"KEEP_OPEN=\"",
    "if defined BY_LAUNCHER set \"KEEP_OPEN=\"",
    "set \"VLMR_NOPAUSE=\"",
    "if not exist update\\previous\\BUILD.bat (echo FAILED there is no previous version here & goto fail)",
    "rem the version taken back, so that the launcher neither resumes nor fetches it again",
    "set \"LEFT=\"",
    "if exist runtime\\version.h for /f \"usebackq tokens=2,3\" %%a in (\"runtime\\version.h\") do if \"%%a\"==\"VLMR_VERSION\" if not defined LEFT set \"LEFT=%%~b\"",
    "rem what the update added goes first, so that the copy back meets nothing of another kind",
    "if exist game\\vlmr-launcher.exe game\\vlmr-launcher.exe --update-unplace",
    "if errorlevel 1 goto fail",
    "rem the copy's marker and list stay out of the project: the next update's copy would carry",
    "rem them back; with /R:2 /W:1 a held file fails in seconds",
    "set \"HERE=%CD%\"",
    "if \"%HERE:~-1%\"==\"\\\" set \"HERE=%HERE:~0,-1%\"",
    "\"%SystemRoot%\\System32\\robocopy.exe\" update\\previous . /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XF \"%HERE%\\update\\previous\\backup-whole.txt\" \"%HERE%\\update\\previous\\backup-installed.txt\"",
    "if errorlevel 4 (echo FAILED robocopy: copying the version before back & goto fail)",
    "rem rolled back for good: the update is neither resumed nor its version fetched again",
    "if exist game\\vlmr-launcher.exe game\\vlmr-launcher.exe --update-finish",
    "del update\\download.zip >nul 2>&1",
    "del update\\download.txt >nul 2>&1",
    "del update\\previous\\backup-whole.txt >nul 2>&1",
    "if defined LEFT call :skip",
    "if defined BY_LAUNCHER exit /b 0",
    "set \"VLMR_NOPAUSE=1\"",
    "call .\\BUILD.bat",
    "if errorlevel 1 goto fail",
    "set \"VLMR_NOPAUSE=\"",
    "start \"\" /D \"%HERE%\\game\" \"%HERE%\\game\\vlmr.exe\"",
    "exit /b 0",
    ":fail",
    "if defined KEEP_OPEN pause",
    "exit /b 1",
    "rem written as it is, whatever the version holds, the redirection last",
    ":skip",
    "setlocal EnableDelayedExpansion",
    "echo !LEFT!>update\\skipped.txt",
    "exit /b 0",
};
// clang-format on

std::vector<std::string> split_crlf(const std::string &text) {
    // Splits at CR LF pairs only. "a\r\nb\r\n" gives "a" and "b", with no empty line after the
    // last pair; a lone CR or LF stays inside its line, where EveryLineAsWrittenWithCrLf looks for
    // it.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start)); // an unterminated tail shows up as a line
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Compares each script with its table in two ways: line by line, so that a difference is reported
// with its line number, and then as one text, which also covers the line ends. A change to a
// script therefore has to be made in its table as well.
TEST(WindowsScripts, EveryLineAsWrittenWithCrLf) {
    struct {
        const char *name;
        const char *text;
        const std::vector<std::string> &lines;
    } cases[] = {
        {"launcher-apply.bat", LAUNCHER_APPLY_BAT, LAUNCHER_APPLY_LINES},
        {"apply.bat", APPLY_BAT, APPLY_LINES},
        {"rollback.bat", ROLLBACK_BAT, ROLLBACK_LINES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // Taking the last two characters below would throw on a shorter text.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line ends in CR LF too";
        std::vector<std::string> got = split_crlf(text);
        // Has to be fatal: the loop uses one index for both lists and would read past the end of
        // the shorter one.
        ASSERT_EQ(got.size(), c.lines.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i], c.lines[i]) << "line " << i + 1;
            // A pair was cut away by split_crlf, so what is found here is a CR or an LF standing
            // alone.
            EXPECT_EQ(got[i].find_first_of("\r\n"), std::string::npos)
                << "line " << i + 1 << " holds a stray line end";
        }
        // Putting CR LF after each table line rebuilds the whole file, so even a missing last line
        // end shows up as a difference.
        std::string joined;
        for (const auto &line : c.lines) joined += line + "\r\n";
        EXPECT_EQ(text, joined);
    }
}

// The test's name repeats the size and the line count of launcher-apply.bat: a change to that
// script changes the name, these numbers and its table together.
TEST(WindowsScripts, LauncherApplyIsSeventyTwoLinesOf4070Bytes) {
    EXPECT_EQ(std::strlen(LAUNCHER_APPLY_BAT), 4070u);
    EXPECT_EQ(split_crlf(LAUNCHER_APPLY_BAT).size(), 72u);
    EXPECT_EQ(split_crlf(APPLY_BAT).size(), 89u);
    EXPECT_EQ(split_crlf(ROLLBACK_BAT).size(), 48u);
}

// cmd reads a script as it runs it: every script switches off delayed expansion (some tools
// switch it on for every cmd in the registry), so a "!" in the project's path is kept, and
// starts nothing that inherits the build's VLMR_NOPAUSE.
TEST(WindowsScripts, NoDelayedExpansionAndTheGameInItsOwnFolder) {
    for (const char *text : {LAUNCHER_APPLY_BAT, APPLY_BAT, ROLLBACK_BAT}) {
        // The lines are read from top to bottom without following any goto, so the checks below
        // hold for the order in which the script is written.
        std::vector<std::string> lines = split_crlf(text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "@echo off");
        // the first command after the remarks
        auto first = std::find_if(lines.begin() + 1, lines.end(),
                                  [](const std::string &l) { return l.rfind("rem ", 0) != 0; });
        // Fatal, because a script made of remarks alone would leave nothing to dereference in the
        // next line.
        ASSERT_NE(first, lines.end());
        EXPECT_EQ(*first, "setlocal EnableExtensions DisableDelayedExpansion");
        // Whether VLMR_NOPAUSE is set at the line being read. In apply.bat it goes on just before
        // the call of BUILD.bat and off again before the "start" line, so it must be false when
        // that line is reached.
        bool nopause = false;
        for (const std::string &line : lines) {
            if (line.find("set \"VLMR_NOPAUSE=1\"") != std::string::npos) nopause = true;
            if (line.find("set \"VLMR_NOPAUSE=\"") != std::string::npos) nopause = false;
            // Only a line that begins with "start " launches something here; the word elsewhere,
            // as in an echo or a remark, doesn't count.
            if (line.rfind("start ", 0) == 0) {
                EXPECT_FALSE(nopause) << "the game would inherit VLMR_NOPAUSE: " << line;
                EXPECT_EQ(line, "start \"\" /D \"%HERE%\\game\" \"%HERE%\\game\\vlmr.exe\"");
            }
            // powershell by its full path: a powershell.exe in the project would run otherwise
            if (line.find("powershell") != std::string::npos &&
                line.find("set \"PS=") == std::string::npos) {
                // The line that sets PS holds the full path and is left out above. Other lines may
                // mention powershell, but not call it by its bare name.
                EXPECT_EQ(line.find("powershell -"), std::string::npos) << line;
            }
        }
    }
}

// The search text is two backslashes once C++ has read the literal. It finds a path whose
// separators were escaped once too often where the scripts' texts are written down.
TEST(WindowsScripts, BackslashesAreSingle) {
    for (const char *text : {LAUNCHER_APPLY_BAT, APPLY_BAT, ROLLBACK_BAT})
        EXPECT_EQ(std::string(text).find("\\\\"), std::string::npos);
    // The counterpart: a real path with single backslashes must be there, so a text that lost its
    // backslashes altogether doesn't pass either.
    EXPECT_NE(std::string(ROLLBACK_BAT)
                  .find("\"%SystemRoot%\\System32\\robocopy.exe\" update\\previous ."),
              std::string::npos);
}

// The first exit code a script gives from `from` on: "exit /b N", a failure label's
// `set "CODE=N"`, or a shell's "exit N"; -1 when none follows.
static int next_exit(const std::string &text, size_t from) {
    // Needs digits, so "exit /b %CODE%" is no match. From ":unpack_failed" the search therefore
    // stops at `set "CODE=4"` and gives 4, the code with which the shared :failed label later
    // leaves.
    static const std::regex CODE(R"((?:exit /b |set "CODE=|\bexit )(\d+))");
    std::smatch m;
    // A search text that wasn't found arrives as npos; adding that to begin() would point far
    // outside the text.
    if (from == std::string::npos ||
        !std::regex_search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), m, CODE))
        return -1;
    return std::stoi(m[1]);
}

// The launcher tells the apply script's outcomes apart by their names: each name is the code
// the script's own words for that outcome give, and the scripts give no code without a name.
TEST(ApplyExitCodes, EachNamedCodeIsTheOneTheScriptGives) {
    // For each case the first place with the given words is looked up, and the first exit code
    // after it must be the named one. Words that occur twice count where they first stand: `del
    // "%LOG%"` comes first on the way to "exit /b 0", and again only under :failed.
    const std::string bat = LAUNCHER_APPLY_BAT, sh = LAUNCHER_APPLY_SH;
    struct {
        int code;
        const char *bat_words; // null: the batch script never gives it
        const char *sh_words;
    } cases[] = {
        {UPDATE_APPLY_DONE, "del \"%LOG%\" >nul 2>&1", "fi\nrm -rf update/new\n"},
        {UPDATE_APPLY_NO_BACKUP, ":backup_failed", "FAILED tar: keeping a copy of the current"},
        {UPDATE_APPLY_DAMAGED, "echo FAILED tar: unpacking the new version", "damaged() {"},
        {UPDATE_APPLY_NO_PROJECT, "echo FAILED the download holds no project",
         "echo \"FAILED the download holds no project\""},
        {UPDATE_APPLY_HERE, ":unpack_failed", "FAILED $unzipper: ${unpack_reason"},
        {UPDATE_APPLY_HERE, "vlmr-launcher.exe is missing", "FAILED $helper is missing"},
        {UPDATE_APPLY_NO_UNPACKER, "tar.exe is missing", "FAILED unzip: neither unzip nor bsdtar"},
        {UPDATE_APPLY_REFUSED, nullptr, "refused() {"},
    };
    // UPDATE_APPLY_HERE has two cases, since an archive that can't be unpacked on this machine and
    // a missing launcher program give the same code in both scripts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sh_words);
        // The batch script has no words for a refused entry, so that case is checked in the shell
        // script alone.
        if (c.bat_words) {
            size_t at = bat.find(c.bat_words);
            ASSERT_NE(at, std::string::npos) << c.bat_words;
            EXPECT_EQ(next_exit(bat, at), c.code) << c.bat_words;
        }
        size_t at = sh.find(c.sh_words);
        ASSERT_NE(at, std::string::npos) << c.sh_words;
        EXPECT_EQ(next_exit(sh, at), c.code) << c.sh_words;
    }
    // The label's exit can't be matched by a number, so it is looked for by itself: without it the
    // CODE values read above would lead nowhere.
    EXPECT_NE(bat.find("exit /b %CODE%"), std::string::npos) << "the failure labels' codes";
    for (const std::string &text : {bat, sh}) {
        // The same pattern as in next_exit; the two have to be changed together, or one of them
        // overlooks a way to leave a script.
        static const std::regex ANY(R"((?:exit /b |set "CODE=|\bexit )(\d+))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), ANY);
             it != std::sregex_iterator(); ++it) {
            int code = std::stoi((*it)[1]);
            // A range is enough only while the named codes run without a gap from
            // UPDATE_APPLY_DONE to UPDATE_APPLY_REFUSED.
            EXPECT_TRUE(code >= UPDATE_APPLY_DONE && code <= UPDATE_APPLY_REFUSED)
                << "an exit code without a name: " << it->str();
        }
    }
}

TEST(RollbackText, FollowsTheSystem) {
    const char *expected = plat_conv().batch_scripts ? ROLLBACK_BAT : ROLLBACK_SH;
    // Compares the two pointers: the function hands out the script constant itself, not a copy.
    // The next line compares the characters.
    EXPECT_EQ(update_rollback_bat(), expected);
    EXPECT_STREQ(update_rollback_bat(), expected);
}

// --- helpers for running the POSIX texts ---------------------------------------------------

std::string quoted(const std::string &s) {
    // Makes one shell word of the text. Inside single quotes the shell reads nothing specially, so
    // only the quote itself needs care: it's becomes 'it'\''s', which closes the quotes, adds an
    // escaped quote and opens them again. Spaces, $, backticks and line ends pass through
    // unchanged.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The first executable of that name on the test's own PATH, or "".
std::string find_tool(const std::string &name) {
    // Searches the PATH the tests were started with, not the narrow one the scripts get: tools()
    // needs the real places to make its links.
    const char *env = std::getenv("PATH");
    std::string path = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        // With "/usr/bin:/bin" the first colon is at 8 and gives "/usr/bin"; the second search
        // starts at 9, finds no colon and takes the rest. An empty part, which a shell would read
        // as the current folder, is passed over.
        std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty()) {
            fs::path file = fs::path(dir) / name;
            if (access(file.c_str(), X_OK) == 0) return file.string();
        }
        if (end == std::string::npos) return "";
        start = end + 1;
    }
}

// Called by its full path, since it makes the archives for the tests and is no tool of the
// scripts: a script that needed Python would not find it on its PATH.
const char *const PYTHON = "/usr/bin/python3";

// What the scripts need besides the unpacker: the scripts run with a PATH that holds only
// links to these, so that a tool they use without saying so shows up as a failure.
const std::vector<std::string> BASIC_TOOLS = {"tar",  "rm",    "mkdir",    "sleep", "nohup",
                                              "find", "chmod", "readlink", "sed",   "head",
                                              "mv",   "sync",  "locale"};

// What one script run gave. The code stays -1 when the script couldn't be started or was ended by
// a signal, a value no test expects.
struct Outcome {
    int code = -1;
    std::string out;
};

// One archive entry as Project::zip writes it. Neither the name nor the link target is checked on
// the way, since the tests need hostile ones.
struct Entry {
    // 'f' file, 'x' executable file, 'd' folder, 'l' symbolic link (data: target), 'c' and
    // 'b' character and block devices, 'g' an empty file listed as holding `data` bytes
    char kind;
    // The path in the archive exactly as listed; a folder's name ends in "/".
    std::string name;
    // For 'g' these are decimal digits, as in "1073741824": the size is written into the headers
    // only, so the archive stays small.
    std::string data;
};

// The zip archive's entries, written by Python's zipfile so that any name (absolute, "..")
// and any kind of entry can be put in. A listed size is written into the headers afterwards,
// as a hostile archive would claim it.
const char *const ZIP_MAKER = R"py(import struct, sys, zipfile
data = open(sys.argv[2], 'rb').read()
modes = {'f': 0o100644, 'x': 0o100755, 'd': 0o40755, 'l': 0o120777, 'c': 0o20644,
         'b': 0o60644, 'g': 0o100644}
listed = {}
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    at = 0
    while at < len(data):
        end = data.index(b'\n', at)
        kind, name_size, data_size = data[at:end].decode().split()
        at = end + 1
        name = data[at:at + int(name_size)].decode('utf-8', 'surrogateescape')
        at += int(name_size)
        info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = modes[kind] << 16 | (0x10 if kind == 'd' else 0)
        body = data[at:at + int(data_size)]
        at += int(data_size)
        if kind == 'g':
            listed[name.encode()] = int(body)
            body = b''
        z.writestr(info, body)
archive = bytearray(open(sys.argv[1], 'rb').read())
for sig, name_at, size_at in ((b'PK\x03\x04', 26, 22), (b'PK\x01\x02', 28, 24)):
    at = archive.find(sig)
    while at >= 0:
        name_size = struct.unpack_from('<H', archive, at + name_at)[0]
        start = at + name_at + (18 if sig == b'PK\x01\x02' else 4)
        size = listed.get(bytes(archive[start:start + name_size]))
        if size is not None:
            struct.pack_into('<I', archive, at + size_at, size)
        at = archive.find(sig, at + 4)
open(sys.argv[1], 'wb').write(archive)
)py";

// A project folder (named as given, to try odd names) in a temporary folder; beside it the
// folder "outside", which no script may write into.
class Project {
  public:
    // With `helper`, the launcher's own program is in the game folder, as in every project
    // the launcher runs in.
    explicit Project(const std::string &name = "project", bool helper = true)
        : root_(tmp_.path() / name), outside_(tmp_.path() / "outside") {
        // The scripts expect update/ to exist, as they are written into it themselves.
        fs::create_directories(root_ / "update");
        fs::create_directories(outside_);
        if (helper) add_helper();
    }

    const fs::path &root() const { return root_; }
    const fs::path &outside() const { return outside_; }
    const fs::path &tmp() const { return tmp_.path(); }

    // Replaces a file of that name and makes the folders above it first, so a test can name a deep
    // path straight away. With `exec` the file ends up with mode 0755, whatever the umask.
    void put(const std::string &rel, const std::string &bytes, bool exec = false) const {
        fs::path file = root_ / rel;
        fs::create_directories(file.parent_path());
        write_file(file.string(), bytes);
        if (exec)
            fs::permissions(file, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    }
    std::string get(const std::string &rel) const { return read_file((root_ / rel).string()); }
    // The launcher's own program in the game folder (again, after a mount over the project).
    void add_helper() const {
        // A link to the launcher program from this build, so the scripts call the real
        // --update-place and its companions. Making the link throws when the name is taken: a
        // second call works only once a mount has hidden the first link.
        fs::create_directories(root_ / "game");
        fs::create_symlink(VLMR_LAUNCHER_BIN, root_ / "game/vlmr-launcher");
    }
    bool has(const std::string &rel) const {
        // Asks about the name itself, so a link counts as there even when its target is gone.
        return fs::symlink_status(root_ / rel).type() != fs::file_type::not_found;
    }
    // The target is stored as given and needn't exist.
    void link(const std::string &rel, const fs::path &target) const {
        fs::create_directories((root_ / rel).parent_path());
        fs::create_symlink(target, root_ / rel);
    }
    // The script isn't made executable: run() hands it to /bin/sh by its path.
    void script(const std::string &name, const char *text) const { put("update/" + name, text); }

    // Every path below the project, update/ left out, with what it holds.
    std::map<std::string, std::string> snapshot() const {
        // Tests take this map before and after a script and compare the two, so a file that was
        // added, removed or changed shows up as a difference without being named in the test.
        std::map<std::string, std::string> all;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::end(it); ++it) {
            std::string rel = fs::relative(it->path(), root_).string();
            // Only the project's own update/ is left out, where the scripts unpack and keep their
            // copies. An update folder deeper down has a longer relative path and is recorded.
            if (rel == "update") {
                it.disable_recursion_pending();
                continue;
            }
            // Links have to be asked for first, since is_directory follows a link and would call
            // one to a folder a folder.
            if (it->is_symlink())
                all[rel] = "link to " + fs::read_symlink(it->path()).string();
            else if (it->is_directory())
                all[rel] = "folder";
            else
                all[rel] = read_file(it->path().string());
        }
        return all;
    }

    // Names below the temporary folder that begin with "evil": what an archive tried to put
    // outside update/new.
    std::vector<std::string> escaped() const {
        // Goes through the whole temporary folder, the project and update/new included, so an
        // entry left half-way is found as well as one that got out. It finds names by their first
        // letters: a new hostile entry has to have a last part that begins with "evil" to be
        // noticed.
        std::vector<std::string> found;
        for (const auto &e : fs::recursive_directory_iterator(tmp_.path()))
            if (e.path().filename().string().rfind("evil", 0) == 0) found.push_back(e.path());
        return found;
    }

    // A folder of links to the given tools, for the scripts' PATH.
    fs::path tools(const std::vector<std::string> &names) const {
        // The counter gives each call a folder of its own, tools-0, tools-1 and so on, so one
        // run's PATH never holds what an earlier list allowed.
        fs::path dir = tmp_.path() / ("tools-" + std::to_string(tools_made_++));
        fs::create_directories(dir);
        for (const auto &name : names) {
            // A tool this system lacks is left out without a word; the script under test then
            // fails on it by name.
            std::string found = find_tool(name);
            if (!found.empty()) fs::create_symlink(found, dir / name);
        }
        return dir;
    }

    bool zip(const fs::path &file, const std::vector<Entry> &entries) const {
        // Each entry is a header line with the kind and two lengths, followed by the name and the
        // data with nothing between them: a file a.txt holding "hi" becomes "f 5 2", a line end,
        // then "a.txthi". Because the lengths say where each part ends, names and data may hold
        // spaces, line ends or arbitrary bytes.
        std::string manifest;
        for (const auto &e : entries) {
            manifest += std::string(1, e.kind) + " " + std::to_string(e.name.size()) + " " +
                        std::to_string(e.data.size()) + "\n" + e.name + e.data;
        }
        fs::path maker = tmp_.path() / "make_zip.py";
        fs::path list = tmp_.path() / "zip-entries";
        write_file(maker.string(), ZIP_MAKER);
        write_file(list.string(), manifest);
        // The maker opens the archive for writing from the start, so a second call for the same
        // file replaces the first archive; some tests rely on that.
        std::string cmd =
            std::string(PYTHON) + " " + quoted(maker) + " " + quoted(file) + " " + quoted(list);
        return std::system(cmd.c_str()) == 0;
    }
    bool download(const std::vector<Entry> &entries) const {
        return zip(root_ / "update/download.zip", entries);
    }

    // Runs "/bin/sh SCRIPT ARGS" in `cwd` with PATH = `tools`. A script takes seconds at
    // most: the bound only ends a hang, which then says so in the output.
    Outcome run(const fs::path &cwd, const std::string &script, const std::string &args,
                const fs::path &tools) const {
        constexpr std::chrono::seconds LIMIT{300};
        // `timeout` and `env` are still found on the test's own PATH; only the shell and what it
        // starts see the narrow one. `args` goes in unquoted on purpose: "123 v3.2" becomes two
        // arguments, and an empty first one has to be written as ''. Input comes from /dev/null,
        // so a script that asks a question gets an end of file instead of waiting.
        std::string cmd = "cd " + quoted(cwd) + " && timeout " + std::to_string(LIMIT.count()) +
                          " env PATH=" + quoted(tools) + " /bin/sh " + quoted(script) + " " + args +
                          " </dev/null 2>&1";
        Outcome o;
        FILE *pipe = popen(cmd.c_str(), "r");
        if (!pipe) return o;
        // Reading goes on until the last writer has closed the pipe, not just until the script
        // ends: a game left in the background with this output still open would hold the run up.
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) o.out.append(buf, n);
        int status = pclose(pipe);
        if (status != -1 && WIFEXITED(status)) o.code = WEXITSTATUS(status);
        // 124 is the status `timeout` gives when it had to end the command. No script uses it, so
        // it can't be mistaken for a script's own code.
        if (o.code == 124) o.out += "\n[" + waited_for("the script's end", LIMIT) + "]\n";
        return o;
    }

  private:
    // Has to stay the first member: root_ and outside_ are initialised from its path, and members
    // are initialised in the order of their declaration.
    TempDir tmp_;
    fs::path root_;
    fs::path outside_;
    // Mutable because tools() is const, as the other helpers are, so tests can pass a const
    // Project around.
    mutable int tools_made_ = 0;
};

// Waits for a file that a background process writes, line-ended; "" when it never comes.
std::string wait_for_line(const fs::path &file) {
    // For the game, which the scripts start in the background: it may write its line after the
    // script itself has ended. The text is kept from the read that ended the wait, so what is
    // returned is what was judged complete.
    std::string text;
    if (wait_until([&] { return (text = read_file(file.string())).ends_with('\n'); })) return text;
    // Records the failure and goes on, since a fatal check can't be used in a function that
    // returns a value.
    ADD_FAILURE() << waited_for(file.filename().string());
    return "";
}

// The folders that the player, the build or git own, each with a file of its own.
const std::vector<std::string> KEPT_OUT_OF_PREVIOUS = {
    "game", "build", "rom", "extras", "update", "bookmarks", "reports", "release", ".git"};
// Shorter than the list above: into extras, bookmarks, reports and release the new version may put
// files, though the backup leaves those folders out too. Only the folders named here take nothing
// from an archive.
const std::vector<std::string> NEVER_REPLACED = {"game", "build", "rom", "update", ".git"};

// The version the update starts from. Its names are chosen to trip a careless copy: dot files that
// a plain * misses, a name that begins with "-" and could be read as an option, and src/build,
// which shares its name with a folder the backup leaves out only at the top.
void fill_current(const Project &p) {
    p.put("BUILD.sh", "echo old\n", true);
    p.put("src/a.c", "old a");
    p.put("src/only-old.c", "only in the old version");
    p.put("src/build/keep.txt", "a nested build folder is project source");
    p.put(".hidden", "dot file");
    p.put("..dots", "two dots");
    p.put("-n name with space", "odd name");
    for (const auto &dir : KEPT_OUT_OF_PREVIOUS)
        if (dir != "update") p.put(dir + "/mine.txt", "the player's " + dir);
}

// BUILD.sh has to stay the second entry: game_route_project and WaitsForTheGameToEnd replace the
// text of entries[1] to give the archive another build.
std::vector<Entry> new_version(const std::string &top = "velmora-main") {
    std::vector<Entry> entries = {
        {'d', top + "/", ""},
        {'x', top + "/BUILD.sh", "echo new\n"},
        {'f', top + "/src/a.c", "new a"},
        {'f', top + "/src/added.c", "added"},
        {'f', top + "/src/build/nested.txt", "new nested"},
        {'f', top + "/.editorconfig", "new dot file"},
    };
    // The archive claims a mine.txt in each protected folder with other words than the player's,
    // so a script that copies it over is found by the content.
    for (const auto &dir : NEVER_REPLACED)
        entries.push_back({'f', top + "/" + dir + "/mine.txt", "from the archive"});
    return entries;
}

// The sentence the Windows scripts write as well. Tests that lay out an unfinished update by hand
// put it in place themselves.
const char *const PREVIOUS_MARKER = "The copy of the version before this update is whole.\n";

// Checks the result against both fill_current and new_version, so those two and this function
// change together. `build` is the BUILD.sh text to expect, for archives that carry the recording
// build instead of the plain one.
void expect_new_version_in_place(const Project &p, const std::string &build = "echo new\n") {
    EXPECT_EQ(p.get("BUILD.sh"), build);
    EXPECT_EQ(p.get("src/a.c"), "new a");
    EXPECT_EQ(p.get("src/added.c"), "added");
    EXPECT_EQ(p.get("src/build/nested.txt"), "new nested");
    EXPECT_EQ(p.get(".editorconfig"), "new dot file");
    // The archive doesn't hold this file, and the update leaves it where it is.
    EXPECT_EQ(p.get("src/only-old.c"), "only in the old version");
    for (const auto &dir : NEVER_REPLACED) {
        // fill_current puts no mine.txt into update/, so here the archive's file simply must not
        // turn up.
        if (dir == "update")
            EXPECT_FALSE(p.has("update/mine.txt"));
        else
            EXPECT_EQ(p.get(dir + "/mine.txt"), "the player's " + dir) << dir;
    }
    EXPECT_FALSE(p.has("update/new"));
}

// `marker`: whether the copy still belongs to an update under way.
void expect_previous_of_current(const Project &p, bool marker = true) {
    // The copy must hold the old contents, which shows that it was made before the new version
    // went in, not after.
    EXPECT_EQ(p.get("update/previous/BUILD.sh"), "echo old\n");
    EXPECT_EQ(p.get("update/previous/src/a.c"), "old a");
    EXPECT_EQ(p.get("update/previous/src/only-old.c"), "only in the old version");
    EXPECT_EQ(p.get("update/previous/src/build/keep.txt"),
              "a nested build folder is project source");
    EXPECT_EQ(p.get("update/previous/.hidden"), "dot file");
    EXPECT_EQ(p.get("update/previous/..dots"), "two dots");
    EXPECT_EQ(p.get("update/previous/-n name with space"), "odd name");
    // A finished run of apply.sh or a rollback takes the marker away; launcher-apply.sh leaves it,
    // because the build still has to follow.
    if (marker)
        EXPECT_EQ(p.get("update/previous/backup-whole.txt"), PREVIOUS_MARKER);
    else
        EXPECT_FALSE(p.has("update/previous/backup-whole.txt"));
    // update/ is among these names, for a copy of the project that took it in would contain the
    // folder it is being written to.
    for (const auto &dir : KEPT_OUT_OF_PREVIOUS)
        EXPECT_FALSE(p.has("update/previous/" + dir)) << dir;
}

// Bytes that don't compress, so that cutting an archive in half cuts into an entry's data.
std::string noise(size_t size) {
    // The fixed seed gives the same bytes in every run, so a failure with a cut archive can be
    // repeated.
    std::mt19937 gen(7);
    std::string bytes(size, '\0');
    for (auto &b : bytes) b = static_cast<char>(gen());
    return bytes;
}

bool have_python() {
    return access(PYTHON, X_OK) == 0;
}

// The unpacker the tests use when the route does not matter.
std::string some_unpacker() {
    // An empty answer makes NEED_UNPACKER skip the test.
    if (!find_tool("unzip").empty()) return "unzip";
    if (!find_tool("bsdtar").empty()) return "bsdtar";
    return "";
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the helper, and the test would go on.
#define NEED_PYTHON()                                                                              \
    if (!have_python()) GTEST_SKIP() << PYTHON << " is missing: the archives can't be made"

// Declares `var` in the test's own scope for its tool lists, so it can't be wrapped in a block and
// has to stand where a declaration may.
#define NEED_UNPACKER(var)                                                                         \
    std::string var = some_unpacker();                                                             \
    if (var.empty()) GTEST_SKIP() << "no unzip nor bsdtar: apt-get install unzip"

// --- the texts themselves --------------------------------------------------------------------

TEST(PosixScriptTexts, ShellScriptsWithLfLineEndsThatParse) {
    struct {
        const char *name;
        const char *text;
    } cases[] = {
        {"launcher-apply.sh", LAUNCHER_APPLY_SH},
        {"apply.sh", APPLY_SH},
        {"rollback.sh", ROLLBACK_SH},
    };
    TempDir tmp;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
        EXPECT_EQ(text.back(), '\n');
        // To a POSIX shell a CR is an ordinary character and would become part of the last word on
        // its line.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        write_file(tmp.file(c.name), text);
        // With -n the shell reads the whole script and runs nothing, so a syntax error in a branch
        // no test takes is found too.
        std::string cmd = "/bin/sh -n " + quoted(tmp.file(c.name));
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

// --- launcher-apply.sh, through each unpacker ---------------------------------------------

class LauncherApplySh : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, so the tests below need no check of
        // their own.
        if (!have_python()) GTEST_SKIP() << PYTHON << " is missing: the archives can't be made";
        if (find_tool(GetParam()).empty())
            GTEST_SKIP() << GetParam() << " is not installed"
                         << (std::string(GetParam()) == "unzip"
                                 ? " (apt-get install unzip)"
                                 : " (apt-get install libarchive-tools)");
    }
    // Only the basic tools and this route's unpacker.
    fs::path tools(const Project &p) const {
        // Where both unpackers are installed, leaving the other one off the PATH forces the script
        // onto the route this run is for.
        std::vector<std::string> names = BASIC_TOOLS;
        names.push_back(GetParam());
        return p.tools(names);
    }
    // The script is written out again on each call, so a test may call this twice, as the
    // full-disk test does for its retry.
    Outcome apply(const Project &p, const std::string &mode) const {
        p.script("launcher-apply.sh", LAUNCHER_APPLY_SH);
        return p.run(p.root(), "./update/launcher-apply.sh", mode, tools(p));
    }
    // The words for a damaged download. When the archive is whole but can't be unpacked here, the
    // FAILED line gives the unpacker's reason instead, and
    // AFullDiskKeepsTheArchiveAndRetryAppliesIt checks that these words are absent.
    std::string unpack_failed() const {
        return std::string("FAILED ") + GetParam() + ": unpacking the new version";
    }
};

// Both the project's folder and the archive's top folder get names a shell would take apart if a
// variable went unquoted: spaces, quotes, $HOME, backticks, a pattern, a backslash, a tab. The
// name with a line end at its close is there because $(...) drops trailing line ends, so a path
// taken that way would point to another folder.
TEST_P(LauncherApplySh, NewVersionInPlaceWhateverThePathAndStartingFolder) {
    struct {
        const char *project;
        const char *top;
        bool from_elsewhere; // started from another folder, by its full path
    } cases[] = {
        {"project", "velmora-main", false},
        {"project", "velmora-main", true},
        {"with spaces in it", "velmora main 'x'", false},
        {"odd 'single' \"double\" $HOME `tick` *[a]? \\back -n\ttab", "velmora-main", true},
        {"ends in a line end\n", "velmora-$(main)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.project);
        Project p(c.project);
        fill_current(p);
        ASSERT_TRUE(p.download(new_version(c.top)));
        p.script("launcher-apply.sh", LAUNCHER_APPLY_SH);
        // Started from the folder above, the script can't rely on the current folder and has to
        // find the project from its own path.
        Outcome o =
            c.from_elsewhere
                ? p.run(p.tmp(), (p.root() / "update/launcher-apply.sh").string(), "new", tools(p))
                : p.run(p.root(), "./update/launcher-apply.sh", "new", tools(p));
        EXPECT_EQ(o.code, 0) << o.out;
        EXPECT_EQ(o.out.find("FAILED"), std::string::npos) << o.out;
        expect_new_version_in_place(p);
        expect_previous_of_current(p);
        // the build that follows deletes the archive, not this script
        EXPECT_TRUE(p.has("update/download.zip"));
        EXPECT_TRUE(p.escaped().empty());
    }
}

// An earlier copy may stay only if both things are true: the mode is "resume" and the marker says
// the copy was finished. In the other three cases it is thrown away and made again from the
// project.
TEST_P(LauncherApplySh, PreviousCopyKeptOnlyWhenResumingAWholeOne) {
    struct {
        const char *mode;
        bool marker; // the earlier copy was finished
        bool kept;
    } cases[] = {
        {"resume", true, true},
        {"resume", false, false},
        {"new", true, false},
        {"new", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.marker ? " with marker" : " without marker"));
        Project p;
        fill_current(p);
        // This BUILD.sh and stale.txt exist in no other version, so they tell a kept copy from a
        // new one.
        p.put("update/previous/BUILD.sh", "echo earlier\n");
        p.put("update/previous/stale.txt", "from an earlier update");
        if (c.marker) p.put("update/previous/backup-whole.txt", PREVIOUS_MARKER);
        ASSERT_TRUE(p.download(new_version()));
        Outcome o = apply(p, c.mode);
        EXPECT_EQ(o.code, 0) << o.out;
        expect_new_version_in_place(p);
        if (c.kept) {
            EXPECT_EQ(p.get("update/previous/BUILD.sh"), "echo earlier\n");
            EXPECT_TRUE(p.has("update/previous/stale.txt"));
            // fill_current's project has a src folder and the earlier copy has none: its absence
            // shows that nothing was copied in on top.
            EXPECT_FALSE(p.has("update/previous/src"));
        } else {
            EXPECT_FALSE(p.has("update/previous/stale.txt"));
            expect_previous_of_current(p);
        }
    }
}

// Damaged (2) and refused (6) archives are deleted; one the unpacker itself won't write (4)
// is kept, as any local failure is. Nothing is written into the project or outside it.
TEST_P(LauncherApplySh, DamagedOrEscapingArchiveWritesNothing) {
    // Either `entries` or `raw` is used, depending on is_zip; the other stays empty. `failed` need
    // not be the whole FAILED line, only words that must occur in the output.
    struct Case {
        const char *what;
        bool is_zip; // made of `entries`, else `raw` is the file
        std::vector<Entry> entries;
        std::string raw;
        bool cut_in_half;
        int code;
        std::string failed; // what the FAILED line says
    };
    // Puts the hostile entries after a complete good version. A script that wrote entries as it
    // met them would have changed the project before it reached the bad one, and the snapshot
    // would show it.
    auto with = [](std::vector<Entry> extra) {
        std::vector<Entry> entries = new_version();
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    // The two size cases are equal in total: 3221225472 bytes are 3 x 1073741824. In the second no
    // single entry passes 2 GB, so the sizes have to be added up. Nothing of the kind is written
    // to the disk, as the sizes stand only in the headers.
    std::vector<Case> cases = {
        {"an HTML page",
         false,
         {},
         "<!DOCTYPE html><html><body>Not Found</body></html>\n",
         false,
         2,
         unpack_failed()},
        {"an empty file", false, {}, "", false, 2, unpack_failed()},
        {"a zip without entries", true, {}, "", false, 2, unpack_failed()},
        {"a download cut off", true, with({{'f', "velmora-main/big.bin", noise(256 * 1024)}}), "",
         true, 2, unpack_failed()},
        {"a climbing entry", true, with({{'f', "velmora-main/../../../outside/evil-climb", "x"}}),
         "", false, 6, std::string("its name leads out of the project")},
        {"an entry above update/new", true, with({{'f', "../evil-up", "x"}}), "", false, 6,
         std::string("its name leads out of the project")},
        {"a lone .. entry", true, with({{'d', "velmora-main/../", ""}}), "", false, 6,
         std::string("its name leads out of the project")},
        {"an absolute entry", true, with({{'f', "/evil-absolute", "x"}}), "", false, 6,
         std::string("its name leads out of the project")},
        {"a climbing entry with backslashes", true,
         with({{'f', "velmora-main\\..\\..\\..\\outside\\evil-back", "x"}}), "", false, 6,
         std::string("its name leads out of the project")},
        {"an entry through an archived link", true,
         with({{'l', "velmora-main/lnk", "../../../outside"},
               {'f', "velmora-main/lnk/evil-through-link", "x"}}),
         "", false, 4, std::string("evil-through-link")},
        {"a link to a system file", true, with({{'l', "velmora-main/passwd", "/etc/passwd"}}), "",
         false, 6, std::string("passwd: a link that leads out of the project")},
        {"a character device", true, with({{'c', "velmora-main/null", ""}}), "", false, 6,
         std::string("an entry that is a device, a pipe or a socket")},
        {"a block device", true, with({{'b', "velmora-main/disk", ""}}), "", false, 6,
         std::string("an entry that is a device, a pipe or a socket")},
        {"an entry listed as 3 GiB", true, with({{'g', "velmora-main/bomb.bin", "3221225472"}}), "",
         false, 6, std::string("the update would unpack to more than 2 GB")},
        {"entries listed as 3 x 1 GiB", true,
         with({{'g', "velmora-main/a.bin", "1073741824"},
               {'g', "velmora-main/b.bin", "1073741824"},
               {'g', "velmora-main/c.bin", "1073741824"}}),
         "", false, 6, std::string("the update would unpack to more than 2 GB")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p("pro ject");
        fill_current(p);
        fs::path zip = p.root() / "update/download.zip";
        if (c.is_zip) {
            std::vector<Entry> entries = c.entries;
            // "/evil-absolute" becomes the full path of evil-absolute in this test's outside
            // folder. A script that followed the name would then write where escaped() looks, and
            // not at the root of the machine's file system.
            for (auto &e : entries) // an absolute name aims into this test's own folder
                if (e.name.rfind("/evil", 0) == 0) e.name = p.outside() / e.name.substr(1);
            ASSERT_TRUE(p.zip(zip, entries));
            // The noise is the last and by far the largest entry, so half of the file ends inside
            // its data and the list of entries at the archive's end is lost.
            if (c.cut_in_half) {
                std::string whole = read_file(zip.string());
                write_file(zip.string(), whole.substr(0, whole.size() / 2));
            }
        } else {
            write_file(zip.string(), c.raw);
        }
        // Taken after the archive was put in place and before the script runs, so the comparison
        // below covers nothing but the script's work.
        auto before = p.snapshot();
        Outcome o = apply(p, "new");
        // Copies, because the expected outcome depends on the unpacker as well as on the case.
        int code = c.code;
        std::string failed = c.failed;
        // unzip's own test of the archive finds sizes that no data backs: damaged, not refused
        if (std::string(GetParam()) == "unzip" && failed.find("2 GB") != std::string::npos) {
            code = 2;
            failed = unpack_failed();
        }
        EXPECT_EQ(o.code, code) << o.out;
        EXPECT_NE(o.out.find("FAILED "), std::string::npos) << o.out;
        EXPECT_NE(o.out.find(failed), std::string::npos) << o.out;
        // Of the codes in this table only 4 keeps the archive: 2 and 6 are about the download
        // itself, and a retry with the same file would end the same way.
        EXPECT_EQ(p.has("update/download.zip"), code == 4);
        EXPECT_EQ(p.snapshot(), before);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(p.escaped().empty()) << p.escaped().front();
    }
}

// The project is the first folder at the archive's top, and BUILD.sh must be a file in it. A
// second folder isn't searched, a folder called BUILD.sh doesn't count, and a file beside the top
// folder is neither an obstacle nor copied.
TEST_P(LauncherApplySh, FirstTopFolderMustHoldBuildSh) {
    struct {
        const char *what;
        std::vector<Entry> entries;
        int code;
    } cases[] = {
        {"no top folder", {{'x', "BUILD.sh", "echo new\n"}, {'f', "readme.md", "r"}}, 3},
        {"a top folder without BUILD.sh",
         {{'f', "velmora-main/BUILD.bat", "@echo off\r\n"}, {'f', "velmora-main/src/a.c", "a"}},
         3},
        {"BUILD.sh only in the second folder",
         {{'f', "a-first/readme.md", "r"}, {'x', "b-second/BUILD.sh", "echo new\n"}},
         3},
        {"BUILD.sh as a folder", {{'d', "velmora-main/BUILD.sh/", ""}}, 3},
        {"a top file before the folder",
         {{'f', "a-file.txt", "r"}, {'x', "velmora-main/BUILD.sh", "echo new\n"}},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        fill_current(p);
        ASSERT_TRUE(p.download(c.entries));
        auto before = p.snapshot();
        Outcome o = apply(p, "new");
        EXPECT_EQ(o.code, c.code) << o.out;
        // Kept with code 3 as well: the archive is whole and refused nothing, it just holds no
        // project.
        EXPECT_TRUE(p.has("update/download.zip"));
        if (c.code == 3) {
            EXPECT_NE(o.out.find("FAILED the download holds no project"), std::string::npos)
                << o.out;
            // The project is looked for before anything is copied into place, so a wrong archive
            // leaves the old version as it was.
            EXPECT_EQ(p.snapshot(), before);
        } else {
            EXPECT_EQ(p.get("BUILD.sh"), "echo new\n");
            EXPECT_FALSE(p.has("a-file.txt"));
        }
    }
}

TEST_P(LauncherApplySh, SymbolicLinksAreCopiedAsLinksAndNeverWrittenThrough) {
    Project p;
    fill_current(p);
    write_file((p.outside() / "target.txt").string(), "outside file");
    fs::create_directories(p.outside() / "real-dir");
    write_file((p.outside() / "real-dir/big.txt").string(), "outside folder's file");
    fs::create_directories(p.outside() / "docs-dir");
    // Two of the links, linked-dir and linked-file, have nothing in their place in the new version
    // and only test the backup. src/conf and docs stand where the archive has a file and a folder,
    // so the update has to take those links away.
    p.link("linked-dir", p.outside() / "real-dir");
    p.link("linked-file", p.outside() / "target.txt");
    p.link("src/conf", p.outside() / "target.txt");
    p.link("docs", p.outside() / "docs-dir");
    std::vector<Entry> entries = new_version();
    entries.push_back({'f', "velmora-main/src/conf", "new conf"});
    entries.push_back({'f', "velmora-main/docs/readme.md", "new docs"});
    ASSERT_TRUE(p.download(entries));

    const char *const links[] = {"linked-dir", "linked-file", "src/conf", "docs"};
    std::map<std::string, fs::path> targets;
    // Read before the run, because the update replaces two of these links.
    for (const char *name : links) targets[name] = fs::read_symlink(p.root() / name);

    Outcome o = apply(p, "new");
    EXPECT_EQ(o.code, 0) << o.out;
    // the copy of the version before holds the links themselves, not what they lead to
    for (const char *name : links) {
        SCOPED_TRACE(name);
        // Fatal, since read_symlink throws on anything but a link.
        ASSERT_TRUE(fs::is_symlink(p.root() / "update/previous" / name));
        EXPECT_EQ(fs::read_symlink(p.root() / "update/previous" / name), targets[name]);
    }
    EXPECT_EQ(fs::read_symlink(p.root() / "update/previous/linked-dir"), p.outside() / "real-dir");
    // the new version replaces the links in its way rather than writing through them
    EXPECT_EQ(read_file((p.outside() / "target.txt").string()), "outside file");
    // Written through the old docs link, the new readme.md would have landed here.
    EXPECT_FALSE(fs::exists(p.outside() / "docs-dir/readme.md"));
    EXPECT_FALSE(fs::is_symlink(p.root() / "src/conf"));
    EXPECT_EQ(p.get("src/conf"), "new conf");
    EXPECT_EQ(p.get("docs/readme.md"), "new docs");
    EXPECT_EQ(read_file((p.outside() / "real-dir/big.txt").string()), "outside folder's file");
    // The three are target.txt, real-dir and docs-dir: nothing was added to the folder and nothing
    // removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.outside()), fs::directory_iterator()), 3);
}

// What each path of the project is: "file: <bytes>", "folder" or "link to <target>".
std::string kind_of(const fs::path &path) {
    // Looks at the name and not at what it leads to, so a link to a folder differs from a folder.
    // A missing path gives "nothing" instead of an error, which lets old and new states be
    // compared where a path exists in only one of them.
    auto st = fs::symlink_status(path);
    if (st.type() == fs::file_type::symlink) return "link to " + fs::read_symlink(path).string();
    if (st.type() == fs::file_type::directory) return "folder";
    if (st.type() == fs::file_type::not_found) return "nothing";
    return "file: " + read_file(path.string());
}

// Changes files, folders and links into one another in a single update, then rolls back and
// expects the old kinds again. Both directions have to clear the way before they copy, and
// clearing is where a removal could run through a link into a folder outside.
TEST_P(LauncherApplySh, EveryChangeOfKindIsAppliedAndRolledBack) {
    Project p;
    fill_current(p);
    // folders with something in them where the new version has files
    p.put("docs/a.md", "old docs");
    p.put("docs/sub/b.md", "old sub docs");
    p.put("src/thing/inside.c", "a folder here");
    // a folder holding a link to a folder outside: removing it must not reach what it leads to
    fs::create_directories(p.outside() / "keep-dir");
    write_file((p.outside() / "keep-dir/precious").string(), "outside, kept");
    p.link("media/lnk", p.outside() / "keep-dir");
    // a file where the new version has a folder
    p.put("tools", "a file here");
    // a link to an outside folder whose own "sub" folder is full, where the new version has a
    // folder "assets" holding a file "sub": nothing may be removed through the link
    fs::create_directories(p.outside() / "assets-dir/sub");
    write_file((p.outside() / "assets-dir/sub/deep").string(), "outside, reached by a link");
    // The dangerous order is to clear assets/sub for the new file first: through the link that
    // would delete the outside folder's sub. The link itself has to go before anything below it is
    // looked at.
    p.link("assets", p.outside() / "assets-dir");
    std::vector<Entry> entries = new_version();
    entries.push_back({'f', "velmora-main/docs", "docs as a file"});
    entries.push_back({'f', "velmora-main/src/thing", "a file there"});
    entries.push_back({'f', "velmora-main/media", "media as a file"});
    entries.push_back({'f', "velmora-main/tools/run.sh", "a folder there"});
    entries.push_back({'f', "velmora-main/assets/sub", "sub as a file"});
    ASSERT_TRUE(p.download(entries));
    // Holds the kinds before the update, "docs/sub/b.md" included, although the new version has no
    // such path: after the rollback it has to be back with its content.
    std::map<std::string, std::string> old_kinds;
    const char *const changed[] = {"docs",  "docs/sub/b.md", "src/thing", "media",
                                   "tools", "assets",        "assets/sub"};
    for (const char *path : changed) old_kinds[path] = kind_of(p.root() / path);

    Outcome o = apply(p, "new");
    // Fatal, because rolling back an update that didn't apply would say nothing about the way
    // back.
    ASSERT_EQ(o.code, 0) << o.out;
    expect_new_version_in_place(p);
    const std::pair<const char *, std::string> now[] = {
        {"docs", "file: docs as a file"},         {"src/thing", "file: a file there"},
        {"media", "file: media as a file"},       {"tools", "folder"},
        {"tools/run.sh", "file: a folder there"}, {"assets", "folder"},
        {"assets/sub", "file: sub as a file"},
    };
    for (const auto &[path, kind] : now) EXPECT_EQ(kind_of(p.root() / path), kind) << path;
    // The link media/lnk was removed along with its folder; the file it led to must have survived
    // that.
    EXPECT_EQ(read_file((p.outside() / "keep-dir/precious").string()), "outside, kept");
    EXPECT_EQ(read_file((p.outside() / "assets-dir/sub/deep").string()),
              "outside, reached by a link");

    // and back: the version before has the folders, the file and the link again
    p.script("rollback.sh", ROLLBACK_SH);
    o = p.run(p.root(), "update/rollback.sh", "", tools(p));
    EXPECT_EQ(o.code, 0) << o.out;
    for (const auto &[path, kind] : old_kinds) EXPECT_EQ(kind_of(p.root() / path), kind) << path;
    EXPECT_EQ(p.get("src/a.c"), "old a");
}

// Every path below `root` with its kind, its content or target, and whether it is executable.
std::map<std::string, std::string> tree_of(const fs::path &root,
                                           const std::vector<std::string> &skip) {
    // Like snapshot(), but with the executable bit and a list of paths to leave out, so a
    // repository and a project can be compared entry by entry.
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        // lexically: fs::relative would follow a link to where it leads
        std::string rel = it->path().lexically_relative(root).generic_string();
        // Compares the whole relative path: "build" leaves out the top folder of that name and
        // still records src/build.
        if (std::find(skip.begin(), skip.end(), rel) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        auto st = fs::symlink_status(it->path());
        std::string kind = kind_of(it->path());
        // Only regular files get a mode. A folder's depends on the umask and a link's own has no
        // meaning, so either would make equal trees look different.
        if (st.type() == fs::file_type::regular)
            kind += (st.permissions() & fs::perms::owner_exec) != fs::perms::none ? " (0755)"
                                                                                  : " (0644)";
        all[rel] = kind;
    }
    return all;
}

// A repository made at test time and its archive as GitHub makes it (git archive).
struct GitRepo {
    // Empty when the repository was made. A constructor can't use a fatal check, so the test has
    // to look at this before it goes on.
    std::string problem;
    fs::path dir;
    GitRepo(const fs::path &where, const std::vector<Entry> &entries) : dir(where) {
        fs::create_directories(dir);
        for (const auto &e : entries) {
            fs::path file = dir / e.name;
            fs::create_directories(file.parent_path());
            if (e.kind == 'l') {
                fs::create_symlink(e.data, file);
                continue;
            }
            write_file(file.string(), e.data);
            // Set outright so the umask has no say; of these bits git records only whether a file
            // is executable.
            fs::permissions(file, e.kind == 'x' ? static_cast<fs::perms>(0755)
                                                : static_cast<fs::perms>(0644));
        }
        // The name and address are given on the command line, so the commit works on a machine
        // where git has no user set up.
        std::string cmd = "cd " + quoted(dir) +
                          " && git init -q && git add -A && git -c user.name=t -c "
                          "user.email=t@example.org commit -qm v3.3 >/dev/null";
        if (std::system(cmd.c_str()) != 0) problem = "git couldn't make the repository";
    }
    bool archive(const fs::path &zip) const {
        // The prefix gives the archive its one top folder, which the script needs to find the
        // project. HEAD means the committed state, so the modes and links come from git and not
        // from the working folder.
        std::string cmd = "cd " + quoted(dir) +
                          " && git archive --format=zip --prefix=velmora-ravere-stable/ -o " +
                          quoted(zip) + " HEAD";
        return std::system(cmd.c_str()) == 0;
    }
};

// Archives git makes from small repositories apply exactly, links, modes and all, and the
// way back gives the old tree again; those whose links lead out are refused and deleted.
TEST_P(LauncherApplySh, GitArchivesApplyExactlyOrAreRefused) {
    // git is needed by the test alone, to make the archives; it is not among the tools the script
    // gets.
    if (find_tool("git").empty()) GTEST_SKIP() << "git is not installed (apt-get install git)";
    struct {
        const char *what;
        std::vector<Entry> extra;
        int code;
    } cases[] = {
        {"an in-tree link at the top", {{'l', "README.md", "docs/README.md"}}, 0},
        {"a link in a subfolder", {{'l', "docs/main.c", "../src/main.c"}}, 0},
        {"a link to a folder", {{'l', "lib", "src"}}, 0},
        {"executables only", {{'x', "tools/run.sh", "echo run\n"}}, 0},
        {"a link that climbs out", {{'l', "docs/out", "../../outside"}}, 6},
        {"an absolute link", {{'l', "passwd", "/etc/passwd"}}, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        fill_current(p);
        std::vector<Entry> files = {{'x', "BUILD.sh", "echo new\n"},
                                    {'f', "docs/README.md", "the docs"},
                                    {'f', "src/main.c", "int main;"},
                                    {'x', "src/gen.sh", "echo gen\n"}};
        files.insert(files.end(), c.extra.begin(), c.extra.end());
        GitRepo repo(p.tmp() / "repo", files);
        ASSERT_EQ(repo.problem, "");
        ASSERT_TRUE(repo.archive(p.root() / "update/download.zip"));
        // The folders the backup leaves out. They may differ before and after without concerning
        // the update, game/ with its launcher link among them.
        const std::vector<std::string> skip = {"update",    "game",    "build",   "rom", "extras",
                                               "bookmarks", "reports", "release", ".git"};
        auto before = tree_of(p.root(), skip);
        Outcome o = apply(p, "new");
        ASSERT_EQ(o.code, c.code) << o.out;
        if (c.code == 6) {
            EXPECT_NE(o.out.find("a link that leads out of the project"), std::string::npos)
                << o.out;
            EXPECT_FALSE(p.has("update/download.zip"));
            EXPECT_EQ(tree_of(p.root(), skip), before);
            continue;
        }
        auto now = tree_of(p.root(), skip);
        // Asks only for the repository's paths: files of the old version that stayed are no error.
        // A path missing from `now` is made by [] with an empty text, which equals no kind and so
        // fails the check.
        for (const auto &[path, kind] : tree_of(repo.dir, {".git"}))
            EXPECT_EQ(now[path], kind) << path;
        p.script("rollback.sh", ROLLBACK_SH);
        o = p.run(p.root(), "update/rollback.sh", "", tools(p));
        EXPECT_EQ(o.code, 0) << o.out;
        auto back = tree_of(p.root(), skip);
        // Again one way only: what was there before must be back exactly, in kind, content and
        // mode.
        for (const auto &[path, kind] : before) EXPECT_EQ(back[path], kind) << path;
    }
}

// A small file system of its own over a folder, for as long as it lives; root only.
class SmallDisk {
  public:
    // Mounted over the folder, the new file system hides what was in it, so a project has to be
    // filled again after this. Without root, or where the mount fails, the object does nothing and
    // mounted() is false.
    explicit SmallDisk(const fs::path &at) : at_(at) {
        std::string cmd = "mount -t tmpfs -o size=2m tmpfs " + quoted(at) + " 2>/dev/null";
        mounted_ = geteuid() == 0 && std::system(cmd.c_str()) == 0;
    }
    ~SmallDisk() {
        // Only a mount that worked is undone; otherwise umount would be run on a plain folder.
        if (mounted_) std::system(("umount " + quoted(at_)).c_str());
    }
    bool mounted() const { return mounted_; }
    bool grow() const {
        // A remount changes the limit and keeps the files, so the retry finds the archive and the
        // backup from the first run.
        std::string cmd = "mount -o remount,size=64m " + quoted(at_);
        return std::system(cmd.c_str()) == 0;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
};

// A whole archive that can't be unpacked here is this machine's trouble, not the download's:
// it is kept, the unpacker's reason is said, and the same archive applies once there is room.
TEST_P(LauncherApplySh, AFullDiskKeepsTheArchiveAndRetryAppliesIt) {
    Project p;
    // Declared after the project, so it is destroyed before it: the disk has to be unmounted
    // before the temporary folder below it can be removed.
    SmallDisk disk(p.root());
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    // The folder and the launcher link from the Project constructor are hidden under the mount and
    // are made again here.
    fs::create_directories(p.root() / "update");
    p.add_helper();
    fill_current(p);
    // deflated, so that the archive itself fits where its unpacked 8 MB can't
    std::vector<zip_item> items;
    for (const Entry &e : new_version()) {
        // Mode words with the kind of the entry in them, as a zip made on Unix carries them:
        // 0100000 marks a regular file, 040000 a folder. The rest are the permission bits.
        uint32_t mode = e.kind == 'x' ? 0100755 : e.kind == 'd' ? 040755 : 0100644;
        items.push_back(zip_file(e.name, e.data, mode));
    }
    // 8 << 20 is 8388608 zero bytes. They shrink to a few kilobytes in the archive, but unpacked
    // they are four times what the 2 MB disk can hold.
    items.push_back(zip_file("velmora-main/big.bin", std::string(8 << 20, '\0')));
    write_file((p.root() / "update/download.zip").string(), zip_make(items));
    Outcome o = apply(p, "new");
    EXPECT_EQ(o.code, 4) << o.out;
    EXPECT_NE(o.out.find(std::string("FAILED ") + GetParam() + ": "), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(unpack_failed()), std::string::npos)
        << "the unpacker's own words: " << o.out;
    EXPECT_TRUE(p.has("update/download.zip"));
    // The half-unpacked folder must be gone, or it would go on filling the disk that is already
    // full.
    EXPECT_FALSE(p.has("update/new"));
    EXPECT_EQ(p.get("BUILD.sh"), "echo old\n");
    ASSERT_TRUE(disk.grow());
    // The first run finished its backup before unpacking failed, so this is the resume case with a
    // whole copy.
    o = apply(p, "resume");
    EXPECT_EQ(o.code, 0) << o.out;
    expect_new_version_in_place(p);
    // The size shows that the file was unpacked to its end and not left over from the attempt that
    // ran out of room.
    EXPECT_EQ(fs::file_size(p.root() / "big.bin"), 8u << 20);
}

// A name this file system can't hold fails every unpack the same way: said with its entry,
// the archive kept for a RETRY, never taken for a damaged download.
TEST_P(LauncherApplySh, ANameTooLongForTheFileSystemIsSaidAndTheArchiveKept) {
    Project p;
    fill_current(p);
    std::vector<Entry> entries = new_version();
    // 304 bytes with the ending, more than the 255 a name may have on the usual Linux file
    // systems.
    std::string long_name = std::string(300, 'n') + ".txt";
    entries.push_back({'f', "velmora-main/" + long_name, "x"});
    ASSERT_TRUE(p.download(entries));
    // Compared at the end: the unpacking goes on in update/new, so its failure must not have
    // touched the project.
    auto before = p.snapshot();
    Outcome o = apply(p, "new");
    EXPECT_EQ(o.code, 4) << o.out;
    EXPECT_NE(o.out.find(std::string("FAILED ") + GetParam() + ": "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("nnnnnnnn"), std::string::npos) << "the entry is named: " << o.out;
    EXPECT_TRUE(p.has("update/download.zip"));
    EXPECT_EQ(p.snapshot(), before);
}

// The folders the player keeps out of the backup stay folders: a new version with a file or a
// link at one of their names leaves them as they are, and says so.
TEST_P(LauncherApplySh, ThePlayersFoldersAreNeverReplacedByAFile) {
    // Four ways for an archive to meet a player's folder: a file at extras, a link at reports, a
    // new file inside bookmarks, and a file at release/deep, one level down. Only the third may
    // change anything, and the other three must be mentioned in the output.
    Project p;
    fill_current(p);
    p.put("extras/deep/mine.txt", "the player's deep extras");
    p.put("release/deep/mine.txt", "the player's deep release");
    std::vector<Entry> entries = new_version();
    entries.push_back({'f', "velmora-main/extras", "a file where the player has a folder"});
    entries.push_back({'l', "velmora-main/reports", "src"});
    entries.push_back({'f', "velmora-main/bookmarks/new.txt", "a file inside is fine"});
    entries.push_back({'f', "velmora-main/release/deep", "a file where the player has a folder"});
    ASSERT_TRUE(p.download(entries));
    Outcome o = apply(p, "new");
    // Keeping a folder is no failure: the rest of the new version goes in and the code is 0.
    EXPECT_EQ(o.code, 0) << o.out;
    expect_new_version_in_place(p);
    EXPECT_EQ(p.get("extras/mine.txt"), "the player's extras");
    EXPECT_EQ(p.get("extras/deep/mine.txt"), "the player's deep extras");
    EXPECT_EQ(p.get("reports/mine.txt"), "the player's reports");
    EXPECT_FALSE(fs::is_symlink(p.root() / "reports"));
    EXPECT_EQ(p.get("bookmarks/new.txt"), "a file inside is fine");
    EXPECT_EQ(p.get("bookmarks/mine.txt"), "the player's bookmarks");
    EXPECT_NE(o.out.find("Keeping your folder extras"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Keeping your folder reports"), std::string::npos) << o.out;
    EXPECT_EQ(p.get("release/deep/mine.txt"), "the player's deep release");
    EXPECT_NE(o.out.find("Keeping your folder release/deep"), std::string::npos) << o.out;
}

// Runs the LauncherApplySh tests once for each unpacker. GetParam() is both the tool's name on the
// PATH and the name expected in the FAILED lines.
INSTANTIATE_TEST_SUITE_P(Unpackers, LauncherApplySh, ::testing::Values("unzip", "bsdtar"));

// --- launcher-apply.sh: what the system lacks, and copies that fail ----------------------

// Replaces the tar in `tools` with one that unpacks into the project's folder, then fails (as
// a full disk would, part way): the first top-level entry is copied, the rest is not.
void fail_unpacking_into_project(const fs::path &tools) {
    std::string real = quoted(find_tool("tar"));
    fs::remove(tools / "tar"); // a link to the real tar, which must not be written through
    write_file((tools / "tar").string(),
               "#!/bin/sh\n" + real + " \"$@\" || exit\n" +
                   "case $1 in -x*) [ -e update/launcher-apply.sh ] || [ -e update/apply.sh ] "
                   "&& exit 2 ;; esac\nexit 0\n");
    fs::permissions(tools / "tar", fs::perms::owner_all);
}

TEST(LauncherApplyShFailures, ToolsMissingOrCopyFailing) {
    NEED_PYTHON();
    NEED_UNPACKER(unpacker);
    struct {
        const char *what;
        std::vector<std::string> tools;
        bool packing_fails;   // a tar that writes a whole stream but reports a failure when packing
        bool unpacking_fails; // a tar that fails unpacking into the project (as a full disk)
        int code;
        const char *failed;
    } cases[] = {
        {"neither unzip nor bsdtar", BASIC_TOOLS, false, false, 5,
         "FAILED unzip: neither unzip nor bsdtar is installed"},
        {"no tar",
         {"rm", "mkdir", unpacker},
         false,
         false,
         1,
         "FAILED tar: keeping a copy of the current version"},
        {"packing reports a failure",
         {"rm", "mkdir", unpacker},
         true,
         false,
         1,
         "FAILED tar: keeping a copy of the current version"},
        {"the launcher's program missing",
         {"tar", "rm", "mkdir", "find", "chmod", "readlink", unpacker},
         false,
         false,
         4,
         "FAILED game/vlmr-launcher is missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case with code 4 is the one that needs a project without the launcher's program.
        Project p("with space", c.code != 4);
        fill_current(p);
        ASSERT_TRUE(p.download(new_version()));
        auto before = p.snapshot();
        p.script("launcher-apply.sh", LAUNCHER_APPLY_SH);
        fs::path tools = p.tools(c.tools);
        if (c.packing_fails) {
            // as when a file can't be read: the stream is whole, only the status tells
            fs::remove(tools / "tar");
            write_file((tools / "tar").string(),
                       "#!/bin/sh\n" + quoted(find_tool("tar")) +
                           " \"$@\" || exit\ncase $1 in -c*) exit 2 ;; esac\n");
            fs::permissions(tools / "tar", fs::perms::owner_all);
        }
        if (c.unpacking_fails) fail_unpacking_into_project(tools);
        Outcome o = p.run(p.root(), "./update/launcher-apply.sh", "new", tools);
        EXPECT_EQ(o.code, c.code) << o.out;
        EXPECT_NE(o.out.find(c.failed), std::string::npos) << o.out;
        // Holds for each case here: what fails is on this machine, so the download is still good
        // for another try.
        EXPECT_TRUE(p.has("update/download.zip")) << "only a damaged archive is deleted";
        if (c.code == 5) {
            EXPECT_EQ(p.snapshot(), before);
            // The unpacker is looked for before the backup is made, so a system without one isn't
            // left with a copy that nothing will use.
            EXPECT_FALSE(p.has("update/previous")) << "nothing is done without an unpacker";
        }
        if (c.code == 1 || c.code == 4) {
            // Code 1 comes before the new version is unpacked and code 4, in this table, from the
            // missing program that would have put it in place, so the project is untouched in
            // both.
            EXPECT_EQ(p.snapshot(), before);
        }
    }
}

// --- apply.sh, the game's route -------------------------------------------------------------

const char *const RECORDING_BUILD = "echo \"built $VLMR_NOPAUSE\" >build-ran.txt\n";

// A new version whose build records that it ran (with VLMR_NOPAUSE) or fails, and a game
// that records the folder it was started in.
void game_route_project(const Project &p, bool build_ok) {
    fill_current(p);
    // The path is relative on purpose: the note lands in the project's folder only when the game
    // was started in a folder directly below it, and its text says which one.
    p.put("game/vlmr", "#!/bin/sh\npwd >../game-started.txt\n", true);
    std::vector<Entry> entries = new_version();
    // entries[1] is BUILD.sh. The failing build records its run before it leaves with 3, so a test
    // can tell a build that failed from one that was never started.
    entries[1].data = std::string(RECORDING_BUILD) + (build_ok ? "" : "exit 3\n");
    ASSERT_TRUE(p.download(entries));
    p.script("apply.sh", APPLY_SH);
}

// A process number that no longer runs: a child that has ended and been waited for.
pid_t ended_process() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    // The wait takes the child off the process table; until then the script would still find its
    // number and wait for it.
    int status;
    waitpid(pid, &status, 0);
    return pid;
}

// Uses the steady clock, which a change of the system's time doesn't move.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Puts a stand-in for sleep among the tools, which notes each call in `log` before it sleeps:
// the apply script sleeps only while it waits for the game.
void record_sleeps(const fs::path &tools, const fs::path &log) {
    const std::string real = find_tool("sleep");
    // The link has to go first: writing to it would reach the system's own sleep.
    fs::remove(tools / "sleep");
    write_file((tools / "sleep").string(), "#!/bin/sh\necho \"sleep $*\" >>" +
                                               quoted(log.string()) + "\nexec " + quoted(real) +
                                               " \"$@\"\n");
    fs::permissions(tools / "sleep", fs::perms::owner_all);
}

TEST(ApplySh, NoGameToWaitForThenBuildsAndStartsTheGame) {
    NEED_PYTHON();
    NEED_UNPACKER(unpacker);
    // The last four must not be waited for at all. A signal to 0 or -1 goes to a group or to every
    // process in reach, so a check whether such a "process" is alive would keep succeeding. The
    // bare '' is an empty first argument, which keeps v3.2 in second place.
    struct {
        const char *what;
        std::string pid;
    } cases[] = {
        {"a game that has ended", std::to_string(ended_process())},
        {"no number", "''"},
        {"0, this script's own process group", "0"},
        {"-1, every process", "-1"},
        {"not a number", "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p("odd 'name' $x");
        game_route_project(p, true);
        fs::path tools = p.tools(
            {"tar", "rm", "mkdir", "sleep", "nohup", "find", "chmod", "readlink", unpacker});
        fs::path sleeps = p.tmp() / "sleeps.txt";
        record_sleeps(tools, sleeps);
        Outcome o = p.run(p.root(), "update/apply.sh", c.pid + " v3.2", tools);
        // Proves that there was no waiting without measuring time, which would depend on the
        // machine's load.
        EXPECT_EQ(read_file(sleeps.string()), "") << "there is nothing to wait for";
        EXPECT_EQ(o.code, 0) << o.out;
        EXPECT_NE(o.out.find("Updating Velmora to v3.2."), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("Done: Velmora v3.2. Starting the game..."), std::string::npos)
            << o.out;
        expect_new_version_in_place(p, RECORDING_BUILD);
        // The update is finished, so the copy stays for a rollback while its marker is gone; with
        // the marker, the next update would take this copy for an unfinished one.
        expect_previous_of_current(p, false);
        // The 1 is VLMR_NOPAUSE as the build saw it: the script sets it so that the build doesn't
        // wait for a key.
        EXPECT_EQ(p.get("build-ran.txt"), "built 1\n");
        EXPECT_FALSE(p.has("update/download.zip"));
        // The game runs in the background, so its note may come after the script has ended and is
        // waited for.
        EXPECT_EQ(wait_for_line(p.root() / "game-started.txt"), (p.root() / "game").string() + "\n")
            << "the game starts from its own folder";
    }
}

TEST(ApplySh, WaitsForTheGameToEnd) {
    NEED_PYTHON();
    NEED_UNPACKER(unpacker);
    Project p;
    game_route_project(p, true);
    // The build notes whether the game had closed before it ran.
    std::vector<Entry> entries = new_version();
    // Replaces BUILD.sh in the archive that game_route_project has already written; the download
    // below overwrites it.
    entries[1].data =
        std::string(RECORDING_BUILD) +
        "if [ -e game-closed.txt ]; then echo 'the game had closed' >>build-ran.txt; fi\n";
    ASSERT_TRUE(p.download(entries));
    // A game that closes after two seconds, and notes it just before.
    pid_t game = -1;
    // The ':' does nothing, and its redirection makes the empty file. It comes after the sleep, so
    // the file exists only once the game is about to end.
    std::string closing = "sleep 2; : >" + quoted((p.root() / "game-closed.txt").string());
    // posix_spawn takes pointers to non-const characters, hence arrays and data() instead of
    // string literals.
    char arg0[] = "/bin/sh", arg1[] = "-c";
    char *argv[] = {arg0, arg1, closing.data(), nullptr};
    ASSERT_EQ(posix_spawn(&game, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    // reaped as soon as it ends, or the script would keep seeing the unreaped process
    std::thread reaper([game] {
        int status;
        waitpid(game, &status, 0);
    });
    auto start = std::chrono::steady_clock::now();
    Outcome o = p.run(
        p.root(), "update/apply.sh", std::to_string(game) + " v3.2",
        p.tools({"tar", "rm", "mkdir", "sleep", "nohup", "find", "chmod", "readlink", unpacker}));
    double took = seconds_since(start);
    // Joined before the checks: a thread object that is destroyed while still joinable ends the
    // whole program.
    reaper.join();
    EXPECT_EQ(o.code, 0) << o.out;
    // Below the game's two seconds, because the clock starts a little after the game does.
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 100.0) << "it saw the game close, rather than waiting its two minutes out";
    // The stronger proof of the order: the build itself saw the file the game leaves on closing.
    EXPECT_EQ(p.get("build-ran.txt"), "built 1\nthe game had closed\n");
    EXPECT_FALSE(wait_for_line(p.root() / "game-started.txt").empty());
}

// apply.sh gives 1 for each of these failures, where launcher-apply.sh has separate codes, and it
// keeps the archive even for the climbing entry. The player reads the words, so those are what
// tells the cases apart.
TEST(ApplySh, FailuresExitOneAndKeepTheArchive) {
    NEED_PYTHON();
    NEED_UNPACKER(unpacker);
    struct {
        const char *what;
        bool build_ok;
        std::vector<Entry> replace; // archive entries instead of the new version's, if any
        const char *said;
        bool built;
    } cases[] = {
        {"the build fails", false, {}, "The new version did not build", true},
        {"no BUILD.sh",
         true,
         {{'f', "velmora-main/readme.md", "r"}},
         "The update could not be installed.",
         false},
        {"a climbing entry",
         true,
         {{'x', "velmora-main/BUILD.sh", "echo built >build-ran.txt\n"},
          {'f', "velmora-main/../../../outside/evil-climb", "x"}},
         "The update could not be installed.",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        game_route_project(p, c.build_ok);
        if (!c.replace.empty()) {
            ASSERT_TRUE(p.download(c.replace));
        }
        Outcome o = p.run(p.root(), "update/apply.sh", std::to_string(ended_process()) + " v3.2",
                          p.tools({"tar", "rm", "mkdir", "sleep", "nohup", "find", "chmod",
                                   "readlink", unpacker}));
        EXPECT_EQ(o.code, 1) << o.out;
        EXPECT_NE(o.out.find(c.said), std::string::npos) << o.out;
        EXPECT_TRUE(p.has("update/download.zip"));
        // A BUILD.sh is in the climbing archive too; that it leaves no note shows that the archive
        // was turned down before anything was built.
        EXPECT_EQ(p.has("build-ran.txt"), c.built);
        EXPECT_TRUE(p.escaped().empty());
        // A game started by mistake would run in the background and needs a moment to leave its
        // note; looking at once could miss it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(p.has("game-started.txt"));
    }
}

// Without the launcher's program the game's route copies the new version over with tar.
TEST(ApplySh, ARunAgainKeepsTheCopyFromBeforeTheUpdate) {
    NEED_PYTHON();
    NEED_UNPACKER(unpacker);
    Project p("project", false);
    game_route_project(p, true);
    fs::path tools =
        p.tools({"tar", "rm", "mkdir", "sleep", "nohup", "find", "chmod", "readlink", unpacker});
    fail_unpacking_into_project(tools);
    Outcome o =
        p.run(p.root(), "update/apply.sh", std::to_string(ended_process()) + " v3.2", tools);
    ASSERT_EQ(o.code, 1) << o.out;
    // Shows that the first run really stopped half-way. Without this the second run would prove
    // nothing about the copy.
    ASSERT_EQ(p.get("BUILD.sh"), RECORDING_BUILD) << "the project holds part of the new version";

    // The same update with a working tar. The marker from the first run makes the script keep its
    // copy; a new one made now would save the half-updated project as the version to go back to.
    o = p.run(
        p.root(), "update/apply.sh", std::to_string(ended_process()) + " v3.2",
        p.tools({"tar", "rm", "mkdir", "sleep", "nohup", "find", "chmod", "readlink", unpacker}));
    EXPECT_EQ(o.code, 0) << o.out;
    expect_new_version_in_place(p, RECORDING_BUILD);
    // The copy still says "echo old", although the project's BUILD.sh was already the new one when
    // this run began.
    expect_previous_of_current(p, false);
}

// --- rollback.sh ------------------------------------------------------------------------------

TEST(RollbackSh, NoPreviousVersion) {
    // A copy counts as a version only if it holds BUILD.sh. The second case has an update/previous
    // with one source file, and must be turned down like a missing folder.
    struct {
        const char *what;
        const char *previous_file; // what update/previous holds, if anything
    } cases[] = {
        {"no update/previous", nullptr},
        {"a copy without BUILD.sh", "src/a.c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p("with space");
        fill_current(p);
        if (c.previous_file) p.put(std::string("update/previous/") + c.previous_file, "old");
        p.script("rollback.sh", ROLLBACK_SH);
        auto before = p.snapshot();
        Outcome o = p.run(p.root(), "update/rollback.sh", "", p.tools(BASIC_TOOLS));
        EXPECT_EQ(o.code, 1) << o.out;
        EXPECT_NE(o.out.find("FAILED there is no previous version here"), std::string::npos)
            << o.out;
        // The check comes before anything is removed or copied, so a rollback with nothing to go
        // back to leaves the project as it is.
        EXPECT_EQ(p.snapshot(), before);
    }
}

TEST(RollbackSh, PutsThePreviousVersionBackBuildsAndStarts) {
    // The second case has no tar, so the copy back fails. Then the new version must stay, and
    // neither the build nor the game may be started.
    struct {
        const char *what;
        std::vector<std::string> tools;
        int code;
    } cases[] = {
        {"restored", BASIC_TOOLS, 0},
        {"no tar to copy with", {"rm", "mkdir", "sleep", "nohup"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project p("odd 'q' \"d\" $HOME");
        p.put("BUILD.sh", "echo new\n");
        p.put("src/a.c", "new a");
        p.put("game/save.dat", "saved game");
        p.put("game/vlmr", "#!/bin/sh\npwd >../game-started.txt\n", true);
        // The build that runs is the restored version's: the BUILD.sh in the project only echoes,
        // so the note can't come from it.
        p.put("update/previous/BUILD.sh", "echo \"built $VLMR_NOPAUSE\" >build-ran.txt\n");
        p.put("update/previous/src/a.c", "old a");
        p.put("update/previous/backup-whole.txt", PREVIOUS_MARKER);
        p.script("rollback.sh", ROLLBACK_SH);
        // Run from the folder above by its full path, as the script has to find its project by
        // itself.
        Outcome o =
            p.run(p.tmp(), (p.root() / "update/rollback.sh").string(), "", p.tools(c.tools));
        EXPECT_EQ(o.code, c.code) << o.out;
        // Checked in both cases: the copy holds no game folder, and a rollback must leave the
        // saves alone whether it works or not.
        EXPECT_EQ(p.get("game/save.dat"), "saved game");
        if (c.code == 0) {
            EXPECT_EQ(p.get("src/a.c"), "old a");
            EXPECT_EQ(p.get("build-ran.txt"), "built 1\n");
            EXPECT_FALSE(p.has("backup-whole.txt")) << "the marker belongs to the copy";
            EXPECT_EQ(wait_for_line(p.root() / "game-started.txt"),
                      (p.root() / "game").string() + "\n");
        } else {
            EXPECT_NE(o.out.find("FAILED tar: copying the version before back"), std::string::npos)
                << o.out;
            // Still the new text: the failed copy must not leave the old version half in place.
            EXPECT_EQ(p.get("src/a.c"), "new a");
            EXPECT_FALSE(p.has("build-ran.txt"));
        }
    }
}

} // namespace
