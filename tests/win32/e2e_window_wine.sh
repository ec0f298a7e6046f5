#!/bin/sh
# The Windows launcher's window under Wine, driven as a player would: Xvfb, xdotool's clicks
# and keys, the real open-file dialog, in a fresh Windows sample project. Each step checks
# what the launcher wrote or started.
# Usage: e2e_window_wine.sh BUILD_DIR REPOSITORY (WINEPREFIX set; tools/test-windows.sh runs it)
set -u
build=$1
repo=$2
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
failures=0
xvfb_pid=""

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# Launchers of this sample (Wine names the process after the .exe).
launchers_here() { pgrep -f 'vlmr-launcher\.exe' || true; }

cleanup() {
    for p in $(launchers_here); do kill -KILL "$p" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$repo/tests/e2e_common.sh"

# The launcher appends a line to its trace for each change of what the window shows
# (VLMR_LAUNCHER_TRACE): the tests wait on those instead of guessing the machine's speed.
trace="$work/trace.txt"

# The last line of one kind the trace has: install, screen, focus or window.
shown() { grep "^$1: " "$trace" 2>/dev/null | tail -n 1; }

# Waits until the window shows a state: the last line of kind $1 matches the pattern $2 (grep
# -E). $3 names the state for the failure message; $4 is the limit (SHORT unless given).
wait_shown() {
    n=0
    while [ "$n" -lt "${4:-$SHORT}" ]; do
        shown "$1" | grep -Eq -- "$2" && return 0
        sleep 0.1
        n=$((n + 1))
    done
    fail "waited $((${4:-$SHORT} / 10)) s for $3; the window shows: $(shown "$1")"
    return 1
}

wait_playable() {
    wait_shown install "busy=0 \| can_play=1" "the run's end with PLAY offered" "${1:-$LONG}"
}

start_xvfb 81 1280x800
# Wine's desktop process keeps the display it was started with: one still running from the
# tests before (started without a display) would refuse every window. It ends first, and the
# launcher's start brings one up on this display.
/usr/lib/wine/wineserver -k 2>/dev/null
/usr/lib/wine/wineserver -w 2>/dev/null

sh "$repo/tools/make_sample.sh" --windows "$build/sample" "$work/sample" "$build/vlmr-launcher.exe" \
    >/dev/null 2>&1 || { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
export VLMR_UPDATE_SOURCE="$(winpath "$work/no-source")"
export VLMR_SAMPLE_BUILD_PACE=0 VLMR_SAMPLE_PACK_PACE=0.01
export VLMR_LAUNCHER_TRACE="$(winpath "$trace")"
unset VLMR_LAUNCHER_HEADLESS VLMR_LAUNCHER_DEMO VLMR_LAUNCHER_SHOT SDL_VIDEODRIVER

start_launcher() {
    rm -f "$trace"
    (cd "$game" && exec "$wine" vlmr-launcher.exe) >>"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    wid=""
    # The first frame presented (the trace's first lines), or the launcher's end: Wine may
    # refuse a window, and the launcher then starts the game in its place.
    wait_for '[ -n "$(shown window)" ] || ! kill -0 "$launcher_pid" 2>/dev/null' "$LONG"
    [ -n "$(shown window)" ] &&
        wait_for 'wid=$(xdotool search --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$wid" ]' "$SHORT"
}

# Base units to the window's pixels, as the launcher lays out its screen: 1100 x 674 units
# scaled to fit the window (the trace's size) and centred.
to_px() {
    shown window | awk -v x="$1" -v y="$2" -F '[ x]' '{
        s = $2 / 1100; if ($3 / 674 < s) s = $3 / 674
        printf "%d %d\n", ($2 - 1100 * s) / 2 + x * s, ($3 - 674 * s) / 2 + y * s }'
}

click() { # base units
    # shellcheck disable=SC2046
    xdotool mousemove --window "$wid" $(to_px "$1" "$2") click 1
}

key() { # KEY KIND PATTERN WHAT: a key, then the state it must lead to
    xdotool key --window "$wid" "$1" 2>/dev/null
    wait_shown "$2" "$3" "$4 (after $1)"
}

file_has() { grep -q "$2" "$1" 2>/dev/null; }

# Gives the launcher's window the keyboard, as a window manager would once it is on screen:
# without one, Wine takes a click on a window without the keyboard as its activation only.
focus_launcher() { give_keyboard "$wid" "the launcher's window"; }

# Gives the window $1 (named $2 for the failure) the keyboard once it is on screen. A busy
# X server or Wine may map the window late or drop the first focus request, so the request
# is repeated until the focus is there, not sent once and waited on.
give_keyboard() {
    kb_win=$1 # wait_for evaluates its test with its own arguments
    wait_for 'xwininfo -id "$kb_win" 2>/dev/null | grep -q IsViewable' "$SHORT" || {
        fail "$2 never showed"
        return 1
    }
    wait_for 'has_focus "$kb_win" || { xdotool windowfocus "$kb_win" 2>/dev/null; sleep 0.2; has_focus "$kb_win"; }' "$SHORT" || {
        fail "$2 never took the keyboard"
        return 1
    }
}

# 1 when the X focus is on the window $1 or one of its children.
has_focus() {
    f=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ "$f" = "$1" ] && return 0
    xwininfo -tree -id "$1" 2>/dev/null | grep -q "^ *0x$(printf '%x' "$f") "
}

