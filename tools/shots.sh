#!/bin/sh
# Captures the launcher's screens (its demo presets, through its screenshot mode) into
# docs/screens/, for the README. Run after tools/run.sh has built build/vlmr-launcher.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh tools/make_sample.sh "$work/sample" build/vlmr-launcher >/dev/null
mkdir -p docs/screens
for preset in rom build base options keys language; do
    (cd "$work/sample/game" &&
        SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} VLMR_LAUNCHER_DEMO=$preset \
            VLMR_LAUNCHER_SHOT="$work/$preset.png" ./vlmr-launcher)
    convert "$work/$preset.png" -resize 825x "$repo/docs/screens/$preset.png"
    echo "shots: docs/screens/$preset.png"
done
