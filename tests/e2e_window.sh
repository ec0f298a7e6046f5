#!/bin/sh
# The launcher's window, driven as a player would: under Xvfb, with xdotool's clicks and keys,
# in a fresh sample project. Each step checks what the launcher wrote or started.
# Usage: e2e_window.sh LAUNCHER_BINARY REPOSITORY
set -u
launcher=$1
repo=$2
work=$(mktemp -d)
failures=0
xvfb_pid=""

# Launchers running in this script's sample game folders (other tests may run launchers
# elsewhere).
launchers_here() {
    for p in $(pgrep -x vlmr-launcher); do
        case $(readlink "/proc/$p/cwd") in
        "$work/sample/game" | "$work/keys/game") echo "$p" ;;
        esac
    done
}

cleanup() {
    for p in $(launchers_here); do kill -KILL "$p"; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Waits (at most $2 tenths of a second) until the shell test $1 holds.
wait_for() {
    i=0
    while [ "$i" -lt "$2" ]; do
        eval "$1" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# A free display number, and Xvfb on it (1280 x 800: the launcher opens at 100 %).
for n in 91 92 93 94 95 96 97 98 99; do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
wait_for "xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null 2>&1" 100 ||
    { echo "FAIL: Xvfb did not start"; exit 1; }

sh "$repo/tools/make_sample.sh" "$work/sample" "$launcher" >/dev/null 2>&1 ||
    { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
export VLMR_UPDATE_SOURCE="$work/no-source"
export VLMR_SAMPLE_BUILD_PACE=0 VLMR_SAMPLE_PACK_PACE=0.01

# A stand-in file dialog that picks the sample ROM (any sample's: they are the same).
mkdir "$work/bin"
printf '#!/bin/sh\necho "%s"\n' "$work/sample/sample-rom/velmora.nds" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
# No desktop portal here: the stand-in zenity is the file window.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
# A sanitized launcher's exit status says something only without the leaks of libraries it
# doesn't own: libdbus's are suppressed, and the GL driver, which SDL unloads at exit (its
# allocations would then count as lost), is kept loaded.
export LSAN_OPTIONS="suppressions=$repo/tools/lsan.supp"
gl_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
[ -f "$gl_driver" ] || gl_driver=
export ASAN_OPTIONS="verify_asan_link_order=0"

start_launcher() {
    (cd "$game" && LD_PRELOAD=$gl_driver exec ./vlmr-launcher) >>"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    wid=""
    wait_for 'wid=$(xdotool search --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$wid" ]' 200
}

click() { # base units; the window is 1100 x 674 at 100 %
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    sleep 0.3
}

file_has() { grep -q "$2" "$1" 2>/dev/null; }

echo "step: first start, CHOOSE THE ROM"
start_launcher || { echo "FAIL: no window"; exit 1; }
# The button shows once the first run has ended; until then the click finds nothing.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    click 968 583
    wait_for '[ -f "$work/sample/rom/vlm-rom.nds" ]' 10 && break
done
wait_for '[ -f "$game/data/vlmr.nds" ] && [ -f "$game/vlmr" ]' 300 || fail "the ROM was not taken in and built"
[ -f "$work/sample/rom/vlm-rom.nds" ] || fail "no ROM copy in rom/"
sleep 1

echo "step: the language menu, French"
click 779 31
click 779 104
wait_for 'file_has "$game/settings.ini" "^menu_language = french"' 30 || fail "menu_language not french"
file_has "$game/settings.ini" "^language = french" || fail "language not french"

echo "step: options, the Classic card"
click 104 609
click 292 180
wait_for 'file_has "$game/settings.ini" "^mode = classic"' 30 || fail "mode not classic"

echo "step: the volume drag"
xdotool mousemove --window "$wid" 925 268 mousedown 1
sleep 0.2
xdotool mousemove --window "$wid" 900 268
sleep 0.2
xdotool mousemove --window "$wid" 882 268
sleep 0.2
file_has "$game/settings.ini" "^volume" && fail "the volume was written before the release"
xdotool mouseup 1
wait_for 'file_has "$game/settings.ini" "^volume = 25"' 30 || fail "volume not 25: $(grep volume "$game/settings.ini")"

echo "step: a key capture that swaps"
click 950 314
click 622 163
xdotool key --window "$wid" z
wait_for 'file_has "$game/../controls.ini" "" || file_has "$game/controls.ini" ""' 30
ini="$game/controls.ini"
[ -f "$ini" ] || ini="$work/sample/controls.ini"
grep -qi '^a *= *Z' "$ini" 2>/dev/null || fail "A is not on Z: $(head -n 3 "$ini" 2>/dev/null)"
grep -qi '^b *= *X' "$ini" 2>/dev/null || fail "B did not take A's old key X"

echo "step: a second launcher hands over and ends"
(cd "$game" && LD_PRELOAD=$gl_driver ./vlmr-launcher) >>"$work/launcher.log" 2>&1
[ $? -eq 0 ] || fail "the second launcher did not exit 0"
kill -0 "$launcher_pid" 2>/dev/null || fail "the first launcher ended"

echo "step: PLAY"
xdotool key --window "$wid" Escape
xdotool key --window "$wid" Escape
sleep 0.3
click 968 583
wait_for '[ -f "$game/game-ran.txt" ]' 100 || fail "the game did not start"
file_has "$game/game-ran.txt" "VLMR_LAUNCHER=1" || fail "the game was not told the launcher started it"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' 100 || fail "the launcher stayed open after PLAY"
wait "$launcher_pid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with $status after PLAY (see its log for leaks)"

echo "step: the restart after a build that replaced the launcher"
rm -f "$game/data/vlmr.nds"
export VLMR_SAMPLE_BUILD_NEW_LAUNCHER=1
start_launcher || fail "no window for the restart step"
first=$launcher_pid
wait_for '! kill -0 "$first" 2>/dev/null' 300 || fail "the launcher did not restart itself"
wait_for '[ -n "$(launchers_here)" ]' 100 ||
    fail "no new launcher after the restart"
unset VLMR_SAMPLE_BUILD_NEW_LAUNCHER

echo "step: a whole first start with the keyboard alone"
for p in $(launchers_here); do kill -TERM "$p"; done
wait_for '[ -z "$(launchers_here)" ]' 100 || fail "the launchers before did not end"
sh "$repo/tools/make_sample.sh" "$work/keys" "$launcher" >/dev/null 2>&1 || fail "no second sample"
game="$work/keys/game"
keys() {
    for k; do
        xdotool key --window "$wid" "$k"
        sleep 0.25
    done
}
start_launcher || fail "no window for the keyboard run"
sleep 3 # the first run (offline, nothing built) ends at once
# The first key shows the focus on CHOOSE THE ROM; Return opens the file dialog.
keys Down Return
wait_for '[ -f "$game/data/vlmr.nds" ] && [ -f "$game/vlmr" ]' 300 ||
    fail "keyboard: the ROM was not taken in and built"
sleep 1
# PLAY has the focus now; left of it is OPTIONS. The options open on the mode in use (Ravere),
# and left of it is Classic.
keys Down Left Return Left Return
wait_for 'file_has "$game/settings.ini" "^mode = classic"' 30 || fail "keyboard: mode not classic"
# Tab in reading order: Ravere, the display, the volume, the controller's and the keyboard's
# "configure"; the keyboard page opens on DS: A's first key, which takes Z.
keys Tab Tab Tab Tab Tab Return Return z
wait_for 'grep -qi "^a *= *Z" "$game/controls.ini" 2>/dev/null' 30 ||
    fail "keyboard: A is not on Z: $(head -n 3 "$game/controls.ini" 2>/dev/null)"
# Back one level at a time (the keys page, then the options), then right of OPTIONS is PLAY.
keys Escape Escape Right Return
wait_for '[ -f "$game/game-ran.txt" ]' 100 || fail "keyboard: the game did not start"

if [ "$failures" -ne 0 ]; then
    echo "--- launcher output"
    cat "$work/launcher.log"
    exit 1
fi
echo "window end to end: all steps passed"