# Ends the run with what the launcher printed and traced if a step failed.
report() {
    [ "$failures" -eq 0 ] && return 0
    echo "--- launcher output"
    cat "$work/launcher.log"
    echo "--- the last launcher's trace"
    tail -n 40 "$trace" 2>/dev/null
    exit 1
}

echo "step: first start, CHOOSE THE ROM through the system's dialog"
if ! start_launcher; then
    # Once, in a clean run, Wine refused the very first window ("Couldn't create window"); the
    # launcher then starts the game in its place. One more try, without what that left.
    echo "note: no window at the first try; trying once more"
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
    rm -f "$game/game-ran.txt"
    start_launcher || { echo "FAIL: no window"; cat "$work/launcher.log"; exit 1; }
fi
wait_shown install "busy=0 .*choose_rom=1" "CHOOSE THE ROM offered" "$LONG"
focus_launcher
click 968 583
wait_shown screen "picker=1" "the file dialog asked for"
dialog=""
wait_for 'dialog=$(xdotool search --onlyvisible --name "^Your Velmora ROM$" 2>/dev/null | head -n 1); [ -n "$dialog" ]' "$SHORT" ||
    fail "no file dialog"
if [ -n "$dialog" ]; then
    # The dialog belongs to the launcher's window: it stays in front of it.
    owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
    [ -n "$owner" ] && [ "$((owner))" = "$wid" ] ||
        fail "the file dialog's owner is ${owner:-none}, not the launcher's window $(printf 0x%x "$wid")"
    # Without a window manager nothing gives the dialog the keyboard: the test does, then
    # clicks in its file name box.
    # A dialog still laying itself out on a busy machine may lose the first keys: the name is
    # typed again while the dialog stays open, and only an open dialog after that fails.
    tries=0
    while [ "$tries" -lt 3 ] && xdotool search --onlyvisible --name "^Your Velmora ROM$" >/dev/null 2>&1; do
        tries=$((tries + 1))
        give_keyboard "$dialog" "the file dialog" || break
        xdotool mousemove --window "$dialog" 366 303 click 1
        xdotool key --clearmodifiers ctrl+a 2>/dev/null
        xdotool type --delay 20 "$(winpath "$work/sample/sample-rom/velmora.nds")"
        xdotool key Return
        wait_for '! xdotool search --onlyvisible --name "^Your Velmora ROM$" >/dev/null 2>&1' "$((SHORT / 4))"
    done
    ! xdotool search --onlyvisible --name "^Your Velmora ROM$" >/dev/null 2>&1 || fail "the file dialog stayed open"
fi
wait_shown screen "picker=0" "the file dialog's answer taken"
[ -z "${VLMR_E2E_SHOTS:-}" ] || import -window root "$VLMR_E2E_SHOTS/after-dialog.png"
wait_playable || fail "the ROM was not taken in and built"
[ -f "$game/data/vlmr.nds" ] && [ -f "$game/vlmr.exe" ] || fail "no game after the build"
[ -f "$work/sample/rom/vlm-rom.nds" ] || fail "no ROM copy in rom\\"
# Every later step works on the game this one built: without it they could only wait out
# their limits.
report

echo "step: the language menu, French"
focus_launcher
click 779 31
wait_shown screen "lang_menu=1" "the language menu open"
click 779 104
wait_shown screen "lang_menu=0 .*lang=2" "French chosen and the menu closed"
wait_for 'file_has "$game/settings.ini" "^menu_language = french"' "$SHORT" || fail "menu_language not french"
file_has "$game/settings.ini" "^language = french" || fail "language not french"

echo "step: a key capture that swaps"
click 104 609
wait_shown screen "options=1 keys=0" "the options open"
click 950 314
wait_shown screen "options=1 keys=1 .*capture=-1" "the keyboard page open"
click 622 163
wait_shown screen "keys=1 .*capture=0 " "DS: A being captured"
xdotool key --window "$wid" z 2>/dev/null
wait_shown screen "keys=1 .*capture=-1" "the capture's end"
wait_for 'file_has "$game/controls.ini" "^a *= *Z"' "$SHORT" || fail "A is not on Z: $(head -n 7 "$game/controls.ini" 2>/dev/null)"
file_has "$game/controls.ini" "^b *= *X" || fail "B did not take A's old key X"

