#!/bin/sh
# The CPU the launcher's window takes while a build runs: the sample project's build, slowed
# down, under Xvfb, measured from /proc over a stretch in the middle of the build. Prints the
# launcher's share of one core; several runs give the median, minimum and maximum.
#   sh bench/cpu_while_building.sh [LAUNCHER] [SECONDS] [RUNS]
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
launcher=${1:-build/vlmr-launcher}
seconds=${2:-8}
runs=${3:-5}
work=$(mktemp -d)
display=:88
bench_start_x
results=
i=1
while [ "$i" -le "$runs" ]; do
    rm -rf "$work/sample"
    sh tools/make_sample.sh "$work/sample" "$launcher" >/dev/null
    cp "$work/sample/sample-rom/velmora.nds" "$work/sample/rom/vlm-rom.nds"
    # a ROM in rom/ starts the build at once; a step every 2 s keeps it going through the stretch
    DISPLAY=$display VLMR_UPDATE_SOURCE="$work/none" VLMR_SAMPLE_BUILD_PACE=2 \
        env -C "$work/sample/game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    sleep 3
    before=$(bench_ticks)
    sleep "$seconds"
    bench_note_run "$before" "$seconds"
    i=$((i + 1))
done
bench_summary "launcher while a build runs"
