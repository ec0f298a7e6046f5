// The texts of the scripts that put a downloaded update in place.
//
// Windows: batch texts, each line ended by CR LF (the last too), written byte for byte; each
// line is a raw literal so that its backslashes and quotes read exactly as in the script.
// POSIX: sh texts (LF) that take the same steps with unzip (or bsdtar) and tar, and give the
// same exit codes and "FAILED " lines.
#include "update.h"

#include "platform.h"

#include <array>
#include <string_view>

// launcher-apply.bat, run by the launcher as "cmd /c .\update\launcher-apply.bat new|resume".
// clang-format off
const char LAUNCHER_APPLY_BAT[] =
    R"(@echo off)" "\r\n"
    R"(rem Written by the launcher to install an update. Safe to delete.)" "\r\n"
    R"(rem Run by the launcher as "launcher-apply.bat new|resume checked": it has just read and vetted)" "\r\n"
    R"(rem every entry of the archive, so only a run by hand (without "checked") reads it again here.)" "\r\n"
    R"(setlocal EnableExtensions DisableDelayedExpansion)" "\r\n"
    R"(set NoDefaultCurrentDirectoryInExePath=)" "\r\n"
    R"(cd /d "%~dp0..")" "\r\n"
    R"(rem robocopy leaves out a bare /XD name at every depth, a full path only there: the top-level)" "\r\n"
    R"(rem folders are named from HERE, so a nested src\game or tools\build is kept in the copy;)" "\r\n"
    R"(rem and with /R:2 /W:1 a file another program holds is a failure in seconds, not a wait of days)" "\r\n"
    R"(set "HERE=%CD%")" "\r\n"
    R"(if "%HERE:~-1%"=="\" set "HERE=%HERE:~0,-1%")" "\r\n"
    R"(set "RC=%SystemRoot%\System32\robocopy.exe")" "\r\n"
    R"(set "TAR=%SystemRoot%\System32\tar.exe")" "\r\n"
    R"(set "HELPER=game\vlmr-launcher.exe")" "\r\n"
    R"(rem what the programs say of a failure, kept off the project's disk, which may be the full one)" "\r\n"
    R"(set "LOG=update\apply-said.log")" "\r\n"
    R"(if defined TEMP set "LOG=%TEMP%\vlmr-apply-%RANDOM%.log")" "\r\n"
    R"(rem no tar.exe (Windows 10 before 1803): said as such, the download kept (never taken for a damaged one))" "\r\n"
    R"(if not exist "%TAR%" (echo FAILED tar: Windows' tar.exe is missing ^(Windows 10 version 1803 or later is needed^) & exit /b 5))" "\r\n"
    R"(if not exist "%HELPER%" (echo FAILED game\vlmr-launcher.exe is missing: the launcher puts the update in place & exit /b 4))" "\r\n"
    R"(rem resume: the copy of the version before is already there (it is the one to go back to))" "\r\n"
    R"(if /i "%~1"=="resume" if exist update\previous\backup-whole.txt goto unpack)" "\r\n"
    R"(if exist update\previous rmdir /s /q update\previous)" "\r\n"
    R"(rem at a drive's root the system's folders stay out (the launcher shows the copy robocopy hides))" "\r\n"
    R"("%RC%" . update\previous /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XD "%HERE%\game" "%HERE%\build" "%HERE%\rom" "%HERE%\extras" "%HERE%\update" "%HERE%\bookmarks" "%HERE%\reports" "%HERE%\release" "%HERE%\.git" "%HERE%\System Volume Information" "%HERE%\$RECYCLE.BIN" > "%LOG%")" "\r\n"
    R"(if errorlevel 8 goto backup_failed)" "\r\n"
    R"(echo The copy of the version before this update is whole.> update\previous\backup-whole.txt)" "\r\n"
    R"(:unpack)" "\r\n"
    R"(if exist update\new rmdir /s /q update\new)" "\r\n"
    R"(mkdir update\new)" "\r\n"
    R"(if /i "%~2"=="checked" goto whole)" "\r\n"
    R"(rem every entry read once: a cut or corrupted download goes (downloaded again next time))" "\r\n"
    R"("%TAR%" -xOf update\download.zip >nul 2>&1)" "\r\n"
    R"(if errorlevel 1 (del update\download.zip >nul 2>&1 & echo FAILED tar: unpacking the new version & exit /b 2))" "\r\n"
    R"(:whole)" "\r\n"
    R"(rem links need a privilege to be made: the launcher wrote each as a file holding its target)" "\r\n"
    R"(if not exist update\links.txt type nul > update\links.txt)" "\r\n"
    R"("%TAR%" -xf update\download.zip -C update\new -X update\links.txt 2> "%LOG%")" "\r\n"
    R"(rem a whole download that doesn't unpack here is kept: the reason is this machine's)" "\r\n"
    R"(if errorlevel 1 goto unpack_failed)" "\r\n"
    R"(if exist update\links "%RC%" update\links update\new /E /R:2 /W:1 /NFL /NDL /NJH /NJS /NP > "%LOG%")" "\r\n"
    R"(if errorlevel 8 goto links_failed)" "\r\n"
    R"(set "SRC=")" "\r\n"
    R"(for /d %%d in (update\new\*) do if not defined SRC set "SRC=%%d")" "\r\n"
    R"(if not defined SRC (echo FAILED the download holds no project & exit /b 3))" "\r\n"
    R"(if not exist "%SRC%\BUILD.bat" (echo FAILED the download holds no project & exit /b 3))" "\r\n"
    R"(rem never over the player's game folder (saves, settings), the build or the ROM; what the new)" "\r\n"
    R"(rem version dropped goes; the program's own FAILED line names the entry and the cause)" "\r\n"
    R"("%HELPER%" --update-place "%SRC%")" "\r\n"
    R"(if errorlevel 1 exit /b 4)" "\r\n"
    R"(rmdir /s /q update\new)" "\r\n"
    R"(del "%LOG%" >nul 2>&1)" "\r\n"
    R"(exit /b 0)" "\r\n"
    R"(rem each failure sets its words and exit code on lines of their own, as every cmd reads them)" "\r\n"
    R"(:backup_failed)" "\r\n"
    R"(set "WHY=robocopy: keeping a copy of the current version")" "\r\n"
    R"(set "CODE=1")" "\r\n"
    R"(goto failed)" "\r\n"
    R"(:unpack_failed)" "\r\n"
    R"(set "WHY=tar")" "\r\n"
    R"(set "CODE=4")" "\r\n"
    R"(goto failed)" "\r\n"
    R"(:links_failed)" "\r\n"
    R"(set "WHY=robocopy: putting the links in place")" "\r\n"
    R"(set "CODE=4")" "\r\n"
    R"(:failed)" "\r\n"
    R"(rem the programs' own words go to the launcher, which finds the cause among them)" "\r\n"
    R"(if exist "%LOG%" for /f "usebackq delims=" %%l in ("%LOG%") do echo CAUSE %%l)" "\r\n"
    R"(del "%LOG%" >nul 2>&1)" "\r\n"
    R"(echo FAILED %WHY%)" "\r\n"
    R"(exit /b %CODE%)" "\r\n";
