#!/bin/sh
# The launcher on an X11 desktop, under Xvfb: a desktop at 200 % (Xft.dpi: 192 in the X
# resources) gets the window at twice its size, as other programs draw there; and zenity's
# window, sent behind the launcher, comes forward when CHOOSE THE ROM is asked for again.
# Usage: e2e_x11_desktop.sh LAUNCHER_BINARY REPOSITORY DIALOG_STANDIN
set -u
launcher=$1
repo=$2
dialog_standin=$3
work=$(mktemp -d)
failures=0
xvfb_pid=""
launcher_pid=""

cleanup() {
    [ -n "$launcher_pid" ] && kill -KILL "$launcher_pid" 2>/dev/null
    [ -s "$work/dialog.pid" ] && kill "$(cat "$work/dialog.pid")" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$repo/tests/e2e_common.sh"

trace="$work/trace.txt"
export VLMR_LAUNCHER_TRACE="$trace"
shown() { grep "^$1: " "$trace" 2>/dev/null | tail -n 1; }

# -noreset: the resources stay when xrdb, the only client so far, goes.
start_xvfb 81 2560x1600 -noreset
# What a desktop set to 200 % writes into the X resources.
printf 'Xft.dpi:\t192\n' | xrdb -nocpp -merge || { echo "FAIL: xrdb"; exit 1; }

sh "$repo/tools/make_sample.sh" "$work/sample" "$launcher" >/dev/null 2>&1 ||
    { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
export VLMR_UPDATE_SOURCE="$work/no-source"
# zenity is the stand-in window, which writes down its number; no portal on this bus.
mkdir "$work/bin"
printf '#!/bin/sh\necho $$ >"%s"\nexec "%s" "%s"\n' "$work/dialog.pid" "$dialog_standin" \
    "$work/dialog.txt" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
export LSAN_OPTIONS="suppressions=$repo/tools/lsan.supp"
export ASAN_OPTIONS="verify_asan_link_order=0"
gl_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
[ -f "$gl_driver" ] || gl_driver=

(cd "$game" && LD_PRELOAD=$gl_driver exec ./vlmr-launcher) >"$work/launcher.log" 2>&1 &
launcher_pid=$!
wid=""
wait_for '[ -n "$(shown window)" ]' "$SHORT" &&
    wait_for 'wid=$(xdotool search --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$wid" ]' "$SHORT" ||
    { echo "FAIL: no window"; cat "$work/launcher.log"; exit 1; }

echo "step: the desktop's 200 % is the size setting's base"
# 1100 x 674 at 100 %, twice that many pixels: the automatic size's largest that fits
# 1280 x 800 at 100 %.
[ "$(shown window)" = "window: 2200x1348" ] || fail "the window at 200 % is $(shown window)"

echo "step: zenity's window comes forward"
wait_for 'shown install | grep -Eq "busy=0 .*choose_rom=1"' "$SHORT" || fail "CHOOSE THE ROM not offered"
# CHOOSE THE ROM at (968, 583) of the 1100 x 674 layout, twice as many pixels here.
xdotool mousemove --window "$wid" 1936 1166 click 1
wait_for '[ -s "$work/dialog.txt" ]' "$SHORT" || fail "no file window"
dialog=$(awk '{ print $2 }' "$work/dialog.txt")
launcher_id=$(printf '0x%x' "$wid")
top() { xwininfo -root -children | awk '/^ +0x/ { print $1; exit }'; }
# The player brings the launcher forward: the file window is behind it now.
xdotool windowraise "$wid"
wait_for '[ "$(top)" = "$launcher_id" ]' "$SHORT" || fail "the launcher not on top: $(top)"
xdotool mousemove --window "$wid" 1936 1166 click 1
wait_for '[ "$(top)" = "$dialog" ]' "$SHORT" ||
    fail "the file window $dialog not brought forward: $(top) is on top"
shown install | grep -q "The file window is open" &&
    fail "a file window brought forward is still told of: $(shown install)"

if [ "$failures" -ne 0 ]; then
    echo "--- launcher output"
    cat "$work/launcher.log"
    exit 1
fi
echo "X11 desktop end to end: all steps passed"
