#!/bin/sh
# Sets up what is missing, checks that the launcher's rooms keep to their floors
# (tools/check-rooms.sh) and that the program builds with CMake's default generator in
# build-plain/, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-test/, and runs every test and a short run of each fuzzer; then cross-builds the
# Windows program and runs its tests under Wine (tools/test-windows.sh).
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
# no room of the launcher includes a room above it
sh tools/check-rooms.sh
# a newcomer's first command: CMake's own default generator (Make), the program alone
env -u CMAKE_GENERATOR cmake -S . -B build-plain -DVLMR_TESTS=OFF >/dev/null
cmake --build build-plain --target vlmr-launcher --parallel "$(nproc)"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVLMR_SANITIZE=ON -DVLMR_TRUST_TEST_CA=ON
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j2
# a few seconds of each parser's fuzzer: a smoke run (sh tools/fuzz.sh for a long one)
sh tools/fuzz.sh 5
# a few kills of the launcher during an update (sh tools/kill-trial.sh for the full 200)
sh tools/kill-trial.sh 10 build-test/vlmr-launcher
sh tools/test-windows.sh