// clang-format on

// apply.bat, started by the game as "apply.bat PID LABEL" in a console of its own.
// clang-format off
const char APPLY_BAT[] =
    R"(@echo off)" "\r\n"
    R"(rem Written by the game to install an update. Safe to delete.)" "\r\n"
    R"(setlocal EnableExtensions DisableDelayedExpansion)" "\r\n"
    R"(rem some programs start others with NoDefaultCurrentDirectoryInExePath set: commands are then not)" "\r\n"
    R"(rem looked for in this folder, so everything here is called with its path)" "\r\n"
    R"(set NoDefaultCurrentDirectoryInExePath=)" "\r\n"
    R"(cd /d "%~dp0..")" "\r\n"
    R"(rem robocopy leaves out a bare /XD name at every depth, a full path only there: the top-level)" "\r\n"
    R"(rem folders are named from HERE, so a nested src\game or tools\build is kept in the copy;)" "\r\n"
    R"(rem and with /R:2 /W:1 a file another program holds is a failure in seconds, not a wait of days)" "\r\n"
    R"(set "HERE=%CD%")" "\r\n"
    R"(if "%HERE:~-1%"=="\" set "HERE=%HERE:~0,-1%")" "\r\n"
    R"(set "RC=%SystemRoot%\System32\robocopy.exe")" "\r\n"
    R"(set "TAR=%SystemRoot%\System32\tar.exe")" "\r\n"
    R"(set "PS=%SystemRoot%\System32\WindowsPowerShell\v1.0\powershell.exe")" "\r\n"
    R"(rem the console stays open on a failure until the player has read it; BUILD.bat below is)" "\r\n"
    R"(rem told not to wait, and a caller that watches the output says so the same way; the game)" "\r\n"
    R"(rem started at the end is told nothing of it)" "\r\n"
    R"(set "KEEP_OPEN=1")" "\r\n"
    R"(if defined VLMR_NOPAUSE set "KEEP_OPEN=")" "\r\n"
    R"(set "VLMR_NOPAUSE=")" "\r\n"
    R"(title Velmora - updating to %2)" "\r\n"
    R"(echo Updating Velmora to %2.)" "\r\n"
    R"(echo Waiting for the game to close...)" "\r\n"
    R"(if exist "%PS%" "%PS%" -NoProfile -Command "try { Wait-Process -Id %1 -Timeout 120 -ErrorAction Stop } catch {}")" "\r\n"
    R"(echo.)" "\r\n"
    R"(rem a whole copy left by an update that did not finish is the version to go back to: the)" "\r\n"
    R"(rem project may already hold part of the new one, so it is kept, never copied over)" "\r\n"
    R"(if exist update\previous\backup-whole.txt goto resumed)" "\r\n"
    R"(echo == Keeping a copy of the current version in update\previous)" "\r\n"
    R"(if exist update\previous rmdir /s /q update\previous)" "\r\n"
    R"("%RC%" . update\previous /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XD "%HERE%\game" "%HERE%\build" "%HERE%\rom" "%HERE%\extras" "%HERE%\update" "%HERE%\bookmarks" "%HERE%\reports" "%HERE%\release" "%HERE%\.git" "%HERE%\System Volume Information" "%HERE%\$RECYCLE.BIN")" "\r\n"
    R"(if errorlevel 8 goto fail)" "\r\n"
    R"(attrib -h -s update\previous >nul 2>&1)" "\r\n"
    R"(rem written last: only a whole copy carries it)" "\r\n"
    R"(echo The copy of the version before this update is whole.> update\previous\backup-whole.txt)" "\r\n"
    R"(goto unpack)" "\r\n"
    R"(:resumed)" "\r\n"
    R"(echo == Resuming: the copy of the version before this update is already in update\previous)" "\r\n"
    R"(:unpack)" "\r\n"
    R"(echo == Unpacking the new version)" "\r\n"
    R"(if exist update\new rmdir /s /q update\new)" "\r\n"
    R"(mkdir update\new)" "\r\n"
    R"("%TAR%" -xOf update\download.zip >nul 2>&1)" "\r\n"
    R"(if errorlevel 1 goto fail)" "\r\n"
    R"(if not exist update\links.txt type nul > update\links.txt)" "\r\n"
    R"("%TAR%" -xf update\download.zip -C update\new -X update\links.txt)" "\r\n"
    R"(if errorlevel 1 goto fail)" "\r\n"
    R"(if exist update\links "%RC%" update\links update\new /E /R:2 /W:1 /NFL /NDL /NJH /NJS /NP)" "\r\n"
    R"(if errorlevel 8 goto fail)" "\r\n"
    R"(set "SRC=")" "\r\n"
    R"(for /d %%d in (update\new\*) do if not defined SRC set "SRC=%%d")" "\r\n"
    R"(if not defined SRC goto fail)" "\r\n"
    R"(if not exist "%SRC%\BUILD.bat" goto fail)" "\r\n"
    R"(rem the launcher's program puts it in place and removes what the new version dropped)" "\r\n"
    R"(if not exist game\vlmr-launcher.exe goto copy)" "\r\n"
    R"(game\vlmr-launcher.exe --update-place "%SRC%")" "\r\n"
    R"(if errorlevel 1 goto fail)" "\r\n"
    R"(goto placed)" "\r\n"
    R"(:copy)" "\r\n"
    R"("%RC%" "%HERE%\%SRC%" . /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XD "%HERE%\%SRC%\game" "%HERE%\%SRC%\build" "%HERE%\%SRC%\rom" "%HERE%\%SRC%\update" "%HERE%\%SRC%\.git")" "\r\n"
    R"(if errorlevel 4 goto fail)" "\r\n"
    R"(:placed)" "\r\n"
    R"(rmdir /s /q update\new)" "\r\n"
    R"(echo == Building the game again from your ROM (this can take a while))" "\r\n"
    R"(set "VLMR_NOPAUSE=1")" "\r\n"
    R"(call .\BUILD.bat)" "\r\n"
    R"(if errorlevel 1 goto buildfail)" "\r\n"
    R"(set "VLMR_NOPAUSE=")" "\r\n"
    R"(rem the new version on the disk before the update counts as finished)" "\r\n"
    R"(if exist game\vlmr-launcher.exe game\vlmr-launcher.exe --update-finish)" "\r\n"
    R"(if not exist game\vlmr-launcher.exe del update\download.zip >nul 2>&1)" "\r\n"
    R"(if not exist game\vlmr-launcher.exe del update\previous\backup-whole.txt >nul 2>&1)" "\r\n"
    R"(echo.)" "\r\n"
    R"(echo Done: Velmora %2. Starting the game...)" "\r\n"
    R"(start "" /D "%HERE%\game" "%HERE%\game\vlmr.exe")" "\r\n"
    R"(exit /b 0)" "\r\n"
    R"(:fail)" "\r\n"
    R"(echo.)" "\r\n"
    R"(echo The update could not be installed. Nothing was changed in your game folder;)" "\r\n"
    R"(echo update\rollback.bat puts the project files back as they were if needed.)" "\r\n"
    R"(if defined KEEP_OPEN pause)" "\r\n"
    R"(exit /b 1)" "\r\n"
    R"(:buildfail)" "\r\n"
    R"(echo.)" "\r\n"
    R"(echo The new version did not build (the text above says why). Your saves are safe.)" "\r\n"
    R"(echo To go back: double-click update\rollback.bat (it restores the previous version and builds it).)" "\r\n"
    R"(if defined KEEP_OPEN pause)" "\r\n"
    R"(exit /b 1)" "\r\n";
