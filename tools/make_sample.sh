#!/bin/sh
# Lays out a sample Velmora Ravere project for trying the launcher, with the stand-ins from
# tools/sample/ in place of the project's real programs:
#
#   sh tools/make_sample.sh [--windows STANDINS] DEST [LAUNCHER_BINARY]
#
# DEST must not exist yet, or be an empty folder. The launcher binary, when given, is
# copied in as game/vlmr-launcher (game/vlmr-launcher.exe for Windows). What goes where is
# printed at the end. With --windows the project is the Windows one: BUILD.bat and the
# stand-in programs cross-built into the folder STANDINS (build-game.exe, vlmr-game.exe,
# hd-pack.exe; tools/build-windows.sh makes them in build-win/sample).
set -eu

usage() {
    echo "usage: sh tools/make_sample.sh [--windows STANDINS] DEST [LAUNCHER_BINARY]" >&2
    exit 2
}
say() {
    printf 'make_sample: %s\n' "$*"
}
die() {
    printf 'make_sample: %s\n' "$*" >&2
    exit 1
}

windows=
if [ "${1:-}" = --windows ]; then
    [ "$#" -ge 2 ] || usage
    windows=$(CDPATH='' cd -- "$2" && pwd) || die "no stand-ins folder $2"
    shift 2
    for exe in build-game.exe vlmr-game.exe hd-pack.exe; do
        [ -f "$windows/$exe" ] || die "no $exe in $windows (sh tools/build-windows.sh makes it)"
    done
fi
[ "$#" -eq 1 ] || [ "$#" -eq 2 ] || usage
dest=$1
launcher=${2:-}
[ -n "$dest" ] || usage

repo=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
sample=$repo/tools/sample
if [ ! -f "$sample/BUILD.sh" ] || [ ! -f "$sample/make_rom.py" ]; then
    die "no stand-ins in $sample"
fi

python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 2>/dev/null) || die "python3 is needed"

if [ -e "$dest" ] || [ -L "$dest" ]; then
    [ -d "$dest" ] || die "$dest exists and isn't a folder"
    [ -z "$(ls -A -- "$dest")" ] || die "$dest isn't empty: give a new or empty folder"
fi
if [ -n "$launcher" ] && [ ! -f "$launcher" ]; then
    die "no launcher binary at $launcher"
fi

