#!/bin/sh
# Draws every demo preset with two launcher programs, through the screenshot mode, in English
# and in French, and counts the pixels that differ: how a change that should keep the drawn
# pixels is checked. Exit 1 when any screen differs.
#   sh tools/shots-compare.sh OLD_LAUNCHER NEW_LAUNCHER [OUT_FOLDER]
set -eu
cd "$(dirname "$0")/.."
old=$(realpath "$1")
new=$(realpath "$2")
out=${3:-$(mktemp -d)}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh tools/make_sample.sh "$work/sample" "$new" >/dev/null
differ=0
for lang in english french; do
    printf 'menu_language = %s\n' "$lang" >"$work/sample/game/settings.ini"
    for preset in base rom no-picker build download failed options options-classic \
        options-focus keys keys-pad keys-wait language; do
        for which in old new; do
            eval "program=\$$which"
            cp "$program" "$work/sample/game/vlmr-launcher"
            (cd "$work/sample/game" &&
                SDL_VIDEODRIVER=dummy VLMR_LAUNCHER_DEMO=$preset \
                    VLMR_LAUNCHER_SHOT="$out/$preset-$lang-$which.png" ./vlmr-launcher)
        done
        pixels=$(compare -metric AE "$out/$preset-$lang-old.png" "$out/$preset-$lang-new.png" \
            "$out/$preset-$lang-diff.png" 2>&1 || true)
        echo "$preset ($lang): $pixels pixels differ"
        [ "$pixels" = 0 ] || differ=1
    done
done
exit "$differ"
