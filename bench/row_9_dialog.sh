#!/bin/sh
# One row: the CPU the launcher takes while its file dialog stays open and nobody touches the
# window, against the same launcher untouched on the same screen. The launcher runs on the
# sample project before a ROM is there (offline: CHOOSE THE ROM); the dialog is a stand-in
# zenity that stays open until it is ended (no session bus here, so no portal). Both are
# measured from /proc for 30 s, after 3 s to come up (and the click). BENCH_RUNS runs, the two
# in turn.
#   sh bench/row_9_dialog.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}
seconds=30

bench_build_missing 9 vlmr-launcher
bench_window_setup :89
hz=$(getconf CLK_TCK)

sh tools/make_sample.sh "$work/sample" "$build/vlmr-launcher" >/dev/null
game=$work/sample/game
offline=$work/no-update-source
mkdir "$work/bin"
dialog_pid=$work/dialog.pid
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 600\n' "$dialog_pid" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

start() {
    PATH="$work/bin:$PATH" VLMR_UPDATE_SOURCE=$offline env -C "$game" ./vlmr-launcher \
        >/dev/null 2>&1 &
    pid=$!
    sleep 3
}

d_ticks= i_ticks= d_cpu= i_cpu=
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 9: run $i of $runs" >&2
    start
    wid=$(xdotool search --name "^Velmora Ravere$" | head -n 1)
    # CHOOSE THE ROM, at 100 % (1100 x 674 on this screen)
    rm -f "$dialog_pid"
    xdotool mousemove --window "$wid" 968 583 click 1
    sleep 1
    [ -s "$dialog_pid" ] || echo "row 9: no dialog open" >&2
    t=$(bench_ticks_over)
    bench_stop
    # the launcher ends its children as it goes; this one is ended by its own number anyway
    [ -s "$dialog_pid" ] && kill "$(cat "$dialog_pid")" 2>/dev/null || true
    d_ticks="$d_ticks $t" d_cpu="$d_cpu $(bench_cpu_ms "$t")"
    start
    t=$(bench_ticks_over)
    bench_stop
    i_ticks="$i_ticks $t" i_cpu="$i_cpu $(bench_cpu_ms "$t")"
    i=$((i + 1))
done
echo "row 9: ticks of 1/$hz s in $seconds s: dialog open$d_ticks, untouched$i_ticks" >&2
bench_row "CPU while the file dialog is open $seconds s (ticks, dialog open:$d_ticks; untouched:$i_ticks; under 1 tick counted as 1)" \
    "ms of CPU a minute" "$d_cpu" "the same launcher untouched" "$i_cpu" "<=" 2
