#!/bin/sh
# The launcher on Wayland (weston's desktop, drawn into an Xvfb window): at the size 125 %
# the window lies whole inside a 1920 x 1080 output at the scales 1 and 2 (3840 x 2160
# pixels) wherever the compositor places it. Weston places each new window at a spot that
# keeps the size it first shows inside, so the launcher is started a few times.
# Usage: e2e_wayland.sh LAUNCHER_BINARY REPOSITORY
set -u
launcher=$1
repo=$2
work=$(mktemp -d)
failures=0
xvfb_pid=""
weston_pid=""
launcher_pid=""

cleanup() {
    [ -n "$launcher_pid" ] && kill -KILL "$launcher_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$repo/tests/e2e_common.sh"

start_xvfb 61 3840x2200 -noreset
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

sh "$repo/tools/make_sample.sh" "$work/sample" "$launcher" >/dev/null 2>&1 ||
    { echo "FAIL: no sample project"; exit 1; }
game="$work/sample/game"
printf 'size = 125\n' >"$game/launcher.ini"
export VLMR_UPDATE_SOURCE="$work/no-source" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
export LSAN_OPTIONS="suppressions=$repo/tools/lsan.supp" ASAN_OPTIONS="verify_asan_link_order=0"
trace="$work/trace.txt"

# The share of a strip of weston's output (an ImageMagick crop) that is the launcher's night
# blue: weston's own background and panel are grey.
launcher_share() {
    import -window root "$work/shot.png" 2>/dev/null &&
        convert "$work/shot.png" -crop "$1" +repage -fx 'b-r>0.08' -format '%[fx:mean]' info:
}

# Whether the launcher's share of the output's middle column is above $1.
grown_past() {
    share=$(launcher_share "1x$((h - 40))+$((w / 2))+40")
    awk -v a="$share" -v b="$1" 'BEGIN { exit !(a != "" && a + 0 > b + 0) }'
}

# Whether no launcher pixel is in the output's right column or bottom row.
edges_clear() {
    [ "$(launcher_share "1x$((h - 40))+$((w - 1))+40")" = 0 ] &&
        [ "$(launcher_share "${w}x1+0+$((h - 1))")" = 0 ]
}

# The size row, chosen with the keyboard, grows the window from 100 % to 125 %: the window is
# placed anew, still whole (on the output at the scale 1, $w x $h). Weston's spots follow
# from the C library's random numbers, the same on every run.
grow_step() {
    echo "step: the size row grows the window"
    printf 'size = 100\n' >"$game/launcher.ini"
    rm -f "$trace"
    (cd "$game" && SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY="wayland-vlmr-1" \
        VLMR_LAUNCHER_TRACE="$trace" exec ./vlmr-launcher) >>"$work/launcher.log" 2>&1 &
    launcher_pid=$!
    wait_for 'grep -q "^window: 1100x674" "$trace" 2>/dev/null' "$SHORT" ||
        { fail "not at 100 %: $(grep "^window: " "$trace" | tail -n 1)"; return; }
    wait_for 'grep -q "busy=0 .*choose_rom=1" "$trace"' "$SHORT" || fail "CHOOSE THE ROM not offered"
    # Keys reach weston's X window under the pointer, and weston hands them to the launcher.
    xdotool mousemove 5 5
    for k in Down:23 Left:12 Return:16 Tab:17 Tab:18 Tab:19 Tab:20 Tab:24; do
        xdotool key "${k%%:*}"
        wait_for 'grep "^focus: " "$trace" | tail -n 1 | grep -qx "focus: ${k##*:}"' "$SHORT" ||
            { fail "the focus not on ${k##*:} after ${k%%:*}: $(grep "^focus: " "$trace" | tail -n 1)"; break; }
    done
    before=$(launcher_share "1x$((h - 40))+$((w / 2))+40")
    xdotool key Return
    wait_for 'grep -q "^window: 1375x842" "$trace"' "$SHORT" ||
        fail "the size row did not grow the window: $(grep "^window: " "$trace" | tail -n 1)"
    # the compositor shows the grown window (taller in the middle column), then places it
    wait_for 'grown_past "$before"' "$SHORT" || fail "the grown window is never drawn"
    wait_for edges_clear "$SHORT"
    right=$(launcher_share "1x$((h - 40))+$((w - 1))+40")
    bottom=$(launcher_share "${w}x1+0+$((h - 1))")
    middle=$(launcher_share "1x$((h - 40))+$((w / 2))+40")
    [ "$middle" != 0 ] || fail "the grown window is not shown"
    [ "$right" = 0 ] && [ "$bottom" = 0 ] ||
        fail "the grown window crosses the output's edge (its share of the right column $right, of the bottom row $bottom)"
    kill "$launcher_pid"
    wait "$launcher_pid" 2>/dev/null
    launcher_pid=""
    printf 'size = 125\n' >"$game/launcher.ini"
}

# weston's --width and --height count the output in points: its X window is that many
# times the scale in pixels.
for scale in 1 2; do
    weston --backend=x11-backend.so --width=1920 --height=1080 --scale="$scale" \
        --socket="wayland-vlmr-$scale" --idle-time=0 >"$work/weston-$scale.log" 2>&1 &
    weston_pid=$!
    wait_for '[ -S "$work/run/wayland-vlmr-$scale" ]' "$SHORT" ||
        { fail "weston did not start at the scale $scale"; break; }
    w=$((1920 * scale)) h=$((1080 * scale))
    # First on a fresh weston: its first spot for a window of 100 % would not hold 125 %.
    [ "$scale" = 1 ] && grow_step
    for run in 1 2 3; do
        echo "step: start $run at 125 % on the output at the scale $scale"
        rm -f "$trace"
        (cd "$game" && SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY="wayland-vlmr-$scale" \
            VLMR_LAUNCHER_TRACE="$trace" exec ./vlmr-launcher) >>"$work/launcher.log" 2>&1 &
        launcher_pid=$!
        wait_for 'grep -q "^window: " "$trace" 2>/dev/null' "$SHORT" || { fail "no window"; break; }
        grep "^window: " "$trace" | tail -n 1 |
            grep -qx "window: $((1375 * scale))x$((842 * scale))" ||
            fail "not at 125 %: $(grep "^window: " "$trace" | tail -n 1)"
        # Shown once a column through the output's middle crosses it.
        wait_for '[ "$(launcher_share "1x$((h - 40 * scale))+$((w / 2))+$((40 * scale))")" != 0 ]' \
            "$SHORT" || fail "the window never showed"
        right=$(launcher_share "1x$((h - 40 * scale))+$((w - 1))+$((40 * scale))")
        bottom=$(launcher_share "${w}x1+0+$((h - 1))")
        [ "$right" = 0 ] && [ "$bottom" = 0 ] ||
            fail "the window crosses the output's edge (its share of the right column $right, of the bottom row $bottom)"
        kill "$launcher_pid"
        wait "$launcher_pid" 2>/dev/null
        launcher_pid=""
    done
    kill "$weston_pid"
    wait "$weston_pid" 2>/dev/null
    weston_pid=""
done

if [ "$failures" -ne 0 ]; then
    cp "$work/shot.png" "${TMPDIR:-/tmp}/e2e-wayland-last.png" 2>/dev/null &&
        echo "the last picture: ${TMPDIR:-/tmp}/e2e-wayland-last.png"
    echo "--- launcher output"
    cat "$work/launcher.log"
    exit 1
fi
echo "Wayland end to end: all steps passed"
