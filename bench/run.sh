#!/bin/sh
# Every benchmark against its reference, in one run: builds the launcher and the reference
# programs in build-bench/ (optimized, no sanitizers), runs bench/row_*.sh in order (each runs
# the launcher and its reference in turn, RUNS times) and writes the table into
# docs/performance.md between its two table markers. Prints the table too.
#   sh bench/run.sh [RUNS]
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLMR_TESTS=OFF \
    -DVLMR_BENCH=ON -DVLMR_TRUST_TEST_CA=ON >/dev/null
flock /tmp/vlmr-build.lock cmake --build build-bench >/dev/null
table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
    echo "| measure | launcher | reference | reference's figure | ratio | goal | result |"
    echo "|---|---:|---|---:|---:|---|---|"
    for row in bench/row_*.sh; do
        BENCH_BUILD=build-bench BENCH_RUNS=$runs sh "$row"
    done
} >"$table"
cat "$table"
doc=docs/performance.md
awk -v table="$table" '
    /<!-- table -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
    /<!-- \/table -->/ { skip = 0 }
    !skip' "$doc" >"$doc.tmp"
mv "$doc.tmp" "$doc"
