#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each for SECONDS
# (default 300) on a scratch copy of its seeds, so the committed seeds never grow. Prints one
# line per target and exits non-zero when any target found a crash, kept in build-fuzz/findings/.
#   sh tools/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."

EACH=${1:-300}
case $EACH in
    '' | *[!0-9]* | 0)
        echo "usage: sh tools/fuzz.sh [SECONDS]" >&2
        exit 2
        ;;
esac

# Target and the longest input worth trying: a line, a key name, or a whole small file.
TARGETS="ini:4096 news:8192 version:1024 progress:2048 controls:2048 keys:64 uitext:4096 utf8:1024 archive:8192 zipdir:8192"

# The cutting of texts is measured with the launcher's own fonts.
sh tools/fetch_fonts.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLMR_FUZZ=ON -DVLMR_TESTS=OFF >/dev/null
flock /tmp/vlmr-build.lock cmake --build build-fuzz -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Absolute: some targets work in a scratch folder of their own.
findings=$(pwd)/build-fuzz/findings
mkdir -p "$findings"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The value of one of libFuzzer's final "stat::NAME: value" lines, or "?".
final_stat() {
    v=$(sed -n "s/^stat::$1: *\([0-9]*\).*/\1/p" "$2" | tail -n 1)
    echo "${v:-?}"
}

failed=0
printf '%-10s %12s %9s  %s\n' target executions execs/s result
for entry in $TARGETS; do
    name=${entry%%:*}
    max_len=${entry#*:}
    mkdir -p "$work/$name/tmp"
    cp -R "fuzz/corpus/$name" "$work/$name/corpus"
    rm -f "$findings/$name-"*
    log=$work/$name/log
    rc=0
    # stderr closed: the language loader reports every file it reads there. An input takes
    # milliseconds: only one that hangs takes the two minutes that count as a finding.
    TMPDIR=$work/$name/tmp "build-fuzz/fuzz/fuzz_$name" -max_total_time="$EACH" \
        -max_len="$max_len" -timeout=120 -print_final_stats=1 -close_fd_mask=2 \
        -artifact_prefix="$findings/$name-" "$work/$name/corpus" >"$log" 2>&1 || rc=$?
    result=ok
    found=$(ls "$findings/$name-"* 2>/dev/null | head -n 1 || true)
    if [ -n "$found" ]; then
        result=build-fuzz/findings/${found##*/}
    elif [ "$rc" != 0 ]; then
        result="exit $rc (log: build-fuzz/findings/$name.log)"
    fi
    if [ "$result" != ok ]; then
        failed=1
        cp "$log" "$findings/$name.log"
    fi
    printf '%-10s %12s %9s  %s\n' "$name" "$(final_stat number_of_executed_units "$log")" \
        "$(final_stat average_exec_per_sec "$log")" "$result"
done
exit $failed
