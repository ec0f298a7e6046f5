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

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

wait_for() {
    i=0
    while [ "$i" -lt "$2" ]; do
        eval "$1" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

for n in 81 82 83 84 85 86 87 88 89; do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
wait_for "xdotool getmouselocation >/dev/null 2>&1" 100 || { echo "FAIL: Xvfb did not start"; exit 1; }

sh "$repo/tools/make_sample.sh" --windows "$build/sample" "$work/sample" "$build/vlmr-launcher.exe" \
    >/dev/null 2>&1 || { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
export VLMR_UPDATE_SOURCE="$(winpath "$work/no-source")"
export VLMR_SAMPLE_BUILD_PACE=0 VLMR_SAMPLE_PACK_PACE=0.01
unset VLMR_LAUNCHER_HEADLESS VLMR_LAUNCHER_DEMO VLMR_LAUNCHER_SHOT SDL_VIDEODRIVER

start_launcher() {
    (cd "$game" && exec "$wine" vlmr-launcher.exe) >>"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    wid=""
    wait_for 'wid=$(xdotool search --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$wid" ]' 300
}

click() { # base units; the window is 1100 x 674 at 100 %
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    sleep 0.4
}

file_has() { grep -q "$2" "$1" 2>/dev/null; }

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
dialog=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    click 968 583
    wait_for 'dialog=$(xdotool search --name "^Your Velmora ROM$" 2>/dev/null | head -n 1); [ -n "$dialog" ]' 20 && break
done
[ -n "$dialog" ] || fail "no file dialog"
# Without a window manager the dialog may not get the keyboard at once: a click in its file
# name box gives it, and the name is typed again while the dialog is still up.
for attempt in 1 2 3; do
    [ -n "$dialog" ] && xdotool search --name "^Your Velmora ROM$" >/dev/null 2>&1 || break
    xdotool windowactivate --sync "$dialog" 2>/dev/null
    xdotool mousemove --window "$dialog" 366 303 click 1
    sleep 0.5
    xdotool key --clearmodifiers ctrl+a 2>/dev/null
    xdotool type --delay 20 "$(winpath "$work/sample/sample-rom/velmora.nds")"
    xdotool key Return
    wait_for '! xdotool search --name "^Your Velmora ROM$" >/dev/null 2>&1' 50 && break
done
[ -z "${VLMR_E2E_SHOTS:-}" ] || { sleep 2; import -window root "$VLMR_E2E_SHOTS/after-dialog.png"; }
wait_for '[ -f "$game/data/vlmr.nds" ] && [ -f "$game/vlmr.exe" ]' 600 || fail "the ROM was not taken in and built"
[ -f "$work/sample/rom/vlm-rom.nds" ] || fail "no ROM copy in rom\\"
sleep 1

echo "step: the language menu, French"
click 779 31
click 779 104
wait_for 'file_has "$game/settings.ini" "^menu_language = french"' 50 || fail "menu_language not french"
file_has "$game/settings.ini" "^language = french" || fail "language not french"

echo "step: a key capture that swaps"
click 104 609
click 950 314
click 622 163
xdotool key --window "$wid" z 2>/dev/null
wait_for 'file_has "$game/controls.ini" "^a *= *Z"' 50 || fail "A is not on Z: $(head -n 7 "$game/controls.ini" 2>/dev/null)"
file_has "$game/controls.ini" "^b *= *X" || fail "B did not take A's old key X"

echo "step: a second launcher raises the first and ends"
(cd "$game" && "$wine" vlmr-launcher.exe) >>"$work/launcher.log" 2>&1
[ $? -eq 0 ] || fail "the second launcher did not exit 0"
kill -0 "$launcher_pid" 2>/dev/null || fail "the first launcher ended"

echo "step: PLAY"
xdotool key --window "$wid" Escape 2>/dev/null
xdotool key --window "$wid" Escape 2>/dev/null
sleep 0.4
click 968 583
wait_for '[ -f "$game/game-ran.txt" ]' 200 || fail "the game did not start"
file_has "$game/game-ran.txt" "VLMR_LAUNCHER=1" || fail "the game was not told the launcher started it"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 200 || fail "the launcher stayed open after PLAY"

echo "step: the restart after a build that replaced the launcher"
rm -f "$game/data/vlmr.nds"
export VLMR_SAMPLE_BUILD_NEW_LAUNCHER=1
start_launcher || fail "no window for the restart step"
first=$launcher_pid
wait_for '! kill -0 "$first" 2>/dev/null' 600 || fail "the launcher did not restart itself"
wait_for 'xdotool search --name "^Velmora Ravere$" >/dev/null 2>&1' 300 || fail "no window after the restart"
unset VLMR_SAMPLE_BUILD_NEW_LAUNCHER

if [ "$failures" -ne 0 ]; then
    echo "--- launcher output"
    cat "$work/launcher.log"
    exit 1
fi
echo "window end to end under Wine: all steps passed"
