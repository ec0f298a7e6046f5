# What the window benchmarks share; sourced, with `work` and `display` set by the caller.

# An X server of their own, ended (with the launcher `pid`, when one runs) on the way out.
bench_start_x() {
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    pid=
    trap 'kill $pid "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
    sleep 1
}

# The CPU ticks (user and system) process `pid` has used.
bench_ticks() {
    awk '{ print $14 + $15 }' "/proc/$pid/stat"
}

# Ends the launcher `pid` and notes its share of one core, in tenths of a percent, over the
# ticks from BEFORE to now spread over SECONDS.
bench_note_run() {
    after=$(bench_ticks)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    results="$results $(((after - $1) * 1000 / ($(getconf CLK_TCK) * $2)))"
}

# The median, minimum and maximum of the runs noted, as "WHAT: median ...".
bench_summary() {
    echo "$results" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v what="$1" '
        { v[NR] = $1 }
        END { printf "%s: median %.1f %%, min %.1f %%, max %.1f %% of one core (%d runs)\n",
              what, v[int((NR + 1) / 2)] / 10, v[1] / 10, v[NR] / 10, NR }'
}
