#!/bin/sh
# Captures the Windows program's screens under Wine (its demo presets, through its screenshot
# mode) into docs/screens/windows/, beside the Linux ones of tools/shots.sh. Run after
# tools/build-windows.sh --tests has built build-win-test/ (the sample needs its stand-ins).
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
sh tools/make_sample.sh --windows build-win-test/sample "$work/sample" \
    build-win-test/vlmr-launcher.exe >/dev/null
mkdir -p docs/screens/windows
# PRESET NAME: one screen, in the language the sample's settings.ini names.
shot() {
    (cd "$work/sample/game" &&
        SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} VLMR_LAUNCHER_DEMO=$1 \
            VLMR_LAUNCHER_SHOT=shot.png /usr/lib/wine/wine64 vlmr-launcher.exe &&
        mv shot.png "$work/$2.png")
    convert "$work/$2.png" -resize 825x "$repo/docs/screens/windows/$2.png"
    echo "shots-windows: docs/screens/windows/$2.png"
}
for preset in rom build base options options-focus keys language; do
    shot "$preset" "$preset"
done
printf 'menu_language = french\r\n' >"$work/sample/game/settings.ini"
shot no-picker no-picker-fr
