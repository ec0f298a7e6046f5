#!/bin/sh
# Two rows: the time one frame of the ready screen takes when frames are drawn and presented
# back to back, 300 of them: the launcher (VLMR_LAUNCHER_FRAMES=300, demo preset base)
# against bench-ref-scene --frames 300. Once with the renderer SDL picks under Xvfb (OpenGL
# on llvmpipe), once with SDL's software renderer. Each program times its own frames, from
# its first to the last present, with vertical sync off (SDL_RENDER_VSYNC=0 for both), so that
# the row measures the drawing and not the display's pace. BENCH_RUNS runs, the two in turn.
#   sh bench/row_3_frame.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}
frames=300

bench_build_missing 3 vlmr-launcher bench-ref-scene
export SDL_RENDER_VSYNC=0
bench_window_setup :92
sh tools/make_sample.sh "$work/sample" "$build/vlmr-launcher" >/dev/null
game=$work/sample/game

# Milliseconds per frame from a program's "NAME: N frames in X ms" line on stderr; the
# rest of what it says goes to our stderr.
per_frame() {
    awk -v n="$frames" '
        / frames in [0-9.]+ ms$/ { ms = $(NF - 1); next }
        { print > "/dev/stderr" }
        END { if (ms == "") { print "nan"; exit } printf "%.3f\n", ms / n }'
}

launcher_frame() {
    VLMR_LAUNCHER_FRAMES=$frames VLMR_LAUNCHER_DEMO=base env -C "$game" ./vlmr-launcher \
        2>&1 >/dev/null | per_frame
}

reference_frame() {
    env -C "$game" "$build/bench-ref-scene" --frames "$frames" 2>&1 >/dev/null | per_frame
}

gl_l= gl_r= sw_l= sw_r=
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 3: run $i of $runs" >&2
    gl_l="$gl_l $(launcher_frame)"
    gl_r="$gl_r $(reference_frame)"
    export SDL_RENDER_DRIVER=software
    sw_l="$sw_l $(launcher_frame)"
    sw_r="$sw_r $(reference_frame)"
    unset SDL_RENDER_DRIVER
    i=$((i + 1))
done
bench_row "ms per frame drawn flat out, $frames frames, OpenGL (llvmpipe)" ms "$gl_l" \
    "bench-ref-scene --frames $frames" "$gl_r" "<=" 1.2
bench_row "ms per frame drawn flat out, $frames frames, software renderer" ms "$sw_l" \
    "bench-ref-scene --frames $frames" "$sw_r" "<=" 1.2
