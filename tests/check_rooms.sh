#!/bin/sh
# tools/check-rooms.sh on copies of the tree with one include planted each: an include that
# reaches a floor above fails with its reason, one that reaches down passes.
#   sh tests/check_rooms.sh SOURCE_DIR
set -eu
src=$(CDPATH='' cd -- "${1:?usage: check_rooms.sh SOURCE_DIR}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# NAME FILE LINE WANT: LINE put at the top of FILE (made when missing) in a fresh copy;
# WANT is "pass" or the words the failure must say.
plant() {
    copy="$tmp/$1"
    mkdir -p "$copy/tools"
    cp -R "$src/launcher" "$src/shared" "$src/platform" "$copy/"
    cp "$src/tools/check-rooms.sh" "$copy/tools/"
    target="$copy/$2"
    mkdir -p "$(dirname "$target")"
    { printf '%s\n' "$3"; [ ! -f "$target" ] || cat "$target"; } >"$target.new"
    mv "$target.new" "$target"
    if sh "$copy/tools/check-rooms.sh" >"$copy/out" 2>&1; then got=pass; else got=fail; fi
    case $4:$got in
        pass:pass) ;;
        pass:fail) echo "FAIL $1: the check refused a downward include:" && cat "$copy/out"
                   failures=$((failures + 1)) ;;
        *:pass) echo "FAIL $1: the check let it pass" && failures=$((failures + 1)) ;;
        *:fail)
            if grep -qF -- "$4" "$copy/out"; then :; else
                echo "FAIL $1: the check failed without saying \"$4\":" && cat "$copy/out"
                failures=$((failures + 1))
            fi
            ;;
    esac
    rm -rf "$copy"
}

plant "unchanged tree" shared/update.h '' pass
plant "shared into a room" shared/update_archive.cpp '#include "work/work.h"' \
    "shared/update_archive.cpp includes work/work.h: shared/ may not use the launcher"
plant "shared into a room by its full path" shared/controls.h '#include "launcher/core/core.h"' \
    "shared/ may not use the launcher"
plant "a new shared header into a room" shared/update_more.h '#include "ui/ui.h"' \
    "shared/update_more.h includes ui/ui.h: shared/ may not use the launcher"
plant "platform into a room" platform/platform_log.cpp '#include "core/text.h"' \
    "platform/platform_log.cpp includes core/text.h: platform/ may not use launcher/"
plant "the system's platform into shared" platform/posix/platform_posix.cpp '#include "update.h"' \
    "platform/posix/platform_posix.cpp includes update.h: platform/ may not use shared/"
plant "platform into shared by a relative path" platform/win32/win32_text.h \
    '#include "../../shared/controls.h"' "platform/ may not use shared/"
plant "a room into one above" launcher/core/ini.cpp '#include "screen/screen.h"' \
    "core may not use screen"
plant "core and SDL" launcher/core/news.cpp '#include <SDL.h>' "core uses neither SDL nor threads"
plant "shared onto platform" shared/controls.cpp '#include "platform.h"' pass
plant "a room onto shared" launcher/work/work_scan.cpp '#include "update.h"' pass
plant "a room onto one below" launcher/screen/keys.cpp '#include "work/work.h"' pass

[ "$failures" = 0 ] && echo "check_rooms: every planted include judged as it should be"
exit "$failures"
