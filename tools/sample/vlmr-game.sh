#!/bin/sh
# Stand-in for the Velmora Ravere game; the build installs it as game/vlmr.
# It notes each start in game-ran.txt beside itself, with how VLMR_LAUNCHER was set
# (the launcher sets it to 1 when it starts the game), and ends at once.
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
if [ "${VLMR_LAUNCHER+set}" = set ]; then
    how="VLMR_LAUNCHER=$VLMR_LAUNCHER"
else
    how="VLMR_LAUNCHER unset"
fi
printf 'vlmr ran %s\n' "$how" >>"$here/game-ran.txt" || exit 1
printf 'Velmora Ravere (stand-in game): started with %s, noted in %s\n' "$how" "$here/game-ran.txt"
exit 0
