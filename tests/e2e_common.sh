# Shared by the window tests, sourced once `failures` (0) and `xvfb_pid` ("") are set:
# failures counted, waits that end as soon as their state is there, Xvfb on a free display.

# A first start speaks the desktop's language: this desktop speaks English.
export LC_ALL=C.UTF-8

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Waits (at most $2 tenths of a second) until the shell test $1 holds. The limits are for a
# hang only: every wait ends as soon as the state it waits for is there.
wait_for() {
    i=0
    while [ "$i" -lt "$2" ]; do
        eval "$1" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# Minutes, in tenths of a second: how long a state may take on a very busy machine.
SHORT=1200
LONG=6000

# Xvfb with one screen of $2 (WIDTHxHEIGHT) on the first free display of the nine from $1,
# further arguments passed on to it; DISPLAY and xvfb_pid name it. A display that never comes
# ends the test.
start_xvfb() {
    # sh has no local variables: these names are this function's own
    xvfb_first=$1
    xvfb_size=$2
    shift 2
    xvfb_n=$xvfb_first
    while [ "$xvfb_n" -lt $((xvfb_first + 8)) ]; do
        [ -e "/tmp/.X11-unix/X$xvfb_n" ] || [ -e "/tmp/.X$xvfb_n-lock" ] || break
        xvfb_n=$((xvfb_n + 1))
    done
    Xvfb ":$xvfb_n" -screen 0 "${xvfb_size}x24" -nolisten tcp "$@" >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$xvfb_n"
    wait_for "xdotool getmouselocation >/dev/null 2>&1" "$SHORT" ||
        { echo "FAIL: Xvfb did not start"; exit 1; }
}