// clang-format on

// rollback.bat, double-clicked by the player.
// clang-format off
const char ROLLBACK_BAT[] =
    R"(@echo off)" "\r\n"
    R"(rem Puts back the version from before the last update and builds it. The launcher runs it as)" "\r\n"
    R"(rem "rollback.bat launcher" and builds the version itself afterwards.)" "\r\n"
    R"(setlocal EnableExtensions DisableDelayedExpansion)" "\r\n"
    R"(rem some programs start others with NoDefaultCurrentDirectoryInExePath set: commands are then not)" "\r\n"
    R"(rem looked for in this folder, so everything here is called with its path)" "\r\n"
    R"(set NoDefaultCurrentDirectoryInExePath=)" "\r\n"
    R"(cd /d "%~dp0..")" "\r\n"
    R"(set "BY_LAUNCHER=")" "\r\n"
    R"(if /i "%~1"=="launcher" set "BY_LAUNCHER=1")" "\r\n"
    R"(set "KEEP_OPEN=1")" "\r\n"
    R"(if defined VLMR_NOPAUSE set "KEEP_OPEN=")" "\r\n"
    R"(if defined BY_LAUNCHER set "KEEP_OPEN=")" "\r\n"
    R"(set "VLMR_NOPAUSE=")" "\r\n"
    R"(if not exist update\previous\BUILD.bat (echo FAILED there is no previous version here & goto fail))" "\r\n"
    R"(rem the version taken back, so that the launcher neither resumes nor fetches it again)" "\r\n"
    R"(set "LEFT=")" "\r\n"
    R"(if exist runtime\version.h for /f "usebackq tokens=2,3" %%a in ("runtime\version.h") do if "%%a"=="VLMR_VERSION" if not defined LEFT set "LEFT=%%~b")" "\r\n"
    R"(rem what the update added goes first, so that the copy back meets nothing of another kind)" "\r\n"
    R"(if exist game\vlmr-launcher.exe game\vlmr-launcher.exe --update-unplace)" "\r\n"
    R"(if errorlevel 1 goto fail)" "\r\n"
    R"(rem the copy's marker and list stay out of the project: the next update's copy would carry)" "\r\n"
    R"(rem them back; with /R:2 /W:1 a held file fails in seconds)" "\r\n"
    R"(set "HERE=%CD%")" "\r\n"
    R"(if "%HERE:~-1%"=="\" set "HERE=%HERE:~0,-1%")" "\r\n"
    R"("%SystemRoot%\System32\robocopy.exe" update\previous . /E /XJ /R:2 /W:1 /NFL /NDL /NJH /NJS /NP /XF "%HERE%\update\previous\backup-whole.txt" "%HERE%\update\previous\backup-installed.txt")" "\r\n"
    R"(if errorlevel 4 (echo FAILED robocopy: copying the version before back & goto fail))" "\r\n"
    R"(rem rolled back for good: the update is neither resumed nor its version fetched again)" "\r\n"
    R"(if exist game\vlmr-launcher.exe game\vlmr-launcher.exe --update-finish)" "\r\n"
    R"(del update\download.zip >nul 2>&1)" "\r\n"
    R"(del update\download.txt >nul 2>&1)" "\r\n"
    R"(del update\previous\backup-whole.txt >nul 2>&1)" "\r\n"
    R"(if defined LEFT call :skip)" "\r\n"
    R"(if defined BY_LAUNCHER exit /b 0)" "\r\n"
    R"(set "VLMR_NOPAUSE=1")" "\r\n"
    R"(call .\BUILD.bat)" "\r\n"
    R"(if errorlevel 1 goto fail)" "\r\n"
    R"(set "VLMR_NOPAUSE=")" "\r\n"
    R"(start "" /D "%HERE%\game" "%HERE%\game\vlmr.exe")" "\r\n"
    R"(exit /b 0)" "\r\n"
    R"(:fail)" "\r\n"
    R"(if defined KEEP_OPEN pause)" "\r\n"
    R"(exit /b 1)" "\r\n"
    R"(rem written as it is, whatever the version holds, the redirection last)" "\r\n"
    R"(:skip)" "\r\n"
    R"(setlocal EnableDelayedExpansion)" "\r\n"
    R"(echo !LEFT!>update\skipped.txt)" "\r\n"
    R"(exit /b 0)" "\r\n";
