#!/bin/sh
# Runs the Linux tests (as tools/test.sh does) and both window runs, the Linux one and the
# Windows one under Wine, N times (3 unless given) while stress-ng keeps both cores busy, and
# prints how many runs of each test passed. For changes to tests that wait for processes or
# the window; it takes long (about half an hour a run), so it is not part of CI.
#   sh tools/test-under-load.sh [N]
set -eu
cd "$(dirname "$0")/.."
runs=${1:-3}
case $runs in
'' | *[!0-9]* | 0)
    echo "usage: sh tools/test-under-load.sh [N]" >&2
    exit 2
    ;;
esac
sh tools/setup.sh
if ! command -v stress-ng >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends stress-ng
fi
# Built before the load starts: what is measured is the tests, not the compiler.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLMR_SANITIZE=ON -DVLMR_TRUST_TEST_CA=ON
cmake --build build-test
sh tools/build-windows.sh --tests

# The runs' logs stay for a look at what failed.
work=$PWD/build-test/under-load
rm -rf "$work"
mkdir -p "$work"
stress=""
cleanup() {
    [ -n "$stress" ] && kill "$stress" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
stress-ng --cpu 2 --timeout 0 --quiet &
stress=$!

i=1
while [ "$i" -le "$runs" ]; do
    start=$(date +%s)
    echo "test-under-load: run $i of $runs"
    ctest --test-dir build-test -j2 --output-junit "$work/linux-$i.xml" >"$work/linux-$i.log" 2>&1 || true
    if sh tools/test-windows.sh --window-only >"$work/wine-$i.log" 2>&1; then
        echo "WineWindowEndToEnd passed" >"$work/wine-$i.result"
    else
        echo "WineWindowEndToEnd failed" >"$work/wine-$i.result"
    fi
    echo "test-under-load: run $i took $(($(date +%s) - start)) s"
    i=$((i + 1))
done

python3 - "$work" "$runs" <<'PY'
import glob, os, sys
import xml.etree.ElementTree as ET
work, runs = sys.argv[1], int(sys.argv[2])
passed = {}
skipped = set()
for path in sorted(glob.glob(os.path.join(work, "linux-*.xml"))):
    for case in ET.parse(path).getroot().iter("testcase"):
        # a test that skips itself here (one needs a user other than root) is not a failure
        if case.find("skipped") is not None:
            skipped.add(case.get("name"))
            continue
        ok = case.get("status") == "run" and case.find("failure") is None
        passed[case.get("name")] = passed.get(case.get("name"), 0) + ok
for path in sorted(glob.glob(os.path.join(work, "wine-*.result"))):
    name, result = open(path).read().split()
    passed[name] = passed.get(name, 0) + (result == "passed")
bad = {name: n for name, n in passed.items() if n < runs}
for name in sorted(bad):
    print(f"{name}: passed {bad[name]} of {runs} runs")
print(f"{len(passed) - len(bad)} of {len(passed)} tests passed all {runs} runs")
if skipped:
    print(f"skipped here: {', '.join(sorted(skipped))}")
if bad:
    print(f"the runs' logs: {work}/linux-N.log and {work}/wine-N.log")
sys.exit(1 if bad else 0)
PY
