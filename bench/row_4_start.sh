#!/bin/sh
# One row: how long the window takes from exec to its first presented frame. The launcher on
# the sample project (demo preset base, so no run starts) with VLMR_LAUNCHER_FRAMES=1, which
# exits right after that frame, against bench-bare-window (SDL, a window, a renderer, one
# clear and present): the wall time of the whole run, exit included, under Xvfb. One
# unmeasured start of each first, then BENCH_RUNS runs of three starts each, the two in turn.
#   sh bench/row_4_start.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}

bench_build_missing 4 vlmr-launcher bench-bare-window
bench_window_setup :93
sh tools/make_sample.sh "$work/sample" "$build/vlmr-launcher" >/dev/null
game=$work/sample/game

# Seconds of wall time that the command takes.
wall_s() {
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || echo "row 4: $* failed" >&2
    t1=$(date +%s%N)
    awk -v ns="$((t1 - t0))" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

launcher_start() {
    wall_s env -C "$game" VLMR_LAUNCHER_FRAMES=1 VLMR_LAUNCHER_DEMO=base ./vlmr-launcher
}

reference_start() {
    wall_s env -C "$game" "$build/bench-bare-window"
}

scene_start() {
    wall_s env -C "$game" "$build/bench-ref-scene" --frames 1
}

least() {
    echo "$@" | tr ' ' '\n' | sort -g | head -n 1
}

# The launcher's binary, the libraries and the fonts are read once before anything counts.
launcher_start >/dev/null
reference_start >/dev/null
scene_start >/dev/null

# Start-up time swings with what else the machine's two cores are doing: each run's figure
# is the quickest of three starts, the launcher's and the reference's taken in turn.
l_s= r_s= s_s=
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 4: run $i of $runs" >&2
    l1=$(launcher_start) r1=$(reference_start) s1=$(scene_start)
    l2=$(launcher_start) r2=$(reference_start) s2=$(scene_start)
    l3=$(launcher_start) r3=$(reference_start) s3=$(scene_start)
    echo "row 4: launcher $l1 $l2 $l3 s, bare $r1 $r2 $r3 s, scene $s1 $s2 $s3 s" >&2
    l_s="$l_s $(least "$l1" "$l2" "$l3")" r_s="$r_s $(least "$r1" "$r2" "$r3")"
    s_s="$s_s $(least "$s1" "$s2" "$s3")"
    i=$((i + 1))
done
bench_row "exec to first presented frame (whole run with VLMR_LAUNCHER_FRAMES=1, best of 3 a run)" \
    s "$l_s" "bench-bare-window" "$r_s" "<=" 1.3
# The scene's first drawing is paid by any program showing it (on llvmpipe, compiling and
# running its shaders at the first present): what the launcher adds to it is its own start.
bench_row "exec to first presented frame, against the same scene drawn the plain way" \
    s "$l_s" "bench-ref-scene --frames 1" "$s_s" "<=" 1.05
