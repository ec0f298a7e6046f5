# What the window benchmarks share; sourced, with `work` and `display` set by the caller.

# An X server of their own, ended (with the launcher `pid`, when one runs) on the way out.
bench_start_x() {
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    pid=
    trap 'kill $pid "$xvfb" 2>/dev/null || true; wait $pid "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM HUP
    sleep 1
}

# Ends program `pid` and waits for it.
bench_stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# The start of a window row: `build` made absolute (the programs run from the sample's game
# folder), a `work` folder, an X server of its own on DISPLAY, which the programs use.
bench_window_setup() {
    case $build in /*) ;; *) build=$PWD/$build ;; esac
    work=$(mktemp -d)
    display=$1
    bench_start_x
    export DISPLAY="$display"
}

# The CPU ticks (user and system) process `pid` has used.
bench_ticks() {
    awk '{ print $14 + $15 }' "/proc/$pid/stat"
}

# The ticks process `pid` uses over the next `seconds`.
bench_ticks_over() {
    before=$(bench_ticks)
    sleep "$seconds"
    echo $(($(bench_ticks) - before))
}

# Ticks over `seconds` as milliseconds of CPU a minute. A ratio divides by the reference's
# median, so a count under one tick is taken as one tick (whole ticks over the same stretch
# keep the ratio exact: no rounded shares divided).
bench_cpu_ms() {
    awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { if (t < 1) t = 1; printf "%.6f", t * 1000 * 60 / (hz * s) }'
}

# Ends the launcher `pid` and notes its share of one core, in tenths of a percent, over the
# ticks from BEFORE to now spread over SECONDS.
bench_note_run() {
    after=$(bench_ticks)
    bench_stop
    results="$results $(((after - $1) * 1000 / ($(getconf CLK_TCK) * $2)))"
}

# The median, minimum and maximum of the runs noted, as "WHAT: median ...".
bench_summary() {
    echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v what="$1" '
        { v[NR] = $1 }
        END { printf "%s: median %.1f %%, min %.1f %%, max %.1f %% of one core (%d runs)\n",
              what, v[int((NR + 1) / 2)] / 10, v[1] / 10, v[NR] / 10, NR }'
}

# The median, minimum and maximum of a list of numbers, as "MEDIAN MIN MAX".
bench_stats() {
    echo "$1" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR == 0) { print "nan nan nan"; exit }
              m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%g %g %g\n", m, v[1], v[NR] }'
}

# One row of the table in docs/performance.md:
#   bench_row MEASURE UNIT "LAUNCHER VALUES" REFERENCE "REFERENCE VALUES" OP GOAL
# The ratio is the launcher's median over the reference's; OP (<= or >=) and GOAL say what it
# must be. A REFERENCE of "-" has no values: the ratio is then the launcher's median itself.
bench_row() {
    set -- "$1" "$2" "$(bench_stats "$3")" "$4" "$(bench_stats "$5")" "$6" "$7"
    echo "$3|$5" | awk -F'|' -v measure="$1" -v unit="$2" -v ref="$4" -v op="$6" -v goal="$7" '
        function num(v) { return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.3g", v) }
        function cell(s,   f) { split(s, f, " "); return sprintf("%s %s (%s to %s)", num(f[1]), unit, num(f[2]), num(f[3])) }
        { split($1, l, " "); split($2, r, " ")
          ratio = ref == "-" ? l[1] : (r[1] > 0 ? l[1] / r[1] : 0)
          met = op == "<=" ? ratio <= goal : ratio >= goal
          printf "| %s | %s | %s | %s | %.2fx | %s %s | %s |\n", measure, cell($1),
                 ref == "-" ? "-" : ref, ref == "-" ? "-" : cell($2), ratio, op, goal,
                 met ? "met" : "not met" }'
}

# Builds the programs a row needs into $build when they are not there yet (a row run alone
# before bench/run.sh made them): bench_build_missing ROW PROGRAM...
bench_build_missing() {
    row=$1
    shift
    missing=
    for bin in "$@"; do
        [ -x "$build/$bin" ] || missing="$missing $bin"
    done
    [ -n "$missing" ] || return 0
    echo "row $row: building$missing in $build" >&2
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLMR_TESTS=OFF \
        -DVLMR_BENCH=ON -DVLMR_TRUST_TEST_CA=ON >&2
    # shellcheck disable=SC2086
    flock /tmp/vlmr-build.lock cmake --build "$build" -j 2 --target $missing >&2
}