echo "step: a second launcher raises the first and ends"
(cd "$game" && "$wine" vlmr-launcher.exe) >>"$work/launcher.log" 2>&1
[ $? -eq 0 ] || fail "the second launcher did not exit 0"
kill -0 "$launcher_pid" 2>/dev/null || fail "the first launcher ended"

echo "step: a ROM dropped on a second launcher goes to the first, as a drop on its window"
dropped="$work/dropped rom (1).nds"
cp "$work/sample/sample-rom/velmora.nds" "$dropped"
# Without the game's ROM copy the run takes the dropped one in and builds again.
rm -f "$work/sample/rom/vlm-rom.nds" "$game/data/vlmr.nds"
install_lines=$(grep -c '^install: ' "$trace")
(cd "$game" && "$wine" vlmr-launcher.exe "$(winpath "$dropped")") >>"$work/launcher.log" 2>&1
[ $? -eq 0 ] || fail "the second launcher with a ROM did not exit 0"
kill -0 "$launcher_pid" 2>/dev/null || fail "the first launcher ended"
wait_for '[ -f "$work/sample/rom/vlm-rom.nds" ]' "$LONG" ||
    fail "the ROM handed to the second launcher never reached the first"
cmp -s "$dropped" "$work/sample/rom/vlm-rom.nds" || fail "the first launcher's ROM copy isn't the dropped ROM"
wait_for '[ "$(grep -c "^install: " "$trace")" -gt "$install_lines" ] && shown install | grep -Eq "busy=0 \| can_play=1"' "$LONG" ||
    fail "the first launcher didn't build the handed-over ROM: $(shown install)"
[ "$(launchers_here | wc -l)" -eq 1 ] || fail "more than one launcher runs: $(launchers_here | tr '\n' ' ')"

echo "step: PLAY"
focus_launcher
key Escape screen "options=1 keys=0" "the keys page closed"
key Escape screen "options=0 keys=0" "the options closed"
wait_playable "$SHORT"
click 968 583
wait_for '[ -f "$game/game-ran.txt" ]' "$SHORT" || fail "the game did not start"
file_has "$game/game-ran.txt" "VLMR_LAUNCHER=1" || fail "the game was not told the launcher started it"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "the launcher stayed open after PLAY"

echo "step: a second launcher from another spelling of the folder raises the first"
# A drive letter for the project, as SUBST makes one: Wine's drives are links in the prefix.
ln -s "$work/sample" "$WINEPREFIX/dosdevices/q:"
start_launcher || fail "no window for the other spelling"
wait_shown install "busy=0" "the first run's end" "$LONG"
timeout 120 "$wine" 'Q:\game\vlmr-launcher.exe' >>"$work/launcher.log" 2>&1
[ $? -eq 0 ] || fail "the launcher started as Q:\\game didn't hand over to the one open there"
kill -0 "$launcher_pid" 2>/dev/null || fail "the first launcher ended"
[ "$(launchers_here | wc -l)" -eq 1 ] || fail "two launchers run on one folder: $(launchers_here | tr '\n' ' ')"
"$wine" taskkill /im vlmr-launcher.exe >/dev/null 2>&1
wait_for '[ -z "$(launchers_here)" ]' "$SHORT" || fail "the launchers stayed open"
rm -f "$WINEPREFIX/dosdevices/q:"

echo "step: the window's place, kept in launcher.ini from one start to the next"
# The window's top left on the X screen, "X Y".
place() { xwininfo -id "$wid" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'; }
# Closes the launcher as the system asks a program to (WM_CLOSE), once its run has ended.
close_launcher() {
    wait_shown install "busy=0" "$1: the run's end" "$LONG"
    "$wine" taskkill /im vlmr-launcher.exe >/dev/null 2>&1
    wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "$1: the launcher stayed open"
}
printf 'x = 100\r\ny = 60\r\n' >"$game/launcher.ini"
if start_launcher; then
    [ "$(place)" = "100 60" ] || fail "the window at $(place), not at launcher.ini's 100 60"
    # The player moves it (without a window manager, the X window itself), then closes it.
    xdotool windowmove "$wid" 40 30
    wait_for '[ "$(place)" = "40 30" ]' "$SHORT" || fail "the window didn't move: $(place)"
    close_launcher "moved"
    file_has "$game/launcher.ini" "^x = 40" && file_has "$game/launcher.ini" "^y = 30" ||
        fail "the place isn't kept: $(tr -d '\r' <"$game/launcher.ini" | tr '\n' ' ')"
else
    fail "no window for the place step"
fi
if start_launcher; then
    [ "$(place)" = "40 30" ] || fail "the window at $(place), not where it was left (40 30)"
    close_launcher "back"
else
    fail "no window for the place's second start"
fi
# A place on a display there no longer is: the window is centred on the one there is.
printf 'x = 5000\r\ny = 60\r\n' >"$game/launcher.ini"
if start_launcher; then
    w=$(shown window | sed 's/window: \([0-9]*\)x\([0-9]*\)/\1/')
    h=$(shown window | sed 's/window: \([0-9]*\)x\([0-9]*\)/\2/')
    echo "$(place)" | awk -v w="$w" -v h="$h" '{ dx = $1 - (1280 - w) / 2; dy = $2 - (800 - h) / 2
        exit !(dx * dx <= 1 && dy * dy <= 1) }' ||
        fail "a place off every display: the ${w}x$h window at $(place), not centred on 1280x800"
    close_launcher "off the display"
