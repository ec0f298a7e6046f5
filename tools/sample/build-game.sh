#!/bin/sh
# Velmora Ravere build tool: checks the ROM, takes the game's code out of it and puts
# the game folder together. BUILD.sh runs it once the build tools are there:
#
#   sh tools/build-game.sh ROM       (ROM relative to the project folder: .nds, or a .zip holding one)
#
# Output lines as BUILD.sh describes them; exit code 0 when game/ is ready, 1 after a
# "BUILD FAILED" line. Steps and reasons go to build/build.log.
#
# Stand-in for Linux test runs: the game's code is taken out of the ROM but not
# recompiled, and the game installed as game/vlmr is tools/vlmr-game.sh.
set -u

CDPATH='' cd -- "$(dirname -- "$0")/.." || exit 3
LOG=build/build.log
python=${VLMR_BUILD_PYTHON:-/usr/bin/python3}
pace=${VLMR_SAMPLE_BUILD_PACE:-0.2}
case $pace in
    '' | . | *[!0-9.]* | *.*.*) pace=0.2 ;;
esac

log() {
    printf '%s %s\n' "$(date '+%H:%M:%S')" "$*" >>"$LOG" 2>/dev/null
}

fail() {
    printf 'BUILD FAILED: %s\n' "$1"
    log "BUILD FAILED: $1"
    exit 1
}

step() {
    printf 'progress %s %s\n' "$1" "$2"
    log "$2"
    case $1:$pace in
        1:*) ;;
        *[1-9]*) sleep "$pace" ;;
    esac
}

# Small jobs on ROM files: "take ROM OUT" (the .nds itself, or the first whole .nds in a zip),
# "check NDS" (a DS image: header CRC) and "extract NDS FOLDER" (the ARM9 and ARM7 code).
# A failure prints its reason and exits 1.
rom_tool() {
    "$python" - "$@" <<'PY'
import os, shutil, struct, sys, zipfile

def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc

def stop(reason):
    print(reason)
    sys.exit(1)

job, path = sys.argv[1], sys.argv[2]
try:
    if job == "take":
        out = sys.argv[3]
        if zipfile.is_zipfile(path):
            with zipfile.ZipFile(path) as z:
                names = [i for i in z.infolist() if not i.is_dir() and i.filename.lower().endswith(".nds")]
                if not names:
                    stop("%s holds no .nds ROM" % path)
                # the first whole DS image, as the launcher takes it; else the first one
                def whole(info):
                    with z.open(info) as src:
                        head = src.read(0x160)
                    return len(head) == 0x160 and crc16(head[:0x15E]) == struct.unpack_from("<H", head, 0x15E)[0]
                taken = next((i for i in names if whole(i)), names[0])
                with z.open(taken) as src, open(out, "wb") as dst:
                    shutil.copyfileobj(src, dst)
                print("took %s out of the zip" % taken.filename)
        elif path.lower().endswith(".zip"):
            stop("%s isn't a readable zip archive" % path)
        else:
            shutil.copyfile(path, out)
            print("copied")
    elif job == "check":
        with open(path, "rb") as f:
            head = f.read(512)
        if len(head) < 512:
            stop("the ROM is too small to be a DS ROM")
        stored = struct.unpack_from("<H", head, 0x15E)[0]
        if crc16(head[:0x15E]) != stored:
            stop("this isn't a DS ROM (its header check fails)")
        title = head[0:12].rstrip(b"\0").decode("ascii", "replace")
        print("title %s, game code %s" % (title, head[12:16].decode("ascii", "replace")))
    elif job == "extract":
        folder = sys.argv[3]
        size = os.path.getsize(path)
        os.makedirs(folder, exist_ok=True)
        with open(path, "rb") as f:
            head = f.read(0x40)
            for name, at in (("arm9.bin", 0x20), ("arm7.bin", 0x30)):
                offset, _, _, length = struct.unpack_from("<4I", head, at)
                if offset < 0x200 or length == 0 or offset + length > size:
                    stop("the ROM's %s code lies outside the file (is the ROM cut short?)" % name[:4].upper())
                f.seek(offset)
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(f.read(length))
        print("ARM9 and ARM7 code in %s" % folder)
except OSError as e:
    stop("%s: %s" % (e.filename or path, e.strerror))
PY
}

[ "$#" -eq 1 ] || fail "tools/build-game.sh needs the ROM path"
rom=$1

step 0.08 "Checking the build tools"
"$python" -c 'import zipfile, struct' 2>/dev/null || fail "$python can't run (the build needs python3)"
[ -f tools/vlmr-game.sh ] || fail "tools/vlmr-game.sh is missing: this folder isn't a whole project"

step 0.12 "Checking your ROM"
[ -e "$rom" ] || fail "$rom not found"
[ -f "$rom" ] || fail "$rom isn't a file"
[ -r "$rom" ] || fail "$rom can't be read"
said=$(rom_tool take "$rom" build/rom.nds) || fail "$said"
log "$rom: $said"

step 0.18 "Checking the ROM"
said=$(rom_tool check build/rom.nds) || fail "$rom: $said"
log "$said"

step 0.25 "Extracting the game's code"
said=$(rom_tool extract build/rom.nds build/code) || fail "$said"
log "$said"

step 0.4 "Recompiling it to C (about a minute)"
if [ -n "${VLMR_SAMPLE_BUILD_FAIL:-}" ]; then
    fail "$VLMR_SAMPLE_BUILD_FAIL"
fi
log "nothing to recompile in this stand-in build"

step 0.6 "Compiling (the first time takes a while; later builds only redo what changed)"
log "nothing to compile in this stand-in build"

step 0.9 "Putting the game folder together"
mkdir -p game/data || fail "can't create game/data"
{ cp tools/vlmr-game.sh game/vlmr.new && chmod 755 game/vlmr.new && mv -f game/vlmr.new game/vlmr; } ||
    fail "can't write game/vlmr"
{ cp build/rom.nds game/data/vlmr.nds.new && mv -f game/data/vlmr.nds.new game/data/vlmr.nds; } ||
    fail "can't write game/data/vlmr.nds"
# The release notes and menu translations of this version go with the game.
for folder in notes lang; do
    if [ -d "$folder" ]; then
        { mkdir -p "game/$folder" && cp -R "$folder/." "game/$folder/"; } || fail "can't copy $folder to game/$folder"
    fi
done
if [ "${VLMR_SAMPLE_BUILD_NEW_LAUNCHER:-}" = 1 ] && [ -f game/vlmr-launcher ]; then
    { cp game/vlmr-launcher game/vlmr-launcher.new && chmod 755 game/vlmr-launcher.new &&
        mv -f game/vlmr-launcher.new game/vlmr-launcher; } || fail "can't replace game/vlmr-launcher"
    log "game/vlmr-launcher replaced"
fi
log "game/vlmr and game/data/vlmr.nds are in place"

step 1 "Done"
exit 0
