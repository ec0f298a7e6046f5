#!/bin/sh
# The CPU the launcher's window takes while the pointer crosses it: the ready screen (a demo
# preset, no worker) under Xvfb, the pointer moved to a new place every 10 ms by xdotool,
# the launcher's own CPU over the stretch. Several runs give the median, minimum and maximum.
#   sh bench/cpu_mouse_moving.sh [LAUNCHER] [SECONDS] [RUNS]
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
launcher=${1:-build/vlmr-launcher}
seconds=${2:-6}
runs=${3:-5}
work=$(mktemp -d)
display=:87
bench_start_x
export DISPLAY=$display
sh tools/make_sample.sh "$work/sample" "$launcher" >/dev/null
results=
i=1
while [ "$i" -le "$runs" ]; do
    VLMR_LAUNCHER_DEMO=base env -C "$work/sample/game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    sleep 3
    before=$(bench_ticks)
    # across the background and over the buttons, back and forth
    steps=$((seconds * 100))
    s=0
    while [ "$s" -lt "$steps" ]; do
        echo "mousemove $((100 + (s * 7) % 1000)) $((100 + (s * 3) % 560)) sleep 0.01"
        s=$((s + 1))
    done | xdotool - >/dev/null 2>&1
    bench_note_run "$before" "$seconds"
    i=$((i + 1))
done
bench_summary "launcher while the pointer moves"
