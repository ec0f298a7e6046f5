#!/bin/sh
# The Windows launcher's first start under a Wine whose desktop speaks another language: with
# no language in settings.ini it speaks the desktop's (Wine's user interface language, which
# Wine takes from LC_ALL, LC_MESSAGES or LANG) and writes none. Headless, each case in a fresh
# Wine prefix and a fresh copy of the sample.
#
# Wine reads the language through the C library, which knows only the locales built on the
# machine: the test builds the ones it needs with localedef into a folder of its own (LOCPATH).
#
# Usage: first_start_wine.sh BUILD_DIR REPOSITORY (tools/test-windows.sh runs it)
set -u
build=$1
repo=$2
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
failures=0
cases=0
prefix=""

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
end_wine() {
    [ -n "$prefix" ] && WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null
    [ -n "$prefix" ] && WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w 2>/dev/null
    prefix=""
}
cleanup() {
    end_wine
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/locale"
for locale in de_DE es_ES; do
    localedef -i "$locale" -f UTF-8 "$work/locale/$locale.UTF-8" >/dev/null 2>&1 ||
        { echo "FAIL: localedef couldn't build $locale.UTF-8"; exit 1; }
done
export LOCPATH="$work/locale" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export VLMR_UPDATE_SOURCE="$(winpath "$work/no-source")" VLMR_LAUNCHER_HEADLESS=1
export SDL_VIDEODRIVER=dummy
unset LANGUAGE LC_MESSAGES VLMR_LAUNCHER_DEMO VLMR_LAUNCHER_SHOT VLMR_LAUNCHER_TRACE

german="install: Wähle dein Velmora-ROM (europäisch oder amerikanisch, .nds oder .zip) oder zieh es auf dieses Fenster | "
spanish="install: Elige tu ROM de Velmora (europea o americana, .nds o .zip) o arrástrala a esta ventana | "
english="install: Choose your Velmora ROM (European or American, .nds or .zip), or drop it on this window | "

# NAME LANG LC_ALL SETTINGS EXPECTED: the desktop's language, settings.ini before ("-": none,
# "\n" for a line break) and the install line the report must have.
run_case() {
    echo "step: $1"
    cases=$((cases + 1))
    case_dir="$work/case-$cases"
    mkdir "$case_dir"
    sh "$repo/tools/make_sample.sh" --windows "$build/sample" "$case_dir/sample" \
        "$build/vlmr-launcher.exe" >/dev/null 2>&1 || { fail "$1: no sample project"; return; }
    game="$case_dir/sample/game"
    [ "$4" = - ] || printf "$4" >"$game/settings.ini"
    [ "$4" = - ] || cp "$game/settings.ini" "$case_dir/settings.before"
    # A fresh prefix and wineserver started in this language, as a player's desktop starts Wine.
    prefix="$case_dir/prefix"
    (cd "$game" && WINEPREFIX="$prefix" LANG="$2" LC_ALL="$3" timeout 300 "$wine" \
        vlmr-launcher.exe) </dev/null >"$case_dir/report" 2>"$case_dir/stderr"
    end_wine
    line=$(tr -d '\r' <"$case_dir/report" | grep '^install: ')
    [ "$line" = "$5" ] || fail "$1: the report says \"$line\", not \"$5\""
    if [ "$4" = - ]; then
        [ ! -e "$game/settings.ini" ] || fail "$1: settings.ini written: $(cat "$game/settings.ini")"
    else
        cmp -s "$game/settings.ini" "$case_dir/settings.before" ||
            fail "$1: settings.ini changed: $(cat "$game/settings.ini")"
    fi
}

run_case "German desktop, no settings.ini" de_DE.UTF-8 "" - "$german"
run_case "German desktop, settings without a language" de_DE.UTF-8 "" 'mode = enhanced\r\n' "$german"
run_case "LC_ALL's Spanish over LANG's German" de_DE.UTF-8 es_ES.UTF-8 - "$spanish"
run_case "German desktop, English chosen" de_DE.UTF-8 "" 'language = english\r\n' "$english"

if [ "$failures" -ne 0 ]; then
    for f in "$work"/case-*/stderr; do
        echo "--- $f"
        tail -n 20 "$f"
    done
    exit 1
fi
echo "first start's language under Wine: all steps passed"
