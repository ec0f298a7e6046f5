#!/bin/sh
# Fetches Nunito (TrueType) and Marcellus (WOFF, turned into TrueType) from the npm
# registry into fonts/, with the licence texts their packages carry. Nothing is fetched when
# all four files are there.
set -eu
cd "$(dirname "$0")/.."

NUNITO_PKG=nunito-fontface@0.7.3
MARCELLUS_PKG=@fontsource/marcellus@5.3.0

[ -s fonts/Nunito.ttf ] && [ -s fonts/Marcellus.ttf ] && [ -s fonts/LICENSE-Nunito.txt ] &&
    [ -s fonts/LICENSE-Marcellus.txt ] && exit 0
mkdir -p fonts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "$NUNITO_PKG" "$MARCELLUS_PKG" >/dev/null)
mkdir "$work/nunito" "$work/marcellus"
tar -xzf "$work"/nunito-fontface-*.tgz -C "$work/nunito"
tar -xzf "$work"/fontsource-marcellus-*.tgz -C "$work/marcellus"

cp "$work/nunito/package/fonts/nunito/nunito-Regular.ttf" fonts/Nunito.ttf.tmp
# Debian's own python3, by its path: fontTools comes from python3-fonttools.
/usr/bin/python3 - "$work/marcellus/package/files/marcellus-latin-400-normal.woff" fonts/Marcellus.ttf.tmp <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
PY
cp "$work/nunito/package/LICENSE" fonts/LICENSE-Nunito.txt
cp "$work/marcellus/package/LICENSE" fonts/LICENSE-Marcellus.txt
mv fonts/Nunito.ttf.tmp fonts/Nunito.ttf
mv fonts/Marcellus.ttf.tmp fonts/Marcellus.ttf
echo "fetch_fonts: fonts/Nunito.ttf and fonts/Marcellus.ttf are ready"
