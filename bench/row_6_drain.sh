#!/bin/sh
# Two rows: 64 MiB of a child's output, lines of 80 bytes written as fast as the pipe takes
# them, drained through the launcher's reader (bench-drain, the worker's loop) and through a
# plain blocking poll() and read() of 64 KiB (bench-poll-reader): throughput, and the reader's
# own CPU time. Both check every line and byte arrived. BENCH_RUNS runs, the two in turn.
#   sh bench/row_6_drain.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}

bench_build_missing 6 bench-lines bench-drain bench-poll-reader

lines=838861 # 64 MiB in lines of 80 bytes
bytes=$((lines * 80))
mib() { echo "$bytes $1" | awk '{ printf "%.1f", $1 / 1048576 / $2 }'; }

l_rate='' r_rate='' l_cpu='' r_cpu=''
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 6: run $i of $runs" >&2
    out=$("$build/bench-drain" "$lines" "$bytes" "$build/bench-lines" "$lines")
    l_rate="$l_rate $(mib "${out% *}")" l_cpu="$l_cpu ${out#* }"
    out=$("$build/bench-poll-reader" "$lines" "$bytes" "$build/bench-lines" "$lines")
    r_rate="$r_rate $(mib "${out% *}")" r_cpu="$r_cpu ${out#* }"
    i=$((i + 1))
done
reference="poll() + read() of 64 KiB"
bench_row "child-output drain, 64 MiB" MiB/s "$l_rate" "$reference" "$r_rate" ">=" 0.5
bench_row "child-output drain, CPU" s "$l_cpu" "$reference" "$r_cpu" "<=" 2
