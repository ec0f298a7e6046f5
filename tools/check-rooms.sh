#!/bin/sh
# Lists the includes of each of the launcher's rooms and fails on one that reaches a room above
# it. The floors, lowest first: core uses no other room (and neither SDL nor threads), ui and
# work use core, screen uses ui, core and work, app uses them all.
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

bad=0
for room in core ui work screen app; do
    [ -d "launcher/$room" ] || { echo "check-rooms: launcher/$room is missing" >&2; exit 1; }
    ok=$(allowed "$room")
    for file in launcher/"$room"/*; do
        # "room/header.h" names a launcher header; anything else is shared/, platform/ or a library.
        includes=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/p' "$file")
        for inc in $includes; do
            case $inc in
                */*) to=${inc%%/*} ;;
                *) to="" ;;
            esac
            [ "$list" = 1 ] && echo "$file: $inc"
            if [ -n "$to" ] && [ -d "launcher/$to" ]; then
                case " $ok " in
                    *" $to "*) ;;
                    *) echo "check-rooms: $file includes $inc: $room may not use $to" >&2; bad=1 ;;
                esac
            fi
            # the lowest floor is plain records and decisions
            if [ "$room" = core ]; then
                case $inc in
                    SDL*.h | thread | mutex | condition_variable | future)
                        echo "check-rooms: $file includes <$inc>: core uses neither SDL nor threads" >&2
                        bad=1
                        ;;
                esac
            fi
        done
    done
done
# A launcher header reached by a bare name would slip past the check above.
stray=$(find launcher -maxdepth 1 -type f)
if [ -n "$stray" ]; then
    echo "check-rooms: files outside the rooms: $stray" >&2
    bad=1
fi
[ "$bad" = 0 ] && echo "check-rooms: every room includes only rooms below it"
exit "$bad"
