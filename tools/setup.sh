#!/bin/sh
# Installs what building and testing the launcher needs on Debian 12 (run as root, or with
# sudo available), then fetches the two fonts from the npm registry into fonts/.
#   sh tools/setup.sh [--run]
# With --run only what building and running it needs (tools/run.sh): a newcomer's first
# window doesn't wait for the test stack (sanitizers, Xvfb, weston, ImageMagick, GoogleTest).
set -eu
cd "$(dirname "$0")/.."

# building and running: the compiler, CMake with Make (its default) and Ninja, SDL2, stb,
# libcurl, zlib, D-Bus, unzip for the update, and python3 for the fonts and the sample project
RUN_PACKAGES="g++ cmake make ninja-build pkg-config libsdl2-dev libstb-dev libcurl4-openssl-dev zlib1g-dev
libdbus-1-dev python3 python3-fonttools ca-certificates unzip"
# testing, on top
TEST_PACKAGES="dbus-daemon libgtest-dev libarchive-tools openssl git
xvfb xdotool x11-utils x11-xserver-utils libx11-dev weston imagemagick clang libclang-rt-14-dev"
case "${1:-}" in
    --run) PACKAGES=$RUN_PACKAGES ;;
    "") PACKAGES="$RUN_PACKAGES $TEST_PACKAGES" ;;
    *) echo "usage: sh tools/setup.sh [--run]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# npm may come with a Node.js that is not Debian's; only its absence matters.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi

sh tools/fetch_fonts.sh
