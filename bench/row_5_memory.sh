#!/bin/sh
# Four rows: the window's resident memory, VmRSS and VmHWM from /proc/PID/status, in MiB.
# (a) After the first screen: the launcher on its ready screen (demo preset base) and
# bench-ref-scene, each read 2 s after its start. (b) After every panel: in one launcher
# process, the language menu, the options (both mode cards), the controller's and the
# keyboard's keys pages (scrolled through, a capture started and cancelled) and the keyboard's
# focus ring are opened in turn with clicks and keys as a player would, then it is read. The
# reference has no panels: (b) compares with its first-screen figure. BENCH_RUNS runs, the
# two in turn.
#   sh bench/row_5_memory.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}

bench_build_missing 5 vlmr-launcher bench-ref-scene
bench_window_setup :94


# A line of program `pid`'s status (VmRSS, VmHWM) in MiB.
mib() {
    awk -v key="$1:" '$1 == key { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"
}

# The launcher's window, once it is there.
launcher_window() {
    n=0
    while [ "$n" -lt 50 ]; do
        wid=$(xdotool search --name '^Velmora Ravere$' 2>/dev/null | head -n 1) || true
        [ -n "$wid" ] && return 0
        sleep 0.1
        n=$((n + 1))
    done
    echo "row 5: no launcher window" >&2
    return 1
}

# A left click at a point of the window (its 1100 x 674 base units), a moment to draw after.
click() {
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    sleep 0.3
}

key() {
    xdotool key --window "$wid" "$@"
    sleep 0.3
}

wheel() {
    xdotool mousemove --window "$wid" 700 250 click --repeat "$2" "$1"
    sleep 0.3
}

every_panel() {
    click 779 31 # the language menu
    click 600 470 # closed by a click on the picture
    click 104 609 # OPTIONS
    click 292 180 # the Classic card
    click 808 180 # the Ravere card
    click 425 314 # the controller's keys page
    wheel 5 10
    click 762 163 # a capture, cancelled
    key Escape
    wheel 4 10
    click 1052 95 # back to the options
    click 950 314 # the keyboard's keys page
    wheel 5 10
    click 622 163 # a capture, cancelled
    key Escape
    wheel 4 10
    click 1052 95 # back to the options
    click 1052 95 # back to the news
    key Tab Tab   # the focus ring
    key Escape
    sleep 1
}

sh tools/make_sample.sh "$work/sample" "$build/vlmr-launcher" >/dev/null
game=$work/sample/game
first_rss= first_hwm= panels_rss= panels_hwm= ref_rss= ref_hwm=
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 5: run $i of $runs" >&2
    VLMR_LAUNCHER_DEMO=base env -C "$game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    sleep 2
    first_rss="$first_rss $(mib VmRSS)" first_hwm="$first_hwm $(mib VmHWM)"
    launcher_window
    every_panel
    panels_rss="$panels_rss $(mib VmRSS)" panels_hwm="$panels_hwm $(mib VmHWM)"
    bench_stop
    env -C "$game" "$build/bench-ref-scene" >/dev/null 2>&1 &
    pid=$!
    sleep 2
    ref_rss="$ref_rss $(mib VmRSS)" ref_hwm="$ref_hwm $(mib VmHWM)"
    bench_stop
    i=$((i + 1))
done
reference="bench-ref-scene after 2 s"
bench_row "resident memory after the first screen (VmRSS, 2 s)" MiB "$first_rss" \
    "$reference" "$ref_rss" "<=" 1.1
bench_row "peak resident memory after the first screen (VmHWM, 2 s)" MiB "$first_hwm" \
    "$reference" "$ref_hwm" "<=" 1.1
bench_row "resident memory after every panel (VmRSS; the reference has no panels)" MiB \
    "$panels_rss" "$reference" "$ref_rss" "<=" 1.1
bench_row "peak resident memory after every panel (VmHWM; the reference has no panels)" MiB \
    "$panels_hwm" "$reference" "$ref_hwm" "<=" 1.1