// clang-format on

// The POSIX scripts are put together from parts, so that the steps the three share are one text.
template <size_t... N> constexpr auto sh_join(const char (&...parts)[N]) {
    // Every N counts the zero that ends its literal, so the size drops one zero for each part and
    // adds a single one back for the end of the joined text. With the parts "ab" and "c", N is 3
    // and 2, so the array holds 5 - 2 + 1 = 4 chars: a, b, c and the zero. The braces fill the
    // whole array with zeros before anything is copied, which is what ends the text: the loop
    // below never writes the last element, and the script pointers further down are read as plain
    // C strings.
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    // The write position runs on through all the parts and isn't set back between them, so each
    // part starts right where the one before stopped, with no separator put in. The line breaks
    // between parts are therefore only those that the literals themselves carry: a part whose last
    // line lacked its newline would have the next part's first line glued onto it. After the last
    // part the position equals the summed lengths without zeros, 3 for "ab" and "c", which is the
    // index of the ending zero in an array of 4.
    size_t at = 0;
    // The two packs open in step, giving one view for each literal, in the order of the arguments.
    // The arrays all have different types because their lengths differ; as views they share one
    // type and fit in one list that a loop can walk. The length N - 1 leaves out each literal's
    // own zero: copied along, the first of them would end the script after its first part for
    // whoever reads it as a C string. The views only point at the literals, so nothing is copied
    // but the chars that the inner loop moves.
    for (std::string_view part : {std::string_view(parts, N - 1)...})
        for (char c : part) out[at++] = c;
    // The array goes back by value, and its type carries the joined length, so the return type and
    // the constants that take the result are all auto. Since the result is stored in constexpr
    // variables, the joining happens while compiling: a write past the end of the array would stop
    // the build instead of spoiling memory at run time. A caller has to keep the array in a named
    // object that lives long enough before it takes data() of it, as the constants near the end of
    // the file do; a pointer into the returned temporary would dangle.
    return out;
}

// Copies each top-level entry of one tree over another.
constexpr char SH_COPY_TREE[] =
    R"sh(# tar on both sides keeps symbolic links as links: the copy never descends into a linked
