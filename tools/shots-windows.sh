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

# The ready screen at 150 %: Wine's display at 144 DPI (its own prefix), SDL's Windows video
# driver on an Xvfb display. Kept at its 1650 x 1011 pixels, to be seen as drawn.
rm -f "$work/sample/game/settings.ini"
export WINEPREFIX="$work/prefix-144"
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
/usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
    >/dev/null 2>&1
/usr/lib/wine/wineserver -w
for n in 71 72 73 74 75 76 77 78 79; do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '/usr/lib/wine/wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# Two minutes is a limit for a hang, not a guess at the machine's speed.
for _ in $(seq 1200); do DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1 || { echo "shots-windows: Xvfb did not start" >&2; exit 1; }
(cd "$work/sample/game" && DISPLAY=":$n" SDL_VIDEODRIVER=windows VLMR_LAUNCHER_DEMO=base \
    VLMR_LAUNCHER_SHOT=shot.png /usr/lib/wine/wine64 vlmr-launcher.exe &&
    mv shot.png "$repo/docs/screens/windows/base-150.png")
echo "shots-windows: docs/screens/windows/base-150.png ($(identify -format '%wx%h' \
    "$repo/docs/screens/windows/base-150.png"))"
