#!/bin/sh
# Makes dist/vlmr-launcher-windows.zip, what a Windows player unzips into the project's game
# folder: vlmr-launcher.exe (tools/build-windows.sh), fonts/, the licences of what is linked in
# or shipped, and a short read-me.
set -eu
cd "$(dirname "$0")/.."
sh tools/build-windows.sh
prefix=$(sh tools/win_deps.sh | tail -n 1)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/vlmr-launcher
mkdir -p "$top/fonts" "$top/licences"
cp build-win/vlmr-launcher.exe "$top/"
cp fonts/Nunito.ttf fonts/Marcellus.ttf "$top/fonts/"
cp "$prefix/share/licenses/SDL2/LICENSE.txt" "$top/licences/SDL2.txt"
cp fonts/LICENSE-Marcellus.txt "$top/licences/Marcellus.txt"
cp fonts/LICENSE-Nunito.txt "$top/licences/Nunito-package.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$top/licences/mingw-w64-runtime.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$top/licences/zlib.txt"
# Windows text files: CRLF line ends.
sed 's/$/\r/' tools/release/README-windows.txt >"$top/README.txt"
mkdir -p dist
/usr/bin/python3 - "$stage" dist/vlmr-launcher-windows.zip.tmp <<'PY'
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(root, f)
            z.write(path, os.path.relpath(path, os.path.join(src, "vlmr-launcher")).replace(os.sep, "/"))
PY
mv dist/vlmr-launcher-windows.zip.tmp dist/vlmr-launcher-windows.zip
echo "release-windows: dist/vlmr-launcher-windows.zip"