else
    fail "no window for the place off the display"
fi

echo "step: the restart after a build that replaced the launcher"
rm -f "$game/data/vlmr.nds"
export VLMR_SAMPLE_BUILD_NEW_LAUNCHER=1
start_launcher || fail "no window for the restart step"
first=$launcher_pid
wait_for '! kill -0 "$first" 2>/dev/null' "$LONG" || fail "the launcher did not restart itself"
wait_for 'xdotool search --name "^Velmora Ravere$" >/dev/null 2>&1' "$LONG" || fail "no window after the restart"
unset VLMR_SAMPLE_BUILD_NEW_LAUNCHER
# The restarted launcher goes before the next step, whose close would otherwise reach it too.
"$wine" taskkill /im vlmr-launcher.exe >/dev/null 2>&1
wait_for '[ -z "$(launchers_here)" ]' "$SHORT" || fail "the restarted launcher stayed open"

echo "step: closing the launcher while its file dialog is open"
sh "$repo/tools/make_sample.sh" --windows "$build/sample" "$work/closing" "$build/vlmr-launcher.exe" \
    >/dev/null 2>&1 || fail "no sample project for closing"
game="$work/closing/game"
start_launcher || fail "no window for the closing step"
wait_shown install "busy=0 .*choose_rom=1" "closing: CHOOSE THE ROM offered" "$LONG"
focus_launcher
click 968 583
wait_shown screen "picker=1" "closing: the file dialog asked for"
wait_for 'xdotool search --name "^Your Velmora ROM$" >/dev/null 2>&1' "$SHORT" || fail "closing: no file dialog"
# As the system asks a program to close (the task bar, signing out): WM_CLOSE to its windows.
"$wine" taskkill /im vlmr-launcher.exe >/dev/null 2>&1
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "closing: the launcher stayed open"
wait "$launcher_pid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "closing: the launcher ended with $status with its dialog open"

echo "step: two files dropped on the launcher: the usage in a message box"
# As Explorer starts a program files were dropped on: no standard streams, no console.
"$wine" "$build/test-child.exe" detached "$(winpath "$game/vlmr-launcher.exe")" \
    "$(winpath "$dropped")" "$(winpath "$dropped")" >>"$work/launcher.log" 2>&1 &
usage_pid=$!
box=""
wait_for 'box=$(xdotool search --onlyvisible --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$box" ]' "$SHORT" ||
    fail "two files: no message box"
if [ -n "$box" ]; then
    give_keyboard "$box" "two files: the message box" && xdotool key --window "$box" Return
fi
wait_for '! kill -0 "$usage_pid" 2>/dev/null' "$SHORT" || fail "two files: the launcher stayed after its message box"
wait "$usage_pid" && status=0 || status=$?
[ "$status" -eq 2 ] || fail "two files: the launcher ended with $status, not 2"

echo "step: a launcher alone, without its fonts and without a game, says so"
mkdir "$work/alone"
cp "$build/vlmr-launcher.exe" "$work/alone/"
(cd "$work/alone" && exec "$wine" vlmr-launcher.exe) >>"$work/launcher.log" 2>&1 &
alone_pid=$!
box=""
wait_for 'box=$(xdotool search --onlyvisible --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$box" ]' "$SHORT" ||
    fail "alone: no message box"
kill -0 "$alone_pid" 2>/dev/null || fail "alone: the launcher ended before the message box was closed"
if [ -n "$box" ]; then
    give_keyboard "$box" "alone: the message box" && xdotool key --window "$box" Return
fi
wait_for '! kill -0 "$alone_pid" 2>/dev/null' "$SHORT" || fail "alone: the launcher stayed after its message box"
wait "$alone_pid" && status=0 || status=$?
[ "$status" -ne 0 ] || fail "alone: the launcher ended with 0 though it could do nothing"

report
echo "window end to end under Wine: all steps passed"