mkdir -p -- "$dest"
dest=$(CDPATH='' cd -- "$dest" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# FILE VERSION: a version.h whose define is not on the first line, as in the project.
write_version() {
    mkdir -p "$(dirname -- "$1")"
    cat >"$1" <<EOF
// Velmora Ravere: the version of this copy of the project.
// The launcher and the game's update check read the line below.
#pragma once

#define VLMR_VERSION "$2"
EOF
}

# FOLDER TAGS...: the notes of these versions, English and translations.
copy_notes() {
    folder=$1
    shift
    for tag in "$@"; do
        for lang in '' fr de it es; do
            if [ -z "$lang" ]; then
                mkdir -p "$folder"
                cp "$sample/notes/$tag.md" "$folder/"
            else
                mkdir -p "$folder/$lang"
                cp "$sample/notes/$lang/$tag.md" "$folder/$lang/"
            fi
        done
    done
}

# FOLDER VERSION TAGS...: the project's own files (what a copy from GitHub holds).
write_project() {
    root=$1
    version=$2
    shift 2
    mkdir -p "$root/tools"
    if [ -n "$windows" ]; then
        cp "$sample/win/BUILD.bat" "$root/BUILD.bat"
        cp "$windows/build-game.exe" "$windows/vlmr-game.exe" "$root/tools/"
        # Marks a copy that can update itself, as in the project.
        cp "$sample/build-game.sh" "$root/tools/build-game.sh"
    else
        cp "$sample/BUILD.sh" "$root/BUILD.sh"
        cp "$sample/build-game.sh" "$root/tools/build-game.sh"
        cp "$sample/vlmr-game.sh" "$root/tools/vlmr-game.sh"
        chmod 755 "$root/BUILD.sh" "$root/tools/build-game.sh" "$root/tools/vlmr-game.sh"
    fi
    write_version "$root/runtime/version.h" "$version"
    copy_notes "$root/notes" "$@"
    mkdir -p "$root/lang"
    cp "$sample/lang/"*.txt "$root/lang/"
}

# FOLDER TOP OUT.zip: a zip like GitHub's branch archives, everything under one top folder.
zip_tree() {
    "$python" - "$1" "$2" "$3" <<'PY'
import os, sys, zipfile
src, top, out = sys.argv[1:4]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(src, top + "/")
    for root, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(root, src).replace(os.sep, "/")
        base = top if rel == "." else top + "/" + rel
        for d in dirs:
            z.write(os.path.join(root, d), base + "/" + d + "/")
        for f in sorted(files):
            z.write(os.path.join(root, f), base + "/" + f)
PY
}

# The project, version v3.2.
write_project "$dest" v3.2 v3 v3.1 v3.2
mkdir -p "$dest/rom"

# The game folder as the project ships it, before the first build.
game=$dest/game
mkdir -p "$game/fonts"
for font in Nunito.ttf Marcellus.ttf; do
    if [ -s "$repo/fonts/$font" ]; then
        cp "$repo/fonts/$font" "$game/fonts/$font"
    else
        say "warning: $repo/fonts/$font is missing (sh tools/fetch_fonts.sh fetches it); the launcher can't draw without it" >&2
    fi
done
copy_notes "$game/notes" v3 v3.1 v3.2
mkdir -p "$game/lang"
cp "$sample/lang/"*.txt "$game/lang/"
if [ -n "$windows" ]; then
    cp "$windows/hd-pack.exe" "$game/hd-pack.exe"
    [ -z "$launcher" ] || cp "$launcher" "$game/vlmr-launcher.exe"
else
    cp "$sample/hd-pack" "$game/hd-pack"
    chmod 755 "$game/hd-pack"
    if [ -n "$launcher" ]; then
        cp "$launcher" "$game/vlmr-launcher"
        chmod 755 "$game/vlmr-launcher"
    fi
fi

# The player's ROM, outside rom/ so that choosing it is part of the trial.
mkdir -p "$dest/sample-rom"
"$python" "$sample/make_rom.py" "$dest/sample-rom/velmora.nds" --zip "$dest/sample-rom/velmora.zip"

# A local stand-in for GitHub (VLMR_UPDATE_SOURCE): versions, archives, release list.
src=$dest/update-source
write_version "$src/stable/runtime/version.h" v3.3
write_version "$src/main/runtime/version.h" v3.4-nightly2
for branch in stable main; do
    case $branch in
        stable) version=v3.3 ;;
        main) version=v3.4-nightly2 ;;
    esac
    top=velmora-ravere-$branch
    write_project "$stage/$top" "$version" v3 v3.1 v3.2 v3.3
    cp "$sample/CHANGES.md" "$stage/$top/CHANGES.md"
    zip_tree "$stage/$top" "$top" "$src/$branch.zip"
done
cp "$sample/releases.json" "$src/releases.json"

say "sample project in $dest"
if [ -n "$windows" ]; then
    say "  BUILD.bat, tools\\build-game.exe, tools\\vlmr-game.exe, runtime\\version.h (v3.2), notes\\, lang\\"
    say "  rom\\                    empty: the launcher copies the chosen ROM here"
    say "  game\\                   fonts\\, notes\\, lang\\, hd-pack.exe$([ -n "$launcher" ] && echo ', vlmr-launcher.exe')"
    say "  sample-rom\\             velmora.nds and velmora.zip, a stand-in ROM to choose"
    say "  update-source\\          stable (v3.3) and main (v3.4-nightly2), as for Linux"
    say "try it under Wine: cd \"$dest/game\" && VLMR_UPDATE_SOURCE='Z:$(printf '%s' "$src" | tr / '\\')' /usr/lib/wine/wine64 vlmr-launcher.exe"
    exit 0
fi
say "  BUILD.sh, tools/build-game.sh, tools/vlmr-game.sh, runtime/version.h (v3.2), notes/, lang/"
say "  rom/                    empty: the launcher copies the chosen ROM here"
say "  game/                   fonts/, notes/ (v3, v3.1, v3.2), lang/, hd-pack$([ -n "$launcher" ] && echo ', vlmr-launcher')"
say "  sample-rom/             velmora.nds and velmora.zip, a stand-in ROM to choose"
say "  update-source/          stable (v3.3) and main (v3.4-nightly2): runtime/version.h,"
say "                          stable.zip, main.zip and releases.json"
say "try it:"
say "  cd \"$dest/game\" && VLMR_UPDATE_SOURCE=\"$src\" ./vlmr-launcher"
say "  build by hand: cd \"$dest\" && cp sample-rom/velmora.nds rom/vlm-rom.nds && VLMR_NOPAUSE=1 /bin/sh ./BUILD.sh --prepare rom/vlm-rom.nds"
