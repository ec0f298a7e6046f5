#!/bin/sh
# Cross-builds the Windows launcher on Debian with mingw-w64: build-win/vlmr-launcher.exe,
# linked statically (one .exe; it needs only fonts/ beside it), and the Windows tests
# (build-win/vlmr-tests.exe, run by tools/test-windows.sh). SDL2 and GoogleTest for Windows
# are built once from Debian's sources into a cache outside the checkout (tools/win_deps.sh).
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
prefix=$(sh tools/win_deps.sh | tail -n 1)
# -O2: GCC 12 at -O3 warns falsely (-Wrestrict) inside std::string's operator+.
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DVLMR_TRUST_TEST_CA=ON >/dev/null
cmake --build build-win
echo "build-windows: build-win/vlmr-launcher.exe is ready"
