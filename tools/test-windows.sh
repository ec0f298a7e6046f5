#!/bin/sh
# Builds the Windows program and its tests (tools/build-windows.sh) and runs the tests under
# Wine, in a fresh Wine prefix, with the tests' local HTTPS server for the WinHTTP cases.
#   sh tools/test-windows.sh [gtest options]   the tests (all of them, and the window, when
#                                              no option is given)
#   sh tools/test-windows.sh --window-only     the window alone
set -eu
cd "$(dirname "$0")/.."
sh tools/build-windows.sh --tests
build=build-win-test
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
sh tests/win32/make_certs.sh "$work" >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log"; exit 1; }
mkdir "$work/root"
/usr/bin/python3 tests/https_server.py --cert "$work/good.pem" --key "$work/good.key" \
    --wrong-cert "$work/wrong.pem" --wrong-key "$work/wrong.key" --root "$work/root" \
    --stranger-cert "$work/stranger.pem" --stranger-key "$work/stranger.key" \
    --port-file "$work/ports" &
server=$!
# Two minutes is a limit for a hang, not a guess at a busy machine's speed.
for _ in $(seq 1200); do
    [ -s "$work/ports" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/ports" ] || { echo "test-windows: the HTTPS server didn't come up in 2 minutes"; exit 1; }

# robocopy.exe=n: Wine otherwise runs its own robocopy (a stub) even where the tests put ours.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;robocopy.exe=n"
wine=/usr/lib/wine/wine64
# Wine names the root of the Linux file system Z:.
export VLMR_TEST_HTTPS_PORTS="$(cat "$work/ports")"
export VLMR_TEST_CA_FILE="Z:$(echo "$work/ca.pem" | tr / '\\')"
export SDL_VIDEODRIVER=dummy
# The Windows sample project, laid out once; each whole-run test works on a copy.
sh tools/make_sample.sh --windows "$build/sample" "$work/sample" "$build/vlmr-launcher.exe" >/dev/null
export VLMR_TEST_WIN_SAMPLE="Z:$(echo "$work/sample" | tr / '\\')"
export VLMR_TEST_WIN_STANDINS="Z:$(echo "$PWD/$build/sample" | tr / '\\')"
"$wine" wineboot --init >/dev/null 2>&1 || true
# WinHTTP checks certificates against the system's root store: the tests' CA joins the store
# of this run's prefix, which goes with the run.
"$wine" "$build/test-child.exe" trust "$VLMR_TEST_CA_FILE" ||
    { echo "test-windows: couldn't add the tests' CA"; exit 1; }
window_only=0
[ "${1:-}" = --window-only ] && window_only=1 && shift
# The tests find fonts/ from the repository root, as the launcher does from its folder.
[ "$window_only" = 1 ] || "$wine" "$build/vlmr-tests.exe" "$@"
# The window, driven with xdotool under Xvfb, as the Linux end-to-end test does (not when only
# some tests were asked for).
[ "$#" -eq 0 ] || exit 0
sh tests/win32/e2e_window_wine.sh "$build" "$PWD"
# The window at the display's scale (Wine at 96 and 144 DPI), the first start's language on a
# German desktop, and the launcher in a project folder deeper than 260 characters.
sh tests/win32/dpi_wine.sh "$build" "$PWD"
sh tests/win32/first_start_wine.sh "$build" "$PWD"
sh tests/win32/long_path_wine.sh "$build" "$PWD"
