#!/bin/sh
# Two rows: the CPU the window takes while something happens. (a) The launcher while the
# sample project's build runs (slowed to a step every 2 s, so it lasts through the 8 s
# measured), against the reference scene's idle CPU over the same stretch. (b) The pointer
# moved every 10 ms for 6 s across the background and the buttons, over the launcher's ready
# screen (demo preset base) and over bench-ref-scene. Measured from /proc, after 3 s to come
# up, as a share of one core over the stretch's wall time. BENCH_RUNS runs, the two in turn.
#   sh bench/row_2_busy.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}
build_seconds=8
move_seconds=6

bench_build_missing 2 vlmr-launcher bench-ref-scene
bench_window_setup :91
hz=$(getconf CLK_TCK)
offline=$work/no-update-source


now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Starts a stretch of program `pid`'s use, after 3 s to come up.
stretch_begin() {
    sleep 3
    ticks0=$(bench_ticks)
    ms0=$(now_ms)
}

# Ends the stretch: its ticks in `ticks` and its share of one core in percent in `cpu`. A
# reference idle over the stretch may use no tick at all, and the row's ratio divides by its
# median: under one tick counts as one.
stretch_end() {
    ticks=$(($(bench_ticks) - ticks0))
    cpu=$(awk -v t="$ticks" -v hz="$hz" -v ms="$(($(now_ms) - ms0))" \
        'BEGIN { if (t < 1) t = 1; printf "%.3f", t * 100000 / (hz * ms) }')
}

# The pointer across the window (at 90, 63 on the 1280 x 800 screen) and over its buttons,
# back and forth, a new place every 10 ms.
move_pointer() {
    s=0
    while [ "$s" -lt "$((move_seconds * 100))" ]; do
        echo "mousemove $((100 + (s * 7) % 1000)) $((100 + (s * 3) % 560)) sleep 0.01"
        s=$((s + 1))
    done | xdotool - >/dev/null 2>&1
}

sh tools/make_sample.sh "$work/ready" "$build/vlmr-launcher" >/dev/null
ready=$work/ready/game
b_cpu= b_ref= m_cpu= m_ref= b_ticks= r_ticks= ml_ticks= mr_ticks=
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 2: run $i of $runs" >&2
    # (a) a fresh project with the ROM in rom/, so that the build starts at once
    rm -rf "$work/building"
    sh tools/make_sample.sh "$work/building" "$build/vlmr-launcher" >/dev/null
    cp "$work/building/sample-rom/velmora.nds" "$work/building/rom/vlm-rom.nds"
    VLMR_UPDATE_SOURCE=$offline VLMR_SAMPLE_BUILD_PACE=2 \
        env -C "$work/building/game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    stretch_begin
    sleep "$build_seconds"
    stretch_end
    b_cpu="$b_cpu $cpu" b_ticks="$b_ticks $ticks"
    bench_stop
    env -C "$ready" "$build/bench-ref-scene" >/dev/null 2>&1 &
    pid=$!
    stretch_begin
    sleep "$build_seconds"
    stretch_end
    b_ref="$b_ref $cpu" r_ticks="$r_ticks $ticks"
    bench_stop
    # (b) the pointer over the ready screen
    VLMR_LAUNCHER_DEMO=base env -C "$ready" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    stretch_begin
    move_pointer
    stretch_end
    m_cpu="$m_cpu $cpu" ml_ticks="$ml_ticks $ticks"
    bench_stop
    env -C "$ready" "$build/bench-ref-scene" >/dev/null 2>&1 &
    pid=$!
    stretch_begin
    move_pointer
    stretch_end
    m_ref="$m_ref $cpu" mr_ticks="$mr_ticks $ticks"
    bench_stop
    i=$((i + 1))
done
echo "row 2: ticks of 1/$hz s over the build's stretch: launcher$b_ticks, reference idle$r_ticks" >&2
echo "row 2: ticks while the pointer moves: launcher$ml_ticks, reference$mr_ticks" >&2
bench_row "CPU while a build runs, ${build_seconds} s (reference idle: ticks$r_ticks, under 1 counted as 1)" \
    "% of a core" "$b_cpu" "bench-ref-scene, idle" "$b_ref" "<=" 2
bench_row "CPU while the pointer moves every 10 ms, ${move_seconds} s" "% of a core" "$m_cpu" \
    "bench-ref-scene, drawing when the element under the pointer changes" "$m_ref" "<=" 2
