#!/bin/sh
# Cross-builds the Windows launcher on Debian with mingw-w64:
#
#   sh tools/build-windows.sh            build-win/vlmr-launcher.exe, the program players get
#   sh tools/build-windows.sh --tests    build-win-test/: the same with the tests' trust hooks,
#                                        vlmr-tests.exe, its child and the sample's stand-ins
#
# The program is linked statically (one .exe; it needs only fonts/ beside it). SDL2 and
# GoogleTest for Windows are built once from Debian's sources into a cache outside the
# checkout (tools/win_deps.sh).
set -eu
cd "$(dirname "$0")/.."
dir=build-win
options="-DVLMR_TESTS=OFF -DVLMR_TRUST_TEST_CA=OFF"
if [ "${1:-}" = --tests ]; then
    dir=build-win-test
    options="-DVLMR_TESTS=ON -DVLMR_TRUST_TEST_CA=ON"
fi
sh tools/setup.sh
prefix=$(sh tools/win_deps.sh | tail -n 1)
# -O2: GCC 12 at -O3 warns falsely (-Wrestrict) inside std::string's operator+.
# shellcheck disable=SC2086
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" $options >/dev/null
cmake --build "$dir"
echo "build-windows: $dir/vlmr-launcher.exe is ready"