# folder, and a link already in the way is replaced rather than written through (as cp
# would). Only top-level names are left out, so a nested "build" folder is still copied.
copy_tree() {
    from=$1
    to=$2
    shift 2
    to_real=$(cd "$to" && pwd -P) || return 1
    for entry in "$from"/* "$from"/.[!.]* "$from"/..?*; do
        # a pattern that matched nothing is left as it was
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        name=${entry##*/}
        for skip in "$@"; do
            [ "$name" = "$skip" ] && continue 2
        done
        clear_way "$from" "$to_real" "$name" || return 1
        rm -f update/copy-failed
        # sh has no pipefail: a failure of the packing side is noted in a file
        { (cd "$from" && tar -cf - "./$name") || : >update/copy-failed; } |
            (cd "$to" && tar -xf -) || return 1
        if [ -e update/copy-failed ]; then
            rm -f update/copy-failed
            return 1
        fi
    done
    return 0
}
# tar replaces a file, a link or an empty folder in its way, but stops at a folder with
# something in it: such a folder, where the tree copied has a file or a link, goes first.
# Only a folder reached without passing a link is removed (tar replaces such a link itself).
clear_way() {
    (cd "$1" && find "./$3" ! -type d -exec /bin/sh -c '
        to=$1
        shift
        for path do
            rel=${path#./}
            [ -d "$to/$rel" ] && [ ! -L "$to/$rel" ] || continue
            [ "$(cd "$to/$rel" && pwd -P)" = "$to/$rel" ] || continue
            rm -rf "$to/$rel" || exit 1
        done' sh "$2" {} +)
}
)sh";

// Tests and vets an archive before anything of it is written. Needs `unzipper`.
constexpr char SH_ARCHIVE_SAFE[] =
    R"sh(# The most an update may unpack to: the project's own archives are a small part of it.
unpack_limit=2147483648
# Every entry read once: a cut or corrupted download fails here, before anything is written.
archive_whole() {
    if [ "$unzipper" = unzip ]; then
        unzip -tq update/download.zip </dev/null >/dev/null 2>&1
    else
        bsdtar -xOf update/download.zip </dev/null >/dev/null 2>&1
    fi
}
# An archive is refused (the reason in `refusal`) when an entry would land outside update/new
# (an absolute name or one that climbs with "..": the unpackers' own guards differ between
# tools and versions, and backslashes count as separators, as some unpackers take them), when
# it holds a device, a FIFO or a socket (a device entry becomes a device when run as root), or
# when it would unpack to more than the limit. Links are the launcher's to vet: it reads every
# link's target before this runs. Entries without type bits are files, as both unpackers take
# them. Returns 2 when the archive can't even be listed.
archive_safe() {
    refusal=
    if [ "$unzipper" = unzip ]; then
        names=$(unzip -Z1 update/download.zip 2>/dev/null) || return 2
        listing=$(unzip -Zs update/download.zip 2>/dev/null) || return 2
    else
        names=$(bsdtar -tf update/download.zip 2>/dev/null) || return 2
        listing=$(bsdtar -tvf update/download.zip 2>/dev/null) || return 2
    fi
    # an archive without entries (bsdtar lists an empty file as one) holds nothing to put in place
    [ -n "$names" ] || return 2
    while IFS= read -r name; do
        case $name in
        /* | \\* | .. | ../* | ..\\* | */.. | */../* | */..\\* | *\\.. | *\\../* | *\\..\\*)
            refusal="$name: its name leads out of the project"
            return 1
            ;;
        esac
    done <<NAMES
$names
NAMES
    total=0
    while read -r mode second third fourth fifth rest; do
        if [ "$unzipper" = unzip ]; then
            # zipinfo's entry lines give the zip version second; its header and totals do not
            case $second in
            [0-9]*.[0-9]*) size=$fourth ;;
            *) continue ;;
            esac
        else
            size=$fifth
        fi
        case $mode in
        -* | d* | l* | \?*) ;;
        *)
            refusal="an entry that is a device, a pipe or a socket"
            return 1
            ;;
        esac
        case $size in
        '' | *[!0-9]* | ????????????????*) return 2 ;;
        esac
        total=$((total + size))
        if [ "$total" -gt "$unpack_limit" ]; then
            refusal="the update would unpack to more than 2 GB"
            return 1
        fi
    done <<LISTING
$listing
LISTING
    return 0
}
# A link read from the unpacked tree stays inside it: relative, and never climbing above the
# top folder ($1: the link's path below the top folder, $2: its target).
link_stays_in() {
    case $2 in
    /* | '') return 1 ;;
    esac
    rel=$1
    depth=0
    while :; do
        case $rel in
        */*) rel=${rel#*/} depth=$((depth + 1)) ;;
        *) break ;;
        esac
    done
    rest=$2/
    while [ -n "$rest" ]; do
        part=${rest%%/*}
        rest=${rest#*/}
        case $part in
        ..)
            depth=$((depth - 1))
            [ "$depth" -ge 0 ] || return 1
            ;;
        . | '') ;;
        *) depth=$((depth + 1)) ;;
        esac
    done
}
# The first link in the tree $1 that leads out of it, or nothing.
link_out_of() {
    (cd "$1" && find . -type l -print) | while IFS= read -r found; do
        found=${found#./}
        if ! link_stays_in "$found" "$(readlink "$1/$found")"; then
            printf '%s\n' "$found"
            break
        fi
    done
}
# Names as the archive gives them (UTF-8): under a locale of another character set, as some
# desktops and service managers start programs (LANG unset, LC_ALL=C), unzip would write
# "#Uxxxx" in place of every other letter.
utf8_names() {
    for name in C.UTF-8 C.utf8 en_US.UTF-8 en_US.utf8 $(locale -a 2>/dev/null); do
        case $name in
        *[Uu][Tt][Ff]8 | *[Uu][Tt][Ff]-8) ;;
        *) continue ;;
        esac
        if [ "$(LC_ALL=$name locale charmap 2>/dev/null)" = UTF-8 ]; then
            LC_ALL=$name
            export LC_ALL
            return 0
        fi
    done
    return 0
}
# Unpacks into update/new; on a failure `unpack_reason` holds the unpacker's last words (kept
# in memory: on a full disk no file of them could be written).
unpack() {
    if [ "$unzipper" = unzip ]; then
        said=$(unzip -q -o update/download.zip -d update/new </dev/null 2>&1)
    else
        said=$(bsdtar -xf update/download.zip -C update/new </dev/null 2>&1)
    fi
    unpacked=$?
    # the last two things said, without bsdtar's closing "Error exit delayed from previous
    # errors.": unzip names the entry on one line and the cause on the next, which comes
    # first, as a long name may not leave room for it
    unpack_reason=
    last=
    while IFS= read -r line; do
        line=${line#"${line%%[! 	]*}"}
        case $line in
        '' | *'Error exit delayed'*) ;;
        *)
            unpack_reason=$line${last:+ ($last)}
            last=$line
            ;;
        esac
    done <<SAID
