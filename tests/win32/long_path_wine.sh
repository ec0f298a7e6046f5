#!/bin/sh
# The Windows launcher in a project folder whose path is longer than 260 characters, under
# Wine (which takes long paths as Windows does with long paths switched on): started in the
# project's root, it finds its project, moves to the game folder, reads the settings there and
# writes them; headless, then its window under Xvfb.
#
# The launcher is started from the shell: Wine's CreateProcess takes no program deeper than
# MAX_PATH (neither does Windows'), so the tests' own runs (vlmr-tests.exe) can't start one.
# For the same reason nothing here starts a child of the launcher (a build, the game).
#
# Usage: long_path_wine.sh BUILD_DIR REPOSITORY (tools/test-windows.sh runs it)
set -u
build=$1
repo=$2
work=$(mktemp -d)
. "$repo/tests/win32/wine_display.sh"
trap finish EXIT

deep="$work/deep"
while [ "${#deep}" -le 300 ]; do deep="$deep/a folder to make the path longer"; done
proj="$deep/Velmora Ravere"
mkdir -p "$deep"
sh "$repo/tools/make_sample.sh" --windows "$build/sample" "$proj" "$build/vlmr-launcher.exe" \
    >/dev/null 2>&1 || { echo "FAIL: no sample project"; exit 1; }
echo "project folder: $(winpath "$proj" | wc -c | tr -d ' ') characters"
[ "$(winpath "$proj" | wc -c)" -gt 260 ] || fail "the project folder isn't deeper than 260"
# The launcher in the project's root, none in game\ yet: it works from game\ itself.
mv "$proj/game/vlmr-launcher.exe" "$proj/"
export VLMR_UPDATE_SOURCE="$(winpath "$work/no-source")"
# The display first: Wine's desktop process, started with the prefix, keeps the display it
# found then.
start_display 1280x800
use_dpi 96

echo "step: headless, started in the project's root"
printf 'menu_language = french\r\n' >"$proj/game/settings.ini"
(cd "$work" && VLMR_LAUNCHER_HEADLESS=1 "$wine" "$proj/vlmr-launcher.exe") \
    >"$work/report.txt" 2>>"$work/launcher.log"
code=$?
tr -d '\r' <"$work/report.txt" >"$work/report"
cat "$work/report"
[ "$code" -eq 1 ] || fail "exit code $code, not 1 (no ROM yet)"
grep -q '^update=skipped build=idle pack=idle online=0 can_play=0$' "$work/report" ||
    fail "the run's states"
# settings.ini of game\ read: the report is in French.
grep -q '^install: Choisissez votre ROM' "$work/report" || fail "settings.ini's French not read"
# game\notes\ found: the news are the project's release notes.
grep -q '^news: v3.2 ' "$work/report" || fail "the game folder's notes not found"

echo "step: the window, started in the project's root"
printf 'menu_language = german\r\n' >"$proj/game/settings.ini"
if start_launcher "$proj/vlmr-launcher.exe" ""; then
    wait_for 'shown install | grep -q "busy=0"' "$LONG" || fail "the run didn't end: $(shown install)"
    shown install | grep -q "choose_rom=1" || fail "CHOOSE THE ROM not offered: $(shown install)"
    shown screen | grep -q "lang=3" || fail "settings.ini's German not read: $(shown screen)"
    # The language menu, then French (the window is at 100 %, base units are pixels).
    xdotool mousemove --window "$wid" 779 31 click 1
    wait_for 'shown screen | grep -q "lang_menu=1"' "$SHORT" || fail "the language menu didn't open"
    xdotool mousemove --window "$wid" 779 104 click 1
    wait_for 'grep -q "^menu_language = french" "$proj/game/settings.ini" 2>/dev/null' "$SHORT" ||
        fail "settings.ini not written: $(cat "$proj/game/settings.ini")"
    # The options' launcher size row writes launcher.ini (on this display 100 % is the only
    # size, which it writes all the same).
    xdotool mousemove --window "$wid" 104 609 click 1
    wait_for 'shown screen | grep -q "options=1"' "$SHORT" || fail "the options didn't open"
    xdotool mousemove --window "$wid" 425 360 click 1
    wait_for 'grep -q "^size = 100" "$proj/game/launcher.ini" 2>/dev/null' "$SHORT" ||
        fail "launcher.ini not written"
else
    fail "no window in the deep project"
fi
stop_launcher
[ ! -e "$proj/game/settings.ini.tmp" ] || fail "settings.ini.tmp left behind"

report "a project deeper than 260 characters under Wine"
