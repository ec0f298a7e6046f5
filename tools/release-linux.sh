#!/bin/sh
# Makes dist/vlmr-launcher-linux-x86_64.tar.gz, what a Linux player unpacks into the project's
# game folder: vlmr-launcher (a release build against the system's SDL2 and libcurl), fonts/,
# the licences of what it uses, and a short read-me naming the packages it needs.
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVLMR_TESTS=OFF >/dev/null
cmake --build build-release --target vlmr-launcher
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/vlmr-launcher
mkdir -p "$top/fonts" "$top/licences"
cp build-release/vlmr-launcher "$top/"
strip "$top/vlmr-launcher"
cp fonts/Nunito.ttf fonts/Marcellus.ttf "$top/fonts/"
cp /usr/share/doc/libsdl2-2.0-0/copyright "$top/licences/SDL2.txt"
cp /usr/share/doc/libcurl4/copyright "$top/licences/libcurl.txt"
cp /usr/share/doc/libstb-dev/copyright "$top/licences/stb.txt"
cp /usr/share/doc/zlib1g/copyright "$top/licences/zlib.txt"
cp fonts/LICENSE-Marcellus.txt "$top/licences/Marcellus.txt"
cp fonts/LICENSE-Nunito.txt "$top/licences/Nunito-package.txt"
cp tools/release/README-linux.txt "$top/README.txt"
mkdir -p dist
tar -C "$stage" --owner=0 --group=0 --sort=name -czf dist/vlmr-launcher-linux-x86_64.tar.gz.tmp vlmr-launcher
mv dist/vlmr-launcher-linux-x86_64.tar.gz.tmp dist/vlmr-launcher-linux-x86_64.tar.gz
echo "release-linux: dist/vlmr-launcher-linux-x86_64.tar.gz"
