#!/bin/sh
# Rows of throughput. The ROM copy: a 256 MiB file of random bytes copied by the launcher's
# work_copy_file (bench-copy) and by cp, on one filesystem, after an untimed copy by each. The
# update apply at three scales (256 files of 1 MiB; 2,000 small files; 20,000 small files and a
# 200 MB file): the archive checked and applied as the worker does it (bench-apply) and by hand,
# unzip -q into a folder then cp -r into the project; seconds. The launcher's programs time
# their work alone, without their start; cp's start is taken off its copy's time too.
# Every result is checked against its source. BENCH_RUNS runs, the two in turn, each from the
# same state with the disk synced.
#   sh bench/row_8_copy.sh
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
build=${BENCH_BUILD:-build-bench}
runs=${BENCH_RUNS:-5}

bench_build_missing 8 bench-copy bench-apply bench-time vlmr-launcher
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=268435456
rom=$work/rom.nds
echo "row 8: a 256 MiB ROM" >&2
head -c "$size" /dev/urandom >"$rom"

# The copy must be the ROM, whole; it goes once checked, and the disk is synced after it.
check_copy() {
    have=$(wc -c <"$work/copy")
    if [ "$have" -ne "$size" ] || ! cmp -s "$work/copy" "$rom"; then
        echo "row 8: WRONG: the copy by $1 is not the ROM ($have bytes of $size)" >&2
        exit 1
    fi
    rm -f "$work/copy"
    sync
}
# "WALL CPU" of a copy by the launcher's program, which times the copy itself, without its
# start (the launcher runs already), then of one by cp followed by a sync of the copied file
# (the launcher's copy is on the disk before it takes its name; cp's alone is not), less a bare
# start of both (cp --version, sync --version) just before.
copy_launcher() {
    out=$("$build/bench-copy" "$rom" "$work/copy")
    check_copy bench-copy
    echo "$out"
}
copy_reference() {
    "$build/bench-time" "$work/bare" sh -c 'cp --version && sync --version' >/dev/null
    "$build/bench-time" "$work/time" sh -c 'cp "$1" "$2" && sync "$2"' sh "$rom" "$work/copy"
    check_copy cp
    cat "$work/time" "$work/bare" | tr '\n' ' ' | awk '{ printf "%.6f %.6f\n", $1 - $3, $2 - $4 }'
}
mib() { echo "$size $1" | awk '{ printf "%.1f", $1 / 1048576 / $2 }'; }

# the page cache holds the ROM for every timed run alike
copy_launcher >/dev/null
copy_reference >/dev/null
l_rate='' r_rate=''
i=1
while [ "$i" -le "$runs" ]; do
    echo "row 8: copy, run $i of $runs" >&2
    out=$(copy_launcher)
    l_rate="$l_rate $(mib "${out% *}")"
    out=$(copy_reference)
    r_rate="$r_rate $(mib "${out% *}")"
    i=$((i + 1))
done
bench_row "ROM copy, 256 MiB" MiB/s "$l_rate" "cp, then sync of the copy" "$r_rate" ">=" 0.95

# The project before the update: small, with the folders the player owns and, in game/, the
# launcher, whose own program puts the new version in place.
base=$work/base
mkdir -p "$base/src" "$base/game" "$base/rom" "$base/update"
printf 'echo old\n' >"$base/BUILD.sh"
chmod +x "$base/BUILD.sh"
printf 'old a\n' >"$base/src/a.c"
printf 'only in the old version\n' >"$base/src/only-old.c"
printf 'settings\n' >"$base/game/vlmr.ini"
cp "$build/vlmr-launcher" "$base/game/vlmr-launcher"

# A fresh copy of the project with the archive in place, all on the disk.
fresh_project() {
    rm -rf "$work/project" "$work/unpacked"
    cp -r "$base" "$work/project"
    ln "$work/update.zip" "$work/project/update/download.zip"
    sync
}

# The new version in place, and the player's folder kept (the old-only file too: no list of
# an earlier update says the old version brought it).
check_project() {
    p=$work/project
    if ! diff -r "$top/data" "$p/data" >/dev/null || ! cmp -s "$top/BUILD.sh" "$p/BUILD.sh" ||
        ! cmp -s "$top/src/a.c" "$p/src/a.c" || [ ! -f "$p/src/only-old.c" ] ||
        [ ! -f "$p/game/vlmr.ini" ]; then
        echo "row 8: WRONG: $1 left the project without the new version" >&2
        exit 1
    fi
}

# The script's work without its checks and its copy of the version before: PROJECT UNPACKED.
# shellcheck disable=SC2016 # expanded by the sh that runs it
by_hand='unzip -q "$1/update/download.zip" -d "$2" && cp -r "$2/velmora-main/." "$1/" && rm -rf "$2"'

# The archive of the tree in $work/tree, one top folder holding the project: its build script,
# a source and the files in data/ that each scale adds.
make_archive() {
    printf 'echo new\n' >"$top/BUILD.sh"
    chmod +x "$top/BUILD.sh"
    printf 'new a\n' >"$top/src/a.c"
    rm -f "$work/update.zip"
    (cd "$work/tree" && zip -0 -r -q "$work/update.zip" velmora-main)
}

# One row: the apply against unzip and cp -r, BENCH_RUNS runs in turn: apply_row MEASURE.
apply_row() {
    l_secs='' r_secs=''
    i=1
    while [ "$i" -le "$runs" ]; do
        echo "row 8: $1, run $i of $runs" >&2
        fresh_project
        out=$("$build/bench-apply" "$work/project")
        check_project bench-apply
        l_secs="$l_secs ${out% *}"
        fresh_project
        "$build/bench-time" "$work/time" sh -c "$by_hand" sh "$work/project" "$work/unpacked" >&2
        check_project "unzip and cp -r"
        read -r wall _ <"$work/time"
        r_secs="$r_secs $wall"
        i=$((i + 1))
    done
    rm -rf "$work/project"
    bench_row "$1" s "$l_secs" "unzip -q, cp -r" "$r_secs" "<=" 1.0
}

top=$work/tree/velmora-main

# 256 MiB in 256 files of 1 MiB: the ROM's bytes.
echo "row 8: a 256 MiB update archive" >&2
rm -rf "$work/tree"
mkdir -p "$top/src"
(cd "$top" && split -b 1048576 -d -a 3 "$rom" part)
n=0
for part in "$top"/part*; do
    folder=$top/data/$(printf '%02d' $((n / 16)))
    mkdir -p "$folder"
    mv "$part" "$folder/"
    n=$((n + 1))
done
make_archive
apply_row "update apply, 256 MiB archive"

# A fresh tree of BYTES of the ROM in files of SIZE, 20 to a folder: small_files BYTES SIZE.
small_files() {
    rm -rf "$work/tree"
    mkdir -p "$top/src"
    head -c "$1" "$rom" | split -b "$2" -d -a 5 - "$work/small"
    n=0
    for part in "$work"/small*; do
        folder=$top/data/$(printf '%04d' $((n / 20)))
        mkdir -p "$folder"
        mv "$part" "$folder/"
        n=$((n + 1))
    done
}

# A tree of 2,000 small files in 100 folders, as a project's sources are.
echo "row 8: an update archive of 2,000 files" >&2
small_files 8000000 4000
make_archive
apply_row "update apply, 2,000 files"

# 20,000 small files in 1,000 folders and one file of 200 MB.
echo "row 8: an update archive of 20,000 small files and a 200 MB file" >&2
small_files 40000000 2000
head -c 200000000 "$rom" >"$top/data/big.bin"
make_archive
apply_row "update apply, 20,000 files and 200 MB"
