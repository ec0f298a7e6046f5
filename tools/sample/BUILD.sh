#!/bin/sh
# Velmora Ravere: builds the game folder (game/) from your own ROM.
#
#   ./BUILD.sh --prepare rom/vlm-rom.nds    the ROM, or a .zip holding it, relative to this folder
#   ./BUILD.sh                              takes rom/vlm-rom.nds, rom/vlm-rom.zip or game/data/vlmr.nds
#
# Output: one "progress <fraction> <step>" line per step, and "BUILD FAILED: <reason>"
# when the build stops. Exit code 0 when the game is built, 1 when not; build/build.log
# keeps every step and the reason of a failure. The script waits for Enter at the end,
# like a console window, unless VLMR_NOPAUSE is set (the launcher sets it to 1).
#
# This is the project's stand-in build for Linux test runs: it checks the ROM, copies it
# and installs the stand-in game tools/vlmr-game.sh as game/vlmr; nothing is recompiled.
# Switches for tests:
#   VLMR_SAMPLE_BUILD_PACE=<seconds>   pause after each step (default 0.2, 0 for none)
#   VLMR_SAMPLE_BUILD_FAIL=<reason>    stop half way with "BUILD FAILED: <reason>", exit 1
#   VLMR_SAMPLE_BUILD_NEW_LAUNCHER=1   replace game/vlmr-launcher by a fresh copy of itself
set -u

CDPATH='' cd -- "$(dirname -- "$0")" || exit 1
LOG=build/build.log

finish() {
    if [ -z "${VLMR_NOPAUSE:-}" ]; then
        printf 'Press Enter to close this window.\n'
        read -r _ || :
    fi
    exit "$1"
}

log() {
    printf '%s %s\n' "$(date '+%H:%M:%S')" "$*" >>"$LOG" 2>/dev/null
}

fail() {
    printf 'BUILD FAILED: %s\n' "$1"
    log "BUILD FAILED: $1"
    finish 1
}

pace=${VLMR_SAMPLE_BUILD_PACE:-0.2}
case $pace in
    '' | . | *[!0-9.]* | *.*.*) pace=0.2 ;;
esac
VLMR_SAMPLE_BUILD_PACE=$pace
export VLMR_SAMPLE_BUILD_PACE

step() {
    printf 'progress %s %s\n' "$1" "$2"
    log "$2"
    case $pace in
        *[1-9]*) sleep "$pace" ;;
    esac
}

if ! mkdir -p build 2>/dev/null || ! : >"$LOG" 2>/dev/null; then
    printf 'BUILD FAILED: %s\n' "can't write $LOG in $(pwd)"
    finish 1
fi
log "Velmora Ravere build in $(pwd)"

# The arguments.
rom=
while [ "$#" -gt 0 ]; do
    case $1 in
        --prepare)
            [ "$#" -ge 2 ] || fail "--prepare needs the ROM path"
            rom=$2
            shift 2
            ;;
        *) fail "unknown argument $1 (use: ./BUILD.sh --prepare rom/vlm-rom.nds)" ;;
    esac
done

# Without --prepare (a build started by hand or by an update), take the ROM already there.
rom=$(printf '%s' "$rom" | tr '\134' '/')
if [ -z "$rom" ]; then
    for candidate in rom/vlm-rom.nds rom/vlm-rom.zip game/data/vlmr.nds; do
        if [ -f "$candidate" ]; then
            rom=$candidate
            break
        fi
    done
    [ -n "$rom" ] || fail "no ROM: put yours in rom/ as vlm-rom.nds or vlm-rom.zip"
fi
log "ROM: $rom"

step 0.02 "Checking the build tools (the first time may download some)"
for tool in cp mv mkdir chmod dd; do
    command -v "$tool" >/dev/null 2>&1 || fail "the build needs $tool, which isn't installed"
done
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 2>/dev/null) || python=
[ -n "$python" ] || fail "the build needs python3 (apt-get install python3)"
[ -f tools/build-game.sh ] || fail "tools/build-game.sh is missing: this folder isn't a whole project"

# The Windows build installs MSYS2 at this point, once. Here nothing needs installing:
# the stand-in only notes which tools it found, under the same step text, the first time.
if [ ! -f build/tools.txt ]; then
    step 0.05 "Installing the build tools (MSYS2, one time)"
    {
        printf 'python3 %s\n' "$python"
        printf 'sh %s\n' "$(command -v sh)"
    } >build/tools.txt 2>/dev/null || fail "can't write build/tools.txt"
fi

VLMR_BUILD_PYTHON=$python
export VLMR_BUILD_PYTHON
sh tools/build-game.sh "$rom"
code=$?
case $code in
    0) finish 0 ;;
    1) finish 1 ;; # build-game.sh has said why
    *) fail "tools/build-game.sh stopped with exit code $code" ;;
esac
