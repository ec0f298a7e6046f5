#!/bin/sh
# The launcher's window, driven as a player would: under Xvfb, with xdotool's clicks and keys,
# in a fresh sample project. Each step checks what the launcher wrote or started.
# Usage: e2e_window.sh LAUNCHER_BINARY REPOSITORY PORTAL_STANDIN X11_CLOSE NOTIFY_STANDIN
set -u
launcher=$1
repo=$2
portal_standin=$3
x11_close=$4
notify_standin=$5
work=$(mktemp -d)
failures=0
xvfb_pid=""
bus_pid=""
standin_pid=""

# Launchers running in this script's sample game folders (other tests may run launchers
# elsewhere).
launchers_here() {
    for p in $(pgrep -x vlmr-launcher); do
        case $(readlink "/proc/$p/cwd") in
        "$work/sample/game" | "$work/keys/game" | "$work/portal/game") echo "$p" ;;
        esac
    done
}

cleanup() {
    for p in $(launchers_here); do kill -KILL "$p"; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$repo/tests/e2e_common.sh"

# The launcher appends a line to its trace for each change of what the window shows
# (VLMR_LAUNCHER_TRACE): the tests wait on those instead of guessing the machine's speed.
trace="$work/trace.txt"
export VLMR_LAUNCHER_TRACE="$trace"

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

# The end of a run with PLAY offered.
wait_playable() {
    wait_shown install "busy=0 \| can_play=1" "the run's end with PLAY offered" "${1:-$LONG}"
}

# 1280 x 800: the launcher opens at 100 %.
start_xvfb 91 1280x800

sh "$repo/tools/make_sample.sh" "$work/sample" "$launcher" >/dev/null 2>&1 ||
    { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
export VLMR_UPDATE_SOURCE="$work/no-source"
export VLMR_SAMPLE_BUILD_PACE=0 VLMR_SAMPLE_PACK_PACE=0.01

# A stand-in file dialog that picks the sample ROM (any sample's: they are the same), or is
# cancelled while zenity-cancels exists; it writes down its arguments.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n[ -e "%s" ] && exit 1\necho "%s"\n' \
    "$work/zenity-args" "$work/zenity-cancels" "$work/sample/sample-rom/velmora.nds" \
    >"$work/bin/zenity"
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
    rm -f "$trace"
    (cd "$game" && LD_PRELOAD=$gl_driver exec ./vlmr-launcher) >>"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    wid=""
    # The window is there for the player once its first frame is presented: the trace's first
    # lines say so.
    wait_for '[ -n "$(shown window)" ]' "$SHORT" &&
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

# A key, then the state it must lead to: key KEY KIND PATTERN WHAT.
key() {
    xdotool key --window "$wid" "$1"
    wait_shown "$2" "$3" "$4 (after $1)"
}

file_has() { grep -q "$2" "$1" 2>/dev/null; }

echo "step: first start, CHOOSE THE ROM"
start_launcher || { echo "FAIL: no window"; cat "$work/launcher.log"; exit 1; }
# The button shows once the first run has ended.
wait_shown install "busy=0 .*choose_rom=1" "CHOOSE THE ROM offered"
click 968 583
wait_for '[ -f "$work/sample/rom/vlm-rom.nds" ]' "$SHORT" || fail "no ROM copy in rom/"
wait_playable || fail "the ROM was not taken in and built"
[ -f "$game/data/vlmr.nds" ] && [ -f "$game/vlmr" ] || fail "no game after the build"
# The dialog belongs to the window: zenity is modal to it, named by its X id.
grep -qx -- "--modal" "$work/zenity-args" && grep -qx -- "--attach=$wid" "$work/zenity-args" ||
    fail "zenity not attached to the window $wid: $(cat "$work/zenity-args")"

echo "step: the language menu, French"
click 779 31
wait_shown screen "lang_menu=1" "the language menu open"
click 779 104
wait_shown screen "lang_menu=0 .*lang=2" "French chosen and the menu closed"
wait_for 'file_has "$game/settings.ini" "^menu_language = french"' "$SHORT" || fail "menu_language not french"
file_has "$game/settings.ini" "^language = french" || fail "language not french"

echo "step: options, the Classic card"
click 104 609
wait_shown screen "options=1 keys=0" "the options open"
click 292 180
wait_for 'file_has "$game/settings.ini" "^mode = classic"' "$SHORT" || fail "mode not classic"

echo "step: the volume drag"
# Nothing shows a drag under way: the pauses only let the moves arrive one by one, and X hands
# the launcher the press, the moves and the release in that order whatever the pauses.
xdotool mousemove --window "$wid" $(to_px 925 268) mousedown 1
sleep 0.2
xdotool mousemove --window "$wid" $(to_px 900 268)
sleep 0.2
xdotool mousemove --window "$wid" $(to_px 882 268)
sleep 0.2
file_has "$game/settings.ini" "^volume" && fail "the volume was written before the release"
xdotool mouseup 1
wait_for 'file_has "$game/settings.ini" "^volume = 25"' "$SHORT" || fail "volume not 25: $(grep volume "$game/settings.ini")"

echo "step: a key capture that swaps"
click 950 314
wait_shown screen "options=1 keys=1 .*capture=-1" "the keyboard page open"
click 622 163
wait_shown screen "keys=1 .*capture=0 " "DS: A being captured"
xdotool key --window "$wid" z
wait_shown screen "keys=1 .*capture=-1" "the capture's end"
wait_for 'grep -qi "^a *= *Z" "$game/controls.ini" 2>/dev/null' "$SHORT" ||
    fail "A is not on Z: $(head -n 3 "$game/controls.ini" 2>/dev/null)"
grep -qi '^b *= *X' "$game/controls.ini" 2>/dev/null || fail "B did not take A's old key X"

echo "step: a second launcher hands over and ends"
(cd "$game" && LD_PRELOAD=$gl_driver ./vlmr-launcher) >>"$work/launcher.log" 2>&1
[ $? -eq 0 ] || fail "the second launcher did not exit 0"
kill -0 "$launcher_pid" 2>/dev/null || fail "the first launcher ended"

echo "step: PLAY"
key Escape screen "options=1 keys=0" "the keys page closed"
key Escape screen "options=0 keys=0" "the options closed"
wait_playable "$SHORT"
click 968 583
wait_for '[ -f "$game/game-ran.txt" ]' "$SHORT" || fail "the game did not start"
file_has "$game/game-ran.txt" "VLMR_LAUNCHER=1" || fail "the game was not told the launcher started it"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "the launcher stayed open after PLAY"
wait "$launcher_pid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with $status after PLAY (see its log for leaks)"

echo "step: the restart after a build that replaced the launcher"
rm -f "$game/data/vlmr.nds"
export VLMR_SAMPLE_BUILD_NEW_LAUNCHER=1
start_launcher || fail "no window for the restart step"
first=$launcher_pid
wait_for '! kill -0 "$first" 2>/dev/null' "$LONG" || fail "the launcher did not restart itself"
wait_for '[ -n "$(launchers_here)" ]' "$SHORT" || fail "no new launcher after the restart"
unset VLMR_SAMPLE_BUILD_NEW_LAUNCHER

echo "step: a whole first start with the keyboard alone"
for p in $(launchers_here); do kill -TERM "$p"; done
wait_for '[ -z "$(launchers_here)" ]' "$SHORT" || fail "the launchers before did not end"
sh "$repo/tools/make_sample.sh" "$work/keys" "$launcher" >/dev/null 2>&1 || fail "no second sample"
game="$work/keys/game"
start_launcher || fail "no window for the keyboard run"
# The first run (offline, nothing built) ends with CHOOSE THE ROM.
wait_shown install "busy=0 .*choose_rom=1" "keyboard: CHOOSE THE ROM offered"
# The first key shows the focus on CHOOSE THE ROM; Return opens the file dialog.
key Down focus "^focus: 23$" "keyboard: the focus on CHOOSE THE ROM"
xdotool key --window "$wid" Return
wait_playable || fail "keyboard: the ROM was not taken in and built"
[ -f "$game/data/vlmr.nds" ] && [ -f "$game/vlmr" ] || fail "keyboard: no game after the build"
# PLAY has the focus now; left of it is OPTIONS. The options open on the mode in use (Ravere),
# and left of it is Classic.
key Down focus "^focus: 13$" "keyboard: the focus on PLAY"
key Left focus "^focus: 12$" "keyboard: the focus on OPTIONS"
key Return focus "^focus: 16$" "keyboard: the options open on Ravere"
key Left focus "^focus: 15$" "keyboard: the focus on Classic"
xdotool key --window "$wid" Return
wait_for 'file_has "$game/settings.ini" "^mode = classic"' "$SHORT" || fail "keyboard: mode not classic"
# Tab in reading order: Ravere, the display, the volume, the controller's and the keyboard's
# "configure"; the keyboard page opens on DS: A's first key, which takes Z.
key Tab focus "^focus: 16$" "keyboard: Tab to Ravere"
key Tab focus "^focus: 17$" "keyboard: Tab to the display"
key Tab focus "^focus: 18$" "keyboard: Tab to the volume"
key Tab focus "^focus: 19$" "keyboard: Tab to the controller's configure"
key Tab focus "^focus: 20$" "keyboard: Tab to the keyboard's configure"
key Return focus "^focus: 1000$" "keyboard: the keys page on DS: A"
key Return screen "keys=1 .*capture=0 " "keyboard: DS: A being captured"
key z screen "keys=1 .*capture=-1" "keyboard: the capture's end"
wait_for 'grep -qi "^a *= *Z" "$game/controls.ini" 2>/dev/null' "$SHORT" ||
    fail "keyboard: A is not on Z: $(head -n 3 "$game/controls.ini" 2>/dev/null)"
# Back one level at a time (the keys page, then the options), then right of OPTIONS is PLAY.
key Escape screen "options=1 keys=0" "keyboard: the keys page closed"
key Escape screen "options=0 keys=0" "keyboard: the options closed"
key Right focus "^focus: 13$" "keyboard: the focus on PLAY"
xdotool key --window "$wid" Return
wait_for '[ -f "$game/game-ran.txt" ]' "$SHORT" || fail "keyboard: the game did not start"

echo "step: the desktop portal's dialog"
# A private session bus, where the stand-in portal comes and goes as each step needs.
bus="$work/bus"
dbus-daemon --session --nofork --address="unix:path=$bus" >/dev/null 2>&1 &
bus_pid=$!
wait_for '[ -S "$bus" ]' "$SHORT" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
record="$work/portal-record.txt"
start_portal() {
    rm -f "$record"
    "$portal_standin" "$record" "$1" &
    standin_pid=$!
    wait_for 'file_has "$record" "^ready"' "$SHORT" || fail "no stand-in portal ($1)"
}
sh "$repo/tools/make_sample.sh" "$work/portal" "$launcher" >/dev/null 2>&1 || fail "no portal sample"
game="$work/portal/game"
start_launcher || fail "no window for the portal steps"
wait_shown install "busy=0 .*choose_rom=1" "portal: CHOOSE THE ROM offered"
# Closed with Escape or its close box (response 2): nothing changes, no red line.
start_portal close
click 968 583
wait_for 'file_has "$record" "^answered"' "$SHORT" || fail "portal: the dialog was not asked for"
wait_for 'grep -q "^screen: .*picker=1" "$trace"' "$SHORT" || fail "portal: no dialog shown open"
wait_shown screen "picker=0" "portal: the closed dialog taken as closed"
shown install | grep -q "mark=2" && fail "portal: a closed dialog shown as a failure: $(shown install)"
file_has "$record" "^parent x11:$(printf %x "$wid")\$" ||
    fail "portal: not the window's id ($(printf %x "$wid")): $(grep parent "$record")"
wait "$standin_pid"
# A portal that takes the request and never answers: CHOOSE THE ROM says the dialog is open;
# when the portal leaves the bus, zenity is asked (here it is cancelled) and clicks work again.
start_portal silent
touch "$work/zenity-cancels"
rm -f "$work/zenity-args"
click 968 583
wait_for 'file_has "$record" "^silent"' "$SHORT" || fail "portal: the silent portal was not asked"
wait_shown screen "picker=1" "portal: the dialog open"
click 968 583
wait_shown install "^install: The file window is open " "portal: the open dialog told of"
kill "$standin_pid"
wait "$standin_pid"
wait_for '[ -f "$work/zenity-args" ]' "$SHORT" || fail "portal: zenity not asked after the portal left"
wait_shown screen "picker=0" "portal: the wait ended"
shown install | grep -q "The file window is open" && fail "portal: the note outlived the dialog"
click 779 31
wait_shown screen "lang_menu=1" "portal: clicks work again"
key Escape screen "lang_menu=0" "portal: the language menu closed"
# The player need not wait for the portal to go: CHOOSE THE ROM asked for again, once the
# dialog has been open a while, gives the silent portal up and asks zenity.
start_portal silent
rm -f "$work/zenity-args"
click 968 583
wait_for 'file_has "$record" "^silent"' "$SHORT" || fail "portal: the silent portal was not asked"
wait_for 'click 968 583; [ -f "$work/zenity-args" ]' "$SHORT" ||
    fail "portal: a silent portal not given up for zenity"
wait_shown screen "picker=0" "portal: the given-up wait ended"
kill "$standin_pid"
wait "$standin_pid"
rm -f "$work/zenity-cancels"
# A portal whose dialog can't start answers 2 at once: no dialog showed, so zenity is asked,
# and the ROM it gives is taken in.
rm -f "$work/zenity-args"
start_portal broken
click 968 583
wait_for 'file_has "$record" "^answered"' "$SHORT" || fail "portal: the broken portal was not asked"
wait_for '[ -f "$work/zenity-args" ]' "$SHORT" || fail "portal: zenity not asked after a portal that answered at once"
wait_for '[ -f "$game/data/vlmr.nds" ]' "$LONG" || fail "portal: zenity's ROM not taken in"
wait "$standin_pid"

echo "step: closing the window during a build asks once"
kill -TERM "$launcher_pid"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "close: the launcher before did not end"
rm -f "$game/data/vlmr.nds"
# A build slow enough to be closed in: each of its steps takes a second.
export VLMR_SAMPLE_BUILD_PACE=1
start_launcher || fail "close: no window"
export VLMR_SAMPLE_BUILD_PACE=0
wait_shown install "(Building|build tools|ROM).* busy=1" "close: the build under way"
"$x11_close" "$wid" || fail "close: the close box could not be pressed"
wait_for 'grep -q "^close: asked=1" "$trace"' "$SHORT" || fail "close: not asked during the build"
kill -0 "$launcher_pid" 2>/dev/null || fail "close: the launcher ended without asking"
"$x11_close" "$wid"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "close: the second close did not end it"

echo "step: a long build's end told to a player who went elsewhere"
# The desktop's notification service, standing in on the session bus the launcher uses.
notified="$work/notify-record.txt"
"$notify_standin" "$notified" &
standin_pid=$!
wait_for 'file_has "$notified" "^ready"' "$SHORT" || fail "notify: no stand-in service"
rm -f "$game/data/vlmr.nds"
# Nine steps of four seconds: past the half minute a run takes to be worth the word.
export VLMR_SAMPLE_BUILD_PACE=4
start_launcher || fail "notify: no window"
export VLMR_SAMPLE_BUILD_PACE=0
wait_shown install "busy=1" "notify: the build under way"
# The player works in another window: the keyboard leaves the launcher, the pointer its area.
xdotool windowfocus "$wid" 2>/dev/null
xdotool mousemove 0 0
xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')" 2>/dev/null
[ "$(xdotool getwindowfocus 2>/dev/null)" != "$wid" ] || fail "notify: the launcher kept the keyboard"
wait_playable
ended=$(shown install | sed 's/^install: \(.*\) | mark=.*/\1/')
wait_for 'file_has "$notified" "^notify Velmora Ravere|"' "$SHORT" ||
    fail "notify: no word of the build's end: $(cat "$notified")"
grep -qF "notify Velmora Ravere|0|velmora-ravere|Velmora Ravere|$ended|0|0|-1" "$notified" ||
    fail "notify: the word isn't the install line \"$ended\": $(grep '^notify' "$notified")"
file_has "$notified" "^progress application://velmora-ravere.desktop 0.[0-9]* 1$" ||
    fail "notify: no progress on the task bar's entry"
[ "$(grep '^progress' "$notified" | tail -n 1)" = "progress application://velmora-ravere.desktop 0 0" ] ||
    fail "notify: the progress stayed: $(grep '^progress' "$notified" | tail -n 1)"
[ "$(grep -c '^notify' "$notified")" -eq 1 ] || fail "notify: more than one word: $(grep '^notify' "$notified")"
kill "$standin_pid"
wait "$standin_pid"
standin_pid=""
kill -TERM "$launcher_pid"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "notify: the launcher before did not end"
start_launcher || fail "no window for the SIGTERM step"

echo "step: SIGTERM, and the display going away"
kill -TERM "$launcher_pid"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "SIGTERM did not end the launcher"
# A display of the launcher's own, killed under it.
for m in $(seq $((n + 1)) $((n + 9))); do
    [ -e "/tmp/.X11-unix/X$m" ] || [ -e "/tmp/.X$m-lock" ] || break
done
Xvfb ":$m" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
lost_xvfb=$!
outer_display=$DISPLAY
export DISPLAY=":$m"
wait_for "xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null 2>&1" "$SHORT" ||
    fail "no second Xvfb"
start_launcher || fail "no window on the display that goes away"
kill "$lost_xvfb"
wait_for '! kill -0 "$launcher_pid" 2>/dev/null' "$SHORT" || fail "the launcher outlived its display"
export DISPLAY="$outer_display"

if [ "$failures" -ne 0 ]; then
    echo "--- launcher output"
    cat "$work/launcher.log"
    echo "--- the last launcher's trace"
    tail -n 40 "$trace" 2>/dev/null
    exit 1
fi
echo "window end to end: all steps passed"
