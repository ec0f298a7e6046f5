#!/bin/sh
# Draws every demo preset with two launcher programs, through the screenshot mode, in English
# and in French, and counts the pixels that differ: how a change that should keep the drawn
# pixels is checked. Exit 1 when any screen differs.
#   sh tools/shots-compare.sh OLD_LAUNCHER NEW_LAUNCHER [OUT_FOLDER]
#   sh tools/shots-compare.sh --windows STANDINS OLD_EXE NEW_EXE [OUT_FOLDER]
# With --windows the two are Windows programs, run under Wine in a sample Windows project whose
# stand-ins come from STANDINS (build-win-test/sample, made by tools/build-windows.sh --tests).
set -eu
cd "$(dirname "$0")/.."
standins=""
if [ "${1:-}" = --windows ]; then
    standins=$(realpath "$2")
    shift 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
out=${3:-$(mktemp -d)}
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
if [ -n "$standins" ]; then
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    sh tools/make_sample.sh --windows "$standins" "$work/sample" "$new" >/dev/null
    program_name=vlmr-launcher.exe
    line_end='\r\n'
else
    trap 'rm -rf "$work"' EXIT
    sh tools/make_sample.sh "$work/sample" "$new" >/dev/null
    program_name=vlmr-launcher
    line_end='\n'
fi

# PRESET FILE: one screen of the program in the sample's game folder, into FILE.
shoot() {
    if [ -n "$standins" ]; then
        (cd "$work/sample/game" &&
            SDL_VIDEODRIVER=dummy VLMR_LAUNCHER_DEMO=$1 VLMR_LAUNCHER_SHOT=shot.png \
                /usr/lib/wine/wine64 "$program_name" && mv shot.png "$2")
    else
        (cd "$work/sample/game" &&
            SDL_VIDEODRIVER=dummy VLMR_LAUNCHER_DEMO=$1 VLMR_LAUNCHER_SHOT="$2" \
                "./$program_name")
    fi
}

differ=0
for lang in english french; do
    # shellcheck disable=SC2059
    printf "menu_language = $lang$line_end" >"$work/sample/game/settings.ini"
    for preset in base rom no-picker build download failed options options-classic \
        options-focus keys keys-pad keys-wait language; do
        for which in old new; do
            eval "program=\$$which"
            cp "$program" "$work/sample/game/$program_name"
            shoot "$preset" "$out/$preset-$lang-$which.png"
        done
        pixels=$(compare -metric AE "$out/$preset-$lang-old.png" "$out/$preset-$lang-new.png" \
            "$out/$preset-$lang-diff.png" 2>&1 || true)
        echo "$preset ($lang): $pixels pixels differ"
        [ "$pixels" = 0 ] || differ=1
    done
done
exit "$differ"
