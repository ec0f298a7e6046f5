#!/bin/sh
# One row: the CPU the ready screen takes when nobody touches it for 30 s. The launcher runs
# on the sample project with the game already built from the sample ROM (offline, so no run
# starts: its PLAY screen), the reference is bench-ref-scene waiting for events. Both are
# measured from /proc after 3 s to come up. BENCH_RUNS runs, the two in turn.
#   sh bench/row_1_idle.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}
seconds=30

bench_build_missing 1 vlmr-launcher bench-ref-scene
bench_window_setup :90
hz=$(getconf CLK_TCK)

sh tools/make_sample.sh "$work/sample" "$build/vlmr-launcher" >/dev/null
game=$work/sample/game
# The game built once, headless; every later start finds it built and does nothing.
offline=$work/no-update-source
VLMR_UPDATE_SOURCE=$offline VLMR_LAUNCHER_ROM=$work/sample/sample-rom/velmora.nds \
    VLMR_SAMPLE_BUILD_PACE=0 VLMR_NOPAUSE= env -C "$game" ./vlmr-launcher --headless >&2


# The ticks program `pid` uses over `seconds` untouched, once it has had 3 s to come up.
idle_ticks() {
    sleep 3
    bench_ticks_over
}

l_ticks= r_ticks= l_cpu= r_cpu=
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 1: run $i of $runs" >&2
    VLMR_UPDATE_SOURCE=$offline env -C "$game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    t=$(idle_ticks)
    bench_stop
    l_ticks="$l_ticks $t" l_cpu="$l_cpu $(bench_cpu_ms "$t")"
    env -C "$game" "$build/bench-ref-scene" >/dev/null 2>&1 &
    pid=$!
    t=$(idle_ticks)
    bench_stop
    r_ticks="$r_ticks $t" r_cpu="$r_cpu $(bench_cpu_ms "$t")"
    i=$((i + 1))
done
echo "row 1: ticks of 1/$hz s in $seconds s: launcher$l_ticks, reference$r_ticks" >&2
bench_row "idle CPU, ready screen untouched $seconds s (ticks, launcher:$l_ticks; reference:$r_ticks; under 1 tick counted as 1)" \
    "ms of CPU a minute" "$l_cpu" "bench-ref-scene, waiting for events" "$r_cpu" "<=" 2