$said
SAID
    return $unpacked
}
# Modes as the archive gives them: what it marks executable stays so, all else is plain,
# both under the player's umask whatever bits the archive carried.
plain_modes() {
    mask=$(umask)
    find "$1" -type d -exec chmod "$(printf %o $((0777 & ~mask)))" {} + &&
        find "$1" -type f \( -perm -100 -o -perm -010 -o -perm -001 \) \
            -exec chmod "$(printf %o $((0777 & ~mask)))" {} + &&
        find "$1" -type f ! -perm -100 ! -perm -010 ! -perm -001 \
            -exec chmod "$(printf %o $((0666 & ~mask)))" {} +
}
# The launcher's own program puts the unpacked version in place: it renames each entry over
# the project (a copy only where the two are on different disks) and removes what the version
# before had and this one lacks, by the list of what the last update put in place.
helper=game/vlmr-launcher
# The folders the player keeps and the backup leaves out: where the new version has a file
# or a link at one of these names, or at a place where the player's folder has a folder, the
# player's folder stays as it is and this update leaves it out (nothing would bring it back).
kept_folders() {
    kept=
    here=$(pwd)
    for name in extras bookmarks reports release; do
        [ -d "$name" ] && [ ! -L "$name" ] || continue
        clash=
        if [ -L "$1/$name" ] || { [ -e "$1/$name" ] && [ ! -d "$1/$name" ]; }; then
            clash=$name
        elif [ -d "$1/$name" ]; then
            clash=$(cd "$1" && find "./$name" ! -type d -print | while IFS= read -r path; do
                rel=${path#./}
                if [ -d "$here/$rel" ] && [ ! -L "$here/$rel" ]; then
                    printf '%s\n' "$rel"
                    break
                fi
            done)
        fi
        if [ -n "$clash" ]; then
            echo "Keeping your folder $clash: the new version has a file there"
            kept="$kept $name"
        fi
    done
}
)sh";

// launcher-apply.sh, run by the launcher as "/bin/sh ./update/launcher-apply.sh new|resume".
constexpr char LAUNCHER_APPLY_HEAD[] = R"sh(#!/bin/sh
# Written by the launcher to install an update. Safe to delete.
# Run by the launcher as "launcher-apply.sh new|resume checked": the launcher has just read
# and vetted every entry of the archive, so it isn't read again here; run by hand (without
# "checked") the script vets it itself.
# Exit codes: 0 in place, 1 no copy of the current version, 2 damaged download (deleted),
# 3 no project in the download, 4 unpacking or copying it failed here (the download kept),
# 5 nothing here unpacks a zip, 6 the download holds what the launcher won't install (deleted).
set -u
# started from any folder: the project is the one above this script's own
case $0 in
*/*) cd "${0%/*}/.." ;;
*) cd .. ;;
esac || {
    echo "FAILED cd: finding the project folder"
    exit 1
}

)sh";
// The steps go from harmless to final: tools and helper are looked for before anything on the disk
// changes, the old version is copied before the new one is unpacked, and the helper touches the
// project last. The copy is skipped only when the argument is "resume" and the marker exists too;
// "new" makes it afresh even over a marked one. "checked" leaves out three tests: archive_whole,
// archive_safe and link_out_of. unzipper must be set before those and unpack are called. The
// literal needs its sh delimiter, since text such as "needed)" followed by a quote would end a
// plain raw string.
constexpr char LAUNCHER_APPLY_BODY[] = R"sh(
# bsdtar first where both are: it unpacks about four times as fast as unzip, whose checksums
# repeat what the launcher's check of the archive has done
if command -v bsdtar >/dev/null 2>&1; then
    unzipper=bsdtar
elif command -v unzip >/dev/null 2>&1; then
    unzipper=unzip
else
    # said as such, the download kept: it is this system that lacks something, not the download
    echo "FAILED unzip: neither unzip nor bsdtar is installed (one of them is needed)"
    exit 5
fi
if [ ! -x "$helper" ]; then
    echo "FAILED $helper is missing: the launcher puts the update in place"
    exit 4
fi
utf8_names
checked=
[ "${2-}" = checked ] && checked=1

# resume: the copy of the version before is already there (it is the one to go back to)
if [ "${1-}" != resume ] || [ ! -e update/previous/backup-whole.txt ]; then
    if ! { rm -rf update/previous && mkdir update/previous &&
        copy_tree . update/previous game build rom extras update bookmarks reports release .git; }; then
        echo "FAILED tar: keeping a copy of the current version"
        exit 1
    fi
    # on the disk before the marker says the copy is whole, and the marker before anything of
    # the new version is written (sync is left out where a system has none)
    sync -f update/previous 2>/dev/null
    echo "The copy of the version before this update is whole." >update/previous/backup-whole.txt
    sync -f update/previous 2>/dev/null
fi

if ! { rm -rf update/new && mkdir update/new; }; then
    echo "FAILED mkdir: making the folder update/new"
    exit 4
fi

# a damaged download: nothing was copied yet, so it goes (downloaded again next time), and
# with it whatever of it was unpacked
damaged() {
    rm -f update/download.zip
    rm -rf update/new
    echo "FAILED $unzipper: unpacking the new version"
    exit 2
}
refused() {
    rm -f update/download.zip
    rm -rf update/new
    echo "FAILED $1"
    exit 6
}
if [ -z "$checked" ]; then
    archive_whole || damaged
    # a whole archive that holds what doesn't belong in a project goes too, with the reason
    archive_safe
    case $? in
    1) refused "$refusal" ;;
    2) damaged ;;
    esac
fi
# a whole archive that fails to unpack here (a full disk, a name this file system can't
# hold) is kept: the reason is this machine's, and a new download wouldn't change it
if ! unpack; then
    rm -rf update/new
    echo "FAILED $unzipper: ${unpack_reason:-unpacking the new version}"
    exit 4
fi

src=
for entry in update/new/*; do
    if [ -d "$entry" ] && [ ! -L "$entry" ]; then
        src=$entry
        break
    fi
done
if [ -z "$src" ] || [ ! -f "$src/BUILD.sh" ]; then
    rm -rf update/new
    echo "FAILED the download holds no project"
    exit 3
fi
if [ -z "$checked" ]; then
    out_link=$(link_out_of "$src")
    [ -z "$out_link" ] || refused "$out_link: a link that leads out of the project"
fi
if ! plain_modes "$src"; then
    echo "FAILED chmod: setting the new version's modes"
    exit 4
fi
# never over the player's game folder (saves, settings), the build or the ROM; its own
# FAILED line says which entry failed and why
if ! "$helper" --update-place "$src"; then
    rm -rf update/new
    exit 4
fi
rm -rf update/new
exit 0
)sh";

// apply.sh, started by the game as "/bin/sh update/apply.sh PID LABEL" in a session of its own.
constexpr char APPLY_HEAD[] = R"sh(#!/bin/sh
# Written by the game to install an update. Safe to delete.
# Run as "sh update/apply.sh PID LABEL" by the game, which then closes; nobody watches the
# output (it goes to update/apply.log), so nothing here waits for a key.
set -u
# started from any folder: the project is the one above this script's own
case $0 in
*/*) cd "${0%/*}/.." ;;
*) cd .. ;;
esac || exit 1
label=${2-}

)sh";
// fail comes first because nearly every later step ends in it; only a failed build prints its own
// words. Unlike the launcher's script, this one gets no "resume" word: the marker file alone
// decides whether the copy is made. The marker is removed only after a build that worked, so a run
// after a failed build keeps the old copy instead of replacing it with a half-new project. A PID
// of "12a" or "-5" holds a non-digit, becomes empty and skips the wait. $kept stays unquoted so
// that " extras reports" splits into two names for copy_tree to skip.
constexpr char APPLY_BODY[] = R"sh(fail() {
    echo
    echo "The update could not be installed. Nothing was changed in your game folder;"
    echo "update/rollback.sh puts the project files back as they were if needed."
    exit 1
}

