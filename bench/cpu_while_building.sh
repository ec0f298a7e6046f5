#!/bin/sh
# The CPU the launcher's window takes while a build runs: the sample project's build, slowed
# down, under Xvfb, measured from /proc over a stretch in the middle of the build. Prints the
# launcher's share of one core; several runs give the median, minimum and maximum.
#   sh bench/cpu_while_building.sh [LAUNCHER] [SECONDS] [RUNS]
set -eu
cd "$(dirname "$0")/.."
launcher=${1:-build/vlmr-launcher}
seconds=${2:-8}
runs=${3:-5}
work=$(mktemp -d)
Xvfb :88 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=
trap 'kill $pid "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
hz=$(getconf CLK_TCK)
results=
i=1
while [ "$i" -le "$runs" ]; do
    rm -rf "$work/sample"
    sh tools/make_sample.sh "$work/sample" "$launcher" >/dev/null
    cp "$work/sample/sample-rom/velmora.nds" "$work/sample/rom/vlm-rom.nds"
    # a ROM in rom/ starts the build at once; a step every 2 s keeps it going through the stretch
    DISPLAY=:88 VLMR_UPDATE_SOURCE="$work/none" VLMR_SAMPLE_BUILD_PACE=2 \
        env -C "$work/sample/game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    sleep 3
    before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    sleep "$seconds"
    after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    share=$(((after - before) * 1000 / (hz * seconds)))
    results="$results $share"
    i=$((i + 1))
done
echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v runs="$runs" '
    { v[NR] = $1 }
    END { printf "launcher while a build runs: median %.1f %%, min %.1f %%, max %.1f %% of one core (%d runs)\n",
          v[int((NR + 1) / 2)] / 10, v[1] / 10, v[NR] / 10, runs }'
