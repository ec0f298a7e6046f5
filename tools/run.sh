#!/bin/sh
# Sets up and builds the launcher in build/, lays out the sample project in a fresh folder
# and runs the launcher there, with the sample's own update source standing in for GitHub.
# With a display it opens the window (CHOOSE THE ROM picks sample-rom/velmora.nds); without
# one it runs one headless run with the sample ROM handed over, and prints the report.
set -eu
cd "$(dirname "$0")/.."
# what building and running need; the tests' stack comes with sh tools/test.sh
sh tools/setup.sh --run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLMR_TESTS=OFF >/dev/null
cmake --build build
dest="${VLMR_SAMPLE_DIR:-$(mktemp -d)/Velmora sample}"
sh tools/make_sample.sh "$dest" build/vlmr-launcher
export VLMR_UPDATE_SOURCE="$dest/update-source"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${VLMR_LAUNCHER_HEADLESS+set}" ]; then
    echo
    echo "run: the launcher's window on $dest; the sample ROM is $dest/sample-rom/velmora.nds"
    exec "$dest/game/vlmr-launcher"
fi
echo
echo "run: the launcher in $dest/game, headless, with the sample ROM"
VLMR_LAUNCHER_HEADLESS=1 VLMR_LAUNCHER_ROM="$dest/sample-rom/velmora.nds" \
    "$dest/game/vlmr-launcher" && status=0 || status=$?
echo "exit code $status"
echo
echo "what the run left in $dest:"
[ -f "$dest/rom/vlm-rom.nds" ] && echo "  the ROM taken in:  rom/vlm-rom.nds"
[ -f "$dest/build/build.log" ] && sed 's/^/  build log:         /' "$dest/build/build.log"
[ -f "$dest/update/previous/BUILD.sh" ] && echo "  the version before the update: update/previous (back with: sh update/rollback.sh)"
sed -n 's/^#define VLMR_VERSION /  version now:       /p' "$dest/runtime/version.h"
[ -f "$dest/game/textures/hd-pack/hd-pack.txt" ] &&
    echo "  HD pack:           $(cat "$dest/game/textures/hd-pack/hd-pack.txt")"
echo "  play it:           cd \"$dest/game\" && ./vlmr"
exit "$status"