printf 'Updating Velmora to %s.\n' "$label"
echo "Waiting for the game to close..."
# the game closes once this has started; a process already gone or two minutes passed are
# not errors. kill -0 would take 0 or a negative number for a whole group of processes,
# which might never be gone: only a plain process number is waited for.
pid=${1-}
case $pid in
'' | *[!0-9]* | 0) pid= ;;
esac
waited=0
while [ -n "$pid" ] && [ "$waited" -lt 120 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
done

echo
# A whole copy left by an update that did not finish is the version to go back to: the
# project may already hold part of the new one, so it is kept, never copied over.
if [ ! -e update/previous/backup-whole.txt ]; then
    echo "== Keeping a copy of the current version in update/previous"
    rm -rf update/previous && mkdir update/previous &&
        copy_tree . update/previous game build rom extras update bookmarks reports release .git || fail
    # the marker lets a later run resume this update without copying the new version over the old
    # on the disk before the marker says the copy is whole, and the marker before anything of
    # the new version is written (sync is left out where a system has none)
    sync -f update/previous 2>/dev/null
    echo "The copy of the version before this update is whole." >update/previous/backup-whole.txt
    sync -f update/previous 2>/dev/null
else
    echo "== Resuming: the copy of the version before this update is already in update/previous"
fi

echo "== Unpacking the new version"
if command -v bsdtar >/dev/null 2>&1; then
    unzipper=bsdtar
elif command -v unzip >/dev/null 2>&1; then
    unzipper=unzip
else
    echo "Neither unzip nor bsdtar is installed; one of them is needed to unpack the update."
    fail
fi
utf8_names
rm -rf update/new && mkdir update/new || fail
archive_whole || fail
if ! archive_safe; then
    [ -z "$refusal" ] || echo "The update holds something that won't be installed: $refusal"
    fail
fi
if ! unpack; then
    echo "$unpack_reason"
    fail
fi

src=
for entry in update/new/*; do
    if [ -d "$entry" ] && [ ! -L "$entry" ]; then
        src=$entry
        break
    fi
done
[ -n "$src" ] && [ -f "$src/BUILD.sh" ] || fail
out_link=$(link_out_of "$src")
if [ -n "$out_link" ]; then
    echo "The update holds something that won't be installed: $out_link: a link that leads out of the project"
    fail
fi
plain_modes "$src" || fail
if [ -x "$helper" ]; then
    "$helper" --update-place "$src" || fail
else
    # a project without the launcher: copied over, and nothing the new version dropped goes
    kept_folders "$src"
    # shellcheck disable=SC2086
    copy_tree "$src" . game build rom update .git $kept || fail
fi
rm -rf update/new

echo "== Building the game again from your ROM (this can take a while)"
if ! VLMR_NOPAUSE=1 /bin/sh ./BUILD.sh; then
    echo
    echo "The new version did not build (the text above says why). Your saves are safe."
    echo "To go back: run \"sh update/rollback.sh\" (it restores the previous version and builds it)."
    exit 1
fi
# the update is whole once the new version is on the disk: only then does the copy from
# before it belong to no unfinished update
{ sync -f . || sync; } 2>/dev/null
rm -f update/download.zip update/previous/backup-whole.txt
echo
printf 'Done: Velmora %s. Starting the game...\n' "$label"
# from the game folder, as the launcher starts it, and detached so that it outlives this script
(cd game && exec nohup ./vlmr </dev/null >/dev/null 2>&1) &
exit 0
)sh";

// rollback.sh, run by the player as "sh update/rollback.sh".
constexpr char ROLLBACK_HEAD[] = R"sh(#!/bin/sh
# Puts back the version from before the last update and builds it.
# Run as "sh update/rollback.sh" from the project folder (or any other); the launcher runs it as
# "rollback.sh launcher" and builds the version itself afterwards.
set -u
# started from any folder: the project is the one above this script's own
case $0 in
*/*) cd "${0%/*}/.." ;;
*) cd .. ;;
esac || exit 1

)sh";
// The version is read before the copy back, which would overwrite runtime/version.h with the older
// one: a line with #define VLMR_VERSION "1.2.0" gives left=1.2.0, and that goes to skipped.txt at
// the end. When no such line is found, skipped.txt stays as it was. It is written under another
// name and then renamed, so a reader meets the old text or the new one, not half of it. The
// download and the marker go only after the copy has succeeded; a failed copy leaves both. With
// "launcher" the script ends before the build.
constexpr char ROLLBACK_BODY[] = R"sh(if [ ! -f update/previous/BUILD.sh ]; then
    echo "FAILED there is no previous version here"
    exit 1
