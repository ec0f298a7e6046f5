#!/bin/sh
# Makes the prefix the Windows cross-build finds its libraries in: SDL2 (static, with
# SDL2main) built from Debian's libsdl2 source package and GoogleTest built from Debian's
# googletest sources, both with cmake/mingw-w64-x86_64.cmake. For the tests under Wine,
# which has no tar.exe, it also builds the one Windows 10 and 11 ship, libarchive's bsdtar,
# from Debian's libarchive source package, as bin/tar.exe. Installs the Debian packages
# that needs (run as root, or with sudo available).
#
# The prefix lives outside the checkout, in ${VLMR_WIN_CACHE:-$HOME/.cache/vlmr-win}, one
# folder per pair of versions; a finished one is reused as it is, and tar.exe is built again
# only for another libarchive or zlib. The path of the prefix is the last line on stdout,
# everything else goes to stderr:
#
#   cmake -G Ninja -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH="$(sh tools/win_deps.sh)"
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

exec 3>&1 1>&2

say() { echo "win_deps: $*"; }
die() { say "$*"; exit 1; }

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

PACKAGES="g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build googletest libstb-dev
wine64 libgnutls30 xvfb libz-mingw-w64-dev"
SRC_LIST=/etc/apt/sources.list.d/vlmr-deb-src.sources
MAIN_LIST=/etc/apt/sources.list.d/debian.sources

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
updated=""
if [ -n "$missing" ]; then
    say "installing$missing"
    $SUDO apt-get update -q
    updated=1
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# The versions name the prefix. Both come from local state: GoogleTest's from the installed
# package, SDL2's from the candidate of the runtime library, as the version of its source
# (the record says "Source: libsdl2 (<version>)" when the binary has a version of its own).
# libarchive's, found the same way, and zlib's name the build of tar.exe inside it.
gtest_ver=$(dpkg-query -W -f='${Version}' googletest)
zlib_ver=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
source_version() {
    apt-cache show --no-all-versions "$1" 2>/dev/null | awk '
        $1 == "Version:" { v = $2 }
        $1 == "Source:" && $3 ~ /^\(/ { s = substr($3, 2, length($3) - 2) }
        END { print (s != "" ? s : v) }'
}
name_prefix() {
    sdl_ver=$(source_version libsdl2-2.0-0)
    la_ver=$(source_version libarchive13)
    prefix=${VLMR_WIN_CACHE:-$HOME/.cache/vlmr-win}/sdl2-$sdl_ver-gtest-$gtest_ver
    tar_mark=$prefix/.tar-libarchive-$la_ver-zlib-$zlib_ver
}
finish_if_built() {
    if [ -e "$prefix/.complete" ] && [ -e "$tar_mark" ]; then
        echo "$prefix" >&3
        exit 0
    fi
}
name_prefix
if [ -z "$sdl_ver" ] || [ -z "$la_ver" ]; then
    # No package lists yet.
    [ -z "$updated" ] || die "apt knows no libsdl2-2.0-0 or libarchive13"
    $SUDO apt-get update -q
    name_prefix
    [ -n "$sdl_ver" ] && [ -n "$la_ver" ] || die "apt knows no libsdl2-2.0-0 or libarchive13"
fi
finish_if_built

# Source packages: a deb-src twin of every deb entry in the main Debian list, when apt
# knows no source for this libsdl2 or libarchive yet (only the ones still to build count).
have_src_of() { apt-cache showsrc "$1" 2>/dev/null | grep -Fqx "Version: $2"; }
have_src() {
    { [ -e "$prefix/.complete" ] || have_src_of libsdl2 "$sdl_ver"; } &&
        { [ -e "$tar_mark" ] || have_src_of libarchive "$la_ver"; }
}
src_configured() {
    grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
        grep -Eiqs '^Types:.*[[:space:]]deb-src([[:space:]]|$)' /etc/apt/sources.list.d/*.sources
}
add_src_list() {
    [ -r "$MAIN_LIST" ] || die "no $MAIN_LIST to take the Debian archive entries from"
    say "adding deb-src entries in $SRC_LIST"
    awk '
        function flush(  i) {
            if (n && deb && enabled) {
                if (out++) print ""
                print "Types: deb-src"
                for (i = 1; i <= n; i++) print field[i]
            }
            n = 0; deb = 0; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1; next }
        tolower($1) == "enabled:" { if (tolower($2) == "no") enabled = 0; next }
        { field[++n] = $0 }
        END { flush(); if (!out) exit 1 }
    ' "$MAIN_LIST" >"$work/src.sources" || die "no deb entries in $MAIN_LIST"
    $SUDO install -m 644 "$work/src.sources" "$SRC_LIST"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vlmr-win-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$work/src"
# As root apt downloads as its sandbox user, which needs to write where the files go.
if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
    chmod 711 "$work"
    chown _apt "$work/src"
fi

if ! have_src; then
    if [ ! -e "$SRC_LIST" ] && ! src_configured; then
        add_src_list
    fi
    $SUDO apt-get update -q
    # Fresh lists may bring a newer libsdl2 (a prefix of its own) or libarchive.
    name_prefix
    finish_if_built
    if ! have_src && [ ! -e "$SRC_LIST" ]; then
        add_src_list
        $SUDO apt-get update -q
    fi
    have_src || die "apt has no source package libsdl2 $sdl_ver or libarchive $la_ver"
fi

toolchain=$root/cmake/mingw-w64-x86_64.cmake
build() { # source folder, build folder, cache entries
    src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@"
    cmake --build "$bld" --parallel 2
    cmake --install "$bld"
}
if [ ! -e "$prefix/.complete" ]; then
    say "building SDL2 $sdl_ver and GoogleTest $gtest_ver into $prefix"
    rm -rf "$prefix"
    mkdir -p "$prefix"
    (cd "$work/src" && apt-get source -q "libsdl2=$sdl_ver")
    sdl_src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
    [ -n "$sdl_src" ] || die "apt-get source left no libsdl2 folder"
    build "$sdl_src" "$work/sdl-build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    build /usr/src/googletest "$work/gtest-build" -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF \
        -DINSTALL_GTEST=ON
    [ -f "$prefix/lib/cmake/SDL2/SDL2Config.cmake" ] || die "SDL2 installed no CMake package"
    [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] || die "GoogleTest installed no CMake package"
    touch "$prefix/.complete"
fi

# tar.exe as Windows has it: bsdtar linked statically, with only what the project's zip
# archives need (zlib's deflate). Every other compressor, crypto, XML and charset library
# is left out. Debian's zlib comes as a DLL and a static library; the static one is named.
# The check whether zlib wants ZLIB_WINAPI would run a Windows program: Debian's doesn't.
if [ ! -e "$tar_mark" ]; then
    say "building bsdtar (libarchive $la_ver, zlib $zlib_ver) into $prefix/bin/tar.exe"
    (cd "$work/src" && apt-get source -q "libarchive=$la_ver")
    la_src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libarchive-*' | head -n 1)
    [ -n "$la_src" ] || die "apt-get source left no libarchive folder"
    zlib=/usr/x86_64-w64-mingw32
    cmake -S "$la_src" -B "$work/la-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DENABLE_TAR=ON -DENABLE_TAR_SHARED=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
        -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF -DENABLE_WERROR=OFF \
        -DENABLE_ZLIB=ON -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" \
        -DZLIB_WINAPI=OFF -DZLIB_WINAPI_WITH_LIB="$zlib/lib/libz.a" \
        -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
        -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZMA=OFF -DENABLE_BZip2=OFF \
        -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF \
        -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_PCREPOSIX=OFF \
        -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE
    cmake --build "$work/la-build" --parallel 2 --target bsdtar
    mkdir -p "$prefix/bin"
    install -m 755 "$work/la-build/bin/bsdtar.exe" "$prefix/bin/tar.exe"
    rm -f "$prefix"/.tar-*
    touch "$tar_mark"
fi
say "done"
echo "$prefix" >&3
