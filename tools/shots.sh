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
# PRESET NAME: one screen, in the language the sample's settings.ini names.
shot() {
    (cd "$work/sample/game" &&
        SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} VLMR_LAUNCHER_DEMO=$1 \
            VLMR_LAUNCHER_SHOT="$work/$2.png" ./vlmr-launcher)
    convert "$work/$2.png" -resize 825x "$repo/docs/screens/$2.png"
    echo "shots: docs/screens/$2.png"
}
for preset in rom build base options options-focus keys language; do
    shot "$preset" "$preset"
done
# A failed line with a long reason, whole, in French.
printf 'menu_language = french\n' >"$work/sample/game/settings.ini"
shot no-picker no-picker-fr
