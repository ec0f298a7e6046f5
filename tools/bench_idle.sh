#!/bin/sh
# Measures what the launcher's window costs while nothing happens: the CPU time of a launcher
# showing the ready screen (a demo preset, so no worker runs) under Xvfb, over a few seconds.
# Usage: bench_idle.sh [LAUNCHER_BINARY] [SECONDS]
set -eu
cd "$(dirname "$0")/.."
launcher=${1:-build/vlmr-launcher}
seconds=${2:-10}
work=$(mktemp -d)
Xvfb :89 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$pid" "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
sh tools/make_sample.sh "$work/sample" "$launcher" >/dev/null
cd "$work/sample/game"
DISPLAY=:89 VLMR_LAUNCHER_DEMO=base ./vlmr-launcher >/dev/null 2>&1 &
pid=$!
sleep 3 # start-up: fonts, background picture, first frames
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "idle window: $((after - before)) CPU ticks in $seconds s ($(((after - before) * 100 / (hz * seconds))) % of one core)"
