#!/bin/sh
# The CPU the launcher's window takes while the pointer crosses it: the ready screen (a demo
# preset, no worker) under Xvfb, the pointer moved to a new place every 10 ms by xdotool,
# the launcher's own CPU over the stretch. Several runs give the median, minimum and maximum.
#   sh bench/cpu_mouse_moving.sh [LAUNCHER] [SECONDS] [RUNS]
set -eu
cd "$(dirname "$0")/.."
launcher=${1:-build/vlmr-launcher}
seconds=${2:-6}
runs=${3:-5}
work=$(mktemp -d)
Xvfb :87 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=
trap 'kill $pid "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY=:87
hz=$(getconf CLK_TCK)
sh tools/make_sample.sh "$work/sample" "$launcher" >/dev/null
results=
i=1
while [ "$i" -le "$runs" ]; do
    VLMR_LAUNCHER_DEMO=base env -C "$work/sample/game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    sleep 3
    before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    # across the background and over the buttons, back and forth
    steps=$((seconds * 100))
    s=0
    while [ "$s" -lt "$steps" ]; do
        x=$((100 + (s * 7) % 1000))
        y=$((100 + (s * 3) % 560))
        echo "mousemove $x $y sleep 0.01"
        s=$((s + 1))
    done | xdotool - >/dev/null 2>&1
    after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    results="$results $(((after - before) * 1000 / (hz * seconds)))"
    i=$((i + 1))
done
echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v runs="$runs" '
    { v[NR] = $1 }
    END { printf "launcher while the pointer moves: median %.1f %%, min %.1f %%, max %.1f %% of one core (%d runs)\n",
          v[int((NR + 1) / 2)] / 10, v[1] / 10, v[NR] / 10, runs }'
