#!/bin/sh
# Lists the includes of the launcher's rooms, shared/ and platform/, and fails on one that
# reaches a floor above its own. The floors, lowest first: platform/ knows the OS and uses no
# other; shared/, which the game builds without the launcher, uses platform/; the launcher's
# rooms use both, and among themselves core uses no other room (and neither SDL nor threads),
# ui and work use core, screen uses ui, core and work, app uses them all.
#   sh tools/check-rooms.sh [--list]
set -eu
cd "$(dirname "$0")/.."
list=0
[ "${1:-}" = --list ] && list=1

# ROOM: the rooms its files may include from.
allowed() {
    case $1 in
        core) echo "core" ;;
        ui) echo "ui core" ;;
        work) echo "work core" ;;
        screen) echo "screen ui core work" ;;
        app) echo "app screen ui core work" ;;
    esac
}

# FILE INCLUDE: the repository's file the compiler finds for it, as the build's include paths
# (the file's own folder, then launcher/, shared/, platform/ and the root) order them; nothing
# for a library's or a generated header.
lands() {
    for base in "$(dirname "$1")" launcher shared platform .; do
        if [ -f "$base/$2" ]; then
            realpath -m --relative-to=. "$base/$2"
            return
        fi
    done
}

# PATH: its floor, "launcher/ROOM", "shared" or "platform"; nothing for anything else.
floor_of() {
    case $1 in
        launcher/*/*) room=${1#launcher/} && echo "launcher/${room%%/*}" ;;
        shared/*) echo shared ;;
        platform/*) echo platform ;;
    esac
}

bad=0
fail() {
    echo "check-rooms: $1" >&2
    bad=1
}

for room in core ui work screen app; do
    [ -d "launcher/$room" ] || { echo "check-rooms: launcher/$room is missing" >&2; exit 1; }
done
files=$(find launcher shared platform -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.rc' \) |
    LC_ALL=C sort)
for file in $files; do
    from=$(floor_of "$file")
    includes=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' "$file")
    for inc in $includes; do
        [ "$list" = 1 ] && echo "$file: $inc"
        # the lowest room is plain records and decisions
        if [ "$from" = launcher/core ]; then
            case $inc in
                SDL*.h | thread | mutex | condition_variable | future)
                    fail "$file includes <$inc>: core uses neither SDL nor threads" ;;
            esac
        fi
        target=$(lands "$file" "$inc")
        [ -n "$target" ] || continue
        to=$(floor_of "$target")
        case $from:$to in
            launcher/*:launcher/*)
                case " $(allowed "${from#launcher/}") " in
                    *" ${to#launcher/} "*) ;;
                    *) fail "$file includes $inc: ${from#launcher/} may not use ${to#launcher/}" ;;
                esac
                ;;
            shared:launcher/*) fail "$file includes $inc: shared/ may not use the launcher" ;;
            platform:launcher/* | platform:shared)
                fail "$file includes $inc: platform/ may not use ${to%%/*}/" ;;
        esac
    done
done
# A launcher header reached by a bare name would slip past the check above.
stray=$(find launcher -maxdepth 1 -type f)
[ -z "$stray" ] || fail "files outside the rooms: $stray"
[ "$bad" = 0 ] && echo "check-rooms: every floor includes only floors below it"
exit "$bad"