fi
helper=game/vlmr-launcher
# the version taken back, so that the launcher neither resumes nor fetches it again
left=$(sed -n 's/^#define VLMR_VERSION "\([^"]*\)".*/\1/p' runtime/version.h 2>/dev/null | head -n 1)
# what the update added goes first, so that the copy back meets nothing of another kind
if [ -x "$helper" ] && ! "$helper" --update-unplace; then
    exit 1
fi
# the copy's marker and list belong to the copy, not to the project
if ! copy_tree update/previous . backup-whole.txt backup-installed.txt; then
    echo "FAILED tar: copying the version before back"
    exit 1
fi
{ sync -f . || sync; } 2>/dev/null
rm -f update/download.zip update/download.txt update/previous/backup-whole.txt
if [ -n "$left" ]; then
    printf '%s\n' "$left" >update/skipped.txt.tmp && mv -f update/skipped.txt.tmp update/skipped.txt
fi
[ "${1-}" = launcher ] && exit 0
VLMR_NOPAUSE=1 /bin/sh ./BUILD.sh || exit 1
# from the game folder, as the launcher starts it, and detached so that it outlives this script
(cd game && exec nohup ./vlmr </dev/null >/dev/null 2>&1) &
exit 0
)sh";

// The order of the parts matters. The head must come first, because "#!" counts only as the first
// two bytes of a file and because it moves to the project folder that all later relative paths
// start from. The shared functions come next and the body last, since sh runs a script from top to
// bottom and knows a function only once it has passed its definition. SH_ARCHIVE_SAFE also sets
// values the body reads, such as helper; under "set -u" the script would stop at the first use of
// one that was never set.
constexpr auto LAUNCHER_APPLY_TEXT =
    sh_join(LAUNCHER_APPLY_HEAD, SH_COPY_TREE, SH_ARCHIVE_SAFE, LAUNCHER_APPLY_BODY);
// The two middle parts are the same text as in the launcher's script, so a change to one of their
// functions changes both. None of these functions ends the script: they return a status and leave
// their findings in refusal, unpack_reason or kept, and each body picks its own message and exit
// code. Their variables are global, so a body must not keep a value of its own in names like from,
// to, entry or name across a call. As a trace of link_stays_in, the link docs/a with target ../x
// goes from depth 1 to 0 and passes, while ../../x reaches -1 and is refused.
constexpr auto APPLY_TEXT = sh_join(APPLY_HEAD, SH_COPY_TREE, SH_ARCHIVE_SAFE, APPLY_BODY);
// Nothing is unpacked here, so SH_ARCHIVE_SAFE is left out, and the body has to set helper itself;
// a body that began to use unpack or plain_modes would need that part added before it. copy_tree
// runs in the other direction, from update/previous to the project. Say the old version has a file
// docs where the project now has a filled folder docs: clear_way finds ./docs in the copy, sees a
// real folder at that place and removes it, and only then can tar write the file. Without that
// step tar would stop at the folder.
constexpr auto ROLLBACK_TEXT = sh_join(ROLLBACK_HEAD, SH_COPY_TREE, ROLLBACK_BODY);
// The pointer leads into the array above, which lasts as long as the program, so it may be kept
// and must not be freed. Its value is a constant known while compiling, so code that runs before
// main can read it too. Unlike LAUNCHER_APPLY_BAT, which is an array, this is a pointer: sizeof
// gives the size of a pointer and not of the text, and the length has to be found from the ending
// zero. That works because the scripts hold no zero byte of their own.
const char *const LAUNCHER_APPLY_SH = LAUNCHER_APPLY_TEXT.data();
// The text has to reach the disk with its bare LF ends: a carriage return before each LF would
// become part of the last word on the line, and sh would look for commands and files under names
// that don't exist. Blanks count as well. The pattern in unpack that strips the start of a line
// holds a real tab beside the space, so an editor that turns tabs into spaces would change what
// the script does, and the here-document end words such as NAMES and LISTING must stay at the
// start of their lines.
const char *const APPLY_SH = APPLY_TEXT.data();
// This and ROLLBACK_BAT are the two forms of one script, and a change in what a rollback does
// belongs in both. They take the same order: look for the old version's build script, read the
// version being left, let the helper remove what the update added, copy back without the marker
// and the list, drop the download, note the skipped version, then build unless the launcher asked.
// The batch form compares the word "launcher" without regard to case, while this one wants it
// exactly as written.
const char *const ROLLBACK_SH = ROLLBACK_TEXT.data();

// Gives the text of the rollback script for the running platform, not a path or a file name, and
// despite the name it can be the sh text. The caller gets a pointer to constant data that ends in
// a zero and needs no freeing. When the text is changed, note that "if errorlevel 4" is true for 4
// and above: robocopy returns a sum of flags in which 1 means files were copied and 2 that extra
// ones were found, so a good run may end in 3. A test for 1, as used after the other programs,
// would call that a failure.
const char *update_rollback_bat() {
    // The choice is made at run time from the platform's conventions and not by the preprocessor,
    // so both forms are compiled into every build, and a mistake in either literal shows up
    // whatever the target is. One side is an array and the other a pointer; the array turns into a
    // pointer to its first char, so both give the same type. With batch_scripts set the result
    // starts with "@echo off" and has CR LF ends, otherwise it starts with "#!/bin/sh" and has LF
    // ends, so it should be written byte for byte, with no conversion of line ends.
    return plat_conv().batch_scripts ? ROLLBACK_BAT : ROLLBACK_SH;
}
