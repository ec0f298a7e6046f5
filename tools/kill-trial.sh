#!/bin/sh
# Kills the launcher at random moments of an update (the download, the apply and the build
# after it), N times, and checks after each that a normal run puts everything right: the
# project holds the archive's tree, and the ROM, the saves and the settings are untouched.
# Then kills the settings and controls writes at random moments, and checks the files are
# always whole.
#   sh tools/kill-trial.sh [N] [LAUNCHER]
# N defaults to 200; LAUNCHER to build/vlmr-launcher, built as tools/run.sh builds it. Half
# the kills are SIGKILL (nothing of the launcher runs), half SIGTERM.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
trials=${1:-200}
launcher=${2:-}
case $trials in
'' | *[!0-9]* | 0)
    echo "usage: sh tools/kill-trial.sh [N] [LAUNCHER]" >&2
    exit 2
    ;;
esac
if [ -z "$launcher" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLMR_TESTS=OFF >/dev/null
    flock /tmp/vlmr-build.lock cmake --build build >/dev/null
    launcher=build/vlmr-launcher
fi
launcher=$(cd "$(dirname "$launcher")" && pwd)/$(basename "$launcher")
writer=$(dirname "$launcher")/write-trial
[ -x "$launcher" ] || {
    echo "kill-trial: no launcher at $launcher" >&2
    exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The project as a player has it before the update: ROM in, game built, a save and settings.
template=$work/template
sh tools/make_sample.sh "$template" "$launcher" >/dev/null
source=$template/update-source
(
    cd "$template/game"
    VLMR_LAUNCHER_HEADLESS=1 VLMR_LAUNCHER_ROM="$template/sample-rom/velmora.nds" \
        VLMR_UPDATE_SOURCE="$template/no-such-source" ./vlmr-launcher >/dev/null
)
mkdir -p "$template/game/saves"
echo "the player's save" >"$template/game/saves/slot1.sav"
printf 'volume = 7\n' >>"$template/game/settings.ini"
mkdir "$work/archive"
unzip -q "$source/stable.zip" -d "$work/archive"
archive_top=$(ls "$work/archive")

# A whole run of the update, online against the sample's update source; its exit code.
run_update() {
    (cd "$1/game" && VLMR_LAUNCHER_HEADLESS=1 VLMR_UPDATE_SOURCE="$source" \
        VLMR_SAMPLE_BUILD_PACE=0.05 ./vlmr-launcher >"$1/report.txt" 2>&1)
}

# The processes whose working folder is in folder $1, one "pid command line" a line.
working_in() {
    ls -l /proc/[0-9]*/cwd 2>/dev/null | awk -v dir="$1" '{
        at = index($0, " -> "); if (!at) next
        to = substr($0, at + 4)
        if (to != dir && index(to, dir "/") != 1) next
        pid = substr($0, 1, at - 1); sub(/.*\/proc\//, "", pid); sub(/\/cwd$/, "", pid)
        print pid
    }' | while IFS= read -r pid; do
        echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    done
}

# Waits until nothing works in folder $1 any more; what still does after two minutes, far
# longer than the watchdog takes to end the killed launcher's children, is printed and killed.
wait_until_left() {
    waited=0
    while [ -n "$(working_in "$1")" ] && [ "$waited" -lt 1200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    left=$(working_in "$1")
    [ -n "$left" ] || return 0
    echo "still running two minutes after the launcher was killed:"
    echo "$left" | sed 's/^/  /'
    echo "$left" | while read -r pid _; do kill -s KILL "$pid" 2>/dev/null || true; done
}

# The checks after the rerun; prints what is wrong.
check_project() {
    proj=$1
    (cd "$work/archive/$archive_top" && find . -type f) | while IFS= read -r file; do
        case $file in ./game/* | ./build/* | ./rom/* | ./update/*) continue ;; esac
        cmp -s "$work/archive/$archive_top/$file" "$proj/$file" || echo "differs from the archive: $file"
    done
    cmp -s "$template/rom/vlm-rom.nds" "$proj/rom/vlm-rom.nds" || echo "the ROM changed"
    cmp -s "$template/game/saves/slot1.sav" "$proj/game/saves/slot1.sav" || echo "the save changed"
    cmp -s "$template/game/settings.ini" "$proj/game/settings.ini" || echo "the settings changed"
    grep -q 'can_play=1' "$proj/report.txt" || echo "not ready to play: $(grep '^install:' "$proj/report.txt")"
    [ ! -e "$proj/update/download.zip.part" ] || echo "a .part is left"
}

# How long a whole update takes here: the kills fall within it.
cp -a "$template" "$work/timing"
start=$(date +%s%N)
run_update "$work/timing" || true
span_ms=$((($(date +%s%N) - start) / 1000000))
problems=$(check_project "$work/timing")
if [ -n "$problems" ]; then
    echo "kill-trial: an update without a kill is already wrong:" >&2
    echo "$problems" >&2
    sed 's/^/  /' "$work/timing/report.txt" >&2
    exit 1
fi
rm -rf "$work/timing"

failed=0
i=1
while [ "$i" -le "$trials" ]; do
    proj=$work/trial
    rm -rf "$proj"
    cp -a "$template" "$proj"
    signal=KILL
    [ $((i % 2)) -eq 0 ] && signal=TERM
    delay_ms=$(awk -v seed="$i" -v span="$span_ms" 'BEGIN { srand(seed); printf "%d", rand() * span }')
    # started through env, which becomes the launcher: $! is the launcher itself
    VLMR_LAUNCHER_HEADLESS=1 VLMR_UPDATE_SOURCE="$source" VLMR_SAMPLE_BUILD_PACE=0.05 \
        env -C "$proj/game" ./vlmr-launcher >/dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    kill -s "$signal" "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # the children's groups die with the launcher, whichever way it ended: after SIGKILL the
    # watchdog ends them a moment later, and the rerun must not meet them
    left=$(wait_until_left "$proj")
    run_update "$proj" || true
    problems=$(check_project "$proj")
    [ -z "$left" ] || problems=$(printf '%s\n%s' "$left" "$problems")
    if [ -n "$problems" ]; then
        failed=$((failed + 1))
        echo "trial $i (SIG$signal after $delay_ms ms of $span_ms):"
        echo "$problems" | sed 's/^/  /'
        [ -z "${VLMR_TRIAL_VERBOSE:-}" ] || sed 's/^/  | /' "$proj/report.txt"
        cp -a "$proj" "$work/../kill-trial-$i" 2>/dev/null || true
    fi
    i=$((i + 1))
done
echo "kill-trial: $trials kills during an update of $span_ms ms, $failed left something wrong"

# The settings and controls writes: a writer that rewrites both without end, killed at random.
wrong_writes=0
if [ -x "$writer" ]; then
    i=1
    while [ "$i" -le "$trials" ]; do
        folder=$work/writes
        rm -rf "$folder"
        mkdir -p "$folder"
        "$writer" "$folder" >/dev/null 2>&1 &
        pid=$!
        sleep "$(awk -v seed="$i" 'BEGIN { srand(seed); printf "%.3f", 0.05 + rand() * 0.3 }')"
        kill -s KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        if ! "$writer" --check "$folder"; then
            wrong_writes=$((wrong_writes + 1))
            echo "writes trial $i: a file was left damaged"
        fi
        i=$((i + 1))
    done
    echo "kill-trial: $trials kills during settings and controls writes, $wrong_writes left a damaged file"
else
    echo "kill-trial: no write-trial program beside the launcher; the writes were not tried"
fi
[ "$failed" -eq 0 ] && [ "$wrong_writes" -eq 0 ]
