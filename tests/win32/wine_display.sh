# Shared by the Wine window tests (dpi_wine.sh, long_path_wine.sh), sourced with $work (a
# scratch folder they own) set: Xvfb, a Wine prefix per DPI, the launcher started and followed
# through its trace (VLMR_LAUNCHER_TRACE), and failures counted.
wine=/usr/lib/wine/wine64
failures=0
xvfb_pid=""
launcher_pid=""

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
. "$repo/tests/e2e_common.sh"

stop_display() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

# Xvfb with one screen of $1 (WIDTHxHEIGHT) on a free display number.
start_display() {
    stop_display
    start_xvfb 71 "$1"
}

# A Wine prefix whose display has $1 DPI (Wine reads HKCU\Control Panel\Desktop\LogPixels when
# it starts), made once; WINEPREFIX names it from then on. Made with the display already up:
# Wine's desktop process keeps the display it was started with.
use_dpi() {
    export WINEPREFIX="$work/prefix-$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    [ -d "$WINEPREFIX" ] && return 0
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
        </dev/null >/dev/null 2>&1 || fail "couldn't set Wine's DPI to $1"
    /usr/lib/wine/wineserver -w
}

trace="$work/trace.txt"
export VLMR_LAUNCHER_TRACE="$(winpath "$trace")"
unset VLMR_LAUNCHER_HEADLESS VLMR_LAUNCHER_DEMO VLMR_LAUNCHER_SHOT SDL_VIDEODRIVER

# The last line of one kind the trace has: install, screen, focus or window.
shown() { [ -f "$trace" ] && tr -d '\r' <"$trace" | grep "^$1: " | tail -n 1; }

# Starts the launcher $1 (its full path; Wine takes even one deeper than 260 characters from
# here) showing the demo preset $2 ("": a real run), and waits for its first frame; $wid is
# then its X window.
start_launcher() {
    rm -f "$trace"
    if [ -n "$2" ]; then
        (cd "$work" && VLMR_LAUNCHER_DEMO="$2" exec "$wine" "$1") </dev/null \
            >>"$work/launcher.log" 2>&1 &
    else
        (cd "$work" && exec "$wine" "$1") </dev/null >>"$work/launcher.log" 2>&1 &
    fi
    launcher_pid=$!
    wid=""
    wait_for '[ -n "$(shown window)" ] || ! kill -0 "$launcher_pid" 2>/dev/null' "$LONG"
    [ -n "$(shown window)" ] &&
        wait_for 'wid=$(xdotool search --name "^Velmora Ravere$" 2>/dev/null | head -n 1); [ -n "$wid" ]' "$SHORT"
}

stop_launcher() {
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null
    launcher_pid=""
    /usr/lib/wine/wineserver -k 2>/dev/null
    /usr/lib/wine/wineserver -w 2>/dev/null
}

# Ends what the test started: the launcher, each prefix's Wine, Xvfb, the scratch folder.
finish() {
    [ -n "$launcher_pid" ] && kill -KILL "$launcher_pid" 2>/dev/null
    for prefix in "$work"/prefix-*; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null
    done
    stop_display
    rm -rf "$work"
}

# The test's end: what went wrong, with the launcher's output and last trace, and its status.
report() {
    if [ "$failures" -ne 0 ]; then
        echo "--- launcher output"
        tail -n 40 "$work/launcher.log" 2>/dev/null
        echo "--- the last launcher's trace"
        tail -n 20 "$trace" 2>/dev/null
        exit 1
    fi
    echo "$1: all steps passed"
}
