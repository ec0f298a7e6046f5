#!/usr/bin/python3
"""Writes a small stand-in DS ROM for trying the launcher and the sample build.

    /usr/bin/python3 tools/sample/make_rom.py OUT.nds [--zip OUT.zip]

The ROM is 64 KiB with a complete header (title, game code, header CRC) and an
icon and title block that holds a 32 x 32 picture: a crescent moon and stars over
a hill with a lit house. It holds no game code. With --zip, a zip archive holding
a short read-me and the ROM is written as well.
"""
import math
import struct
import sys
import zipfile

ROM_SIZE = 0x10000
ARM9_OFFSET, ARM9_SIZE = 0x4000, 0x1000
ARM7_OFFSET, ARM7_SIZE = 0x5000, 0x1000
BANNER_OFFSET = 0x8000
BANNER_SIZE = 0x840  # block version 1: header, icon, palette, six titles

TITLE = b"VELMORA"
GAME_CODE = b"AVRP"
MAKER_CODE = b"VR"
BANNER_TITLE = "Velmora Ravere\nStand-in ROM\nVelmora Ravere project"


def crc16(data):
    """CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF), the DS header CRC."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def bgr555(r, g, b):
    return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)


# Palette index: colour. Index 0 is transparent.
PALETTE = [
    (0, 0, 0),         # 0 transparent
    (14, 16, 44),      # 1 frame
    (22, 28, 78),      # 2 sky, high
    (34, 50, 118),     # 3 sky, middle
    (62, 86, 156),     # 4 sky, low
    (250, 248, 232),   # 5 star
    (250, 236, 162),   # 6 moon
    (214, 184, 98),    # 7 moon, shaded rim
    (18, 64, 40),      # 8 hill, shadow
    (38, 108, 56),     # 9 hill
    (96, 166, 72),     # 10 hill, lit edge
    (34, 58, 86),      # 11 far hills
    (255, 196, 64),    # 12 window light
    (52, 40, 56),      # 13 house
    (120, 58, 50),     # 14 roof
    (140, 170, 220),   # 15 star glow
]


def draw_icon():
    """The icon as 32 rows of 32 palette indices."""
    px = [[0] * 32 for _ in range(32)]

    def inside_frame(x, y):
        # A square with its corners rounded off (radius 4).
        r = 4
        cx = min(max(x, r), 31 - r)
        cy = min(max(y, r), 31 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    for y in range(32):
        for x in range(32):
            if not inside_frame(x, y):
                continue
            # Sky in three bands with a dithered seam between them.
            if y < 9 or (y < 11 and (x + y) % 2 == 0):
                px[y][x] = 2
            elif y < 17 or (y < 19 and (x + y) % 2 == 0):
                px[y][x] = 3
            else:
                px[y][x] = 4

    # Stars, two of them with a small glow.
    for x, y in ((5, 5), (12, 3), (3, 10), (28, 19), (16, 8), (4, 15)):
        px[y][x] = 5
    for x, y in ((12, 3), (4, 15)):
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            px[y + dy][x + dx] = 15

    # Crescent moon: a disc with a smaller disc cut out of its upper right.
    for y in range(32):
        for x in range(32):
            d_moon = (x - 21.0) ** 2 + (y - 11.0) ** 2
            d_cut = (x - 25.0) ** 2 + (y - 8.0) ** 2
            if d_moon <= 7.5 ** 2 and d_cut > 6.4 ** 2:
                rim = d_moon > 6.4 ** 2 or d_cut <= 7.3 ** 2
                px[y][x] = 7 if rim else 6

    # Far hills, then the near hill with its lit crest.
    for x in range(32):
        far_top = round(22 - 2.5 * math.exp(-((x - 21) / 4.0) ** 2) - 4 * math.exp(-((x - 31) / 5.0) ** 2))
        near_top = round(19 + ((x - 9) / 7.5) ** 2)
        for y in range(32):
            if px[y][x] == 0:
                continue
            if y >= near_top:
                if y == near_top or y == near_top + 1 and x % 3 == 0:
                    px[y][x] = 10
                elif y > 26 and x < 14 or y > 28:
                    px[y][x] = 8
                else:
                    px[y][x] = 9
            elif y >= far_top:
                px[y][x] = 11

    # A small house on the crest, with a lit window.
    for y in range(15, 20):
        for x in range(6, 13):
            px[y][x] = 13
    for y, (x0, x1) in ((12, (9, 9)), (13, (8, 10)), (14, (7, 11)), (15, (6, 12))):
        for x in range(x0, x1 + 1):
            px[y][x] = 14
    for y in (16, 17):
        for x in (8, 9):
            px[y][x] = 12
    px[16][11] = 12

    # The frame line along the edge of the rounded square.
    for y in range(32):
        for x in range(32):
            if px[y][x] == 0:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if not (0 <= nx < 32 and 0 <= ny < 32) or not inside_frame(nx, ny):
                    px[y][x] = 1
                    break
    return px


def icon_bytes(px):
    """4 x 4 tiles of 8 x 8 pixels, tiles row by row; 4 bytes per tile row,
    the low nibble holds the left pixel of the two."""
    out = bytearray(512)
    for y in range(32):
        for x in range(32):
            tile = (y // 8) * 4 + x // 8
            at = tile * 32 + (y % 8) * 4 + (x % 8) // 2
            if x % 2 == 0:
                out[at] |= px[y][x] & 0x0F
            else:
                out[at] |= (px[y][x] & 0x0F) << 4
    return bytes(out)


def banner():
    block = bytearray(BANNER_SIZE)
    struct.pack_into("<H", block, 0, 1)  # block version 1
    block[0x20:0x220] = icon_bytes(draw_icon())
    for i, (r, g, b) in enumerate(PALETTE):
        struct.pack_into("<H", block, 0x220 + 2 * i, bgr555(r, g, b))
    title = BANNER_TITLE.encode("utf-16-le")[:0xFE]
    for lang in range(6):  # Japanese, English, French, German, Italian, Spanish
        at = 0x240 + 0x100 * lang
        block[at:at + len(title)] = title
    struct.pack_into("<H", block, 2, crc16(block[0x20:0x840]))
    return bytes(block)


def rom():
    data = bytearray(b"\xff" * ROM_SIZE)
    header = bytearray(0x4000)
    header[0x000:0x00C] = TITLE.ljust(12, b"\0")
    header[0x00C:0x010] = GAME_CODE
    header[0x010:0x012] = MAKER_CODE
    header[0x014] = 0  # chip capacity: 128 KiB, enough for 64 KiB
    struct.pack_into("<4I", header, 0x020, ARM9_OFFSET, 0x02000000, 0x02000000, ARM9_SIZE)
    struct.pack_into("<4I", header, 0x030, ARM7_OFFSET, 0x02380000, 0x02380000, ARM7_SIZE)
    struct.pack_into("<I", header, 0x068, BANNER_OFFSET)
    struct.pack_into("<I", header, 0x080, BANNER_OFFSET + BANNER_SIZE)  # bytes in use
    struct.pack_into("<I", header, 0x084, 0x4000)  # header size
    # The logo area 0x0C0..0x15B stays empty; its CRC is that of what is there.
    struct.pack_into("<H", header, 0x15C, crc16(header[0x0C0:0x15C]))
    struct.pack_into("<H", header, 0x15E, crc16(header[0x000:0x15E]))
    data[0:0x4000] = header

    note = b"Velmora Ravere stand-in ROM, made for trying the launcher. It holds no game.\n"
    for offset, size in ((ARM9_OFFSET, ARM9_SIZE), (ARM7_OFFSET, ARM7_SIZE)):
        data[offset:offset + size] = (note * (size // len(note) + 1))[:size]
    data[BANNER_OFFSET:BANNER_OFFSET + BANNER_SIZE] = banner()
    return bytes(data)


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    usage = "usage: make_rom.py OUT.nds [--zip OUT.zip]"
    if len(argv) not in (2, 4) or argv[1].startswith("-") or (len(argv) == 4 and argv[2] != "--zip"):
        print(usage, file=sys.stderr)
        return 2
    data = rom()
    try:
        write_file(argv[1], data)
        if len(argv) == 4:
            with zipfile.ZipFile(argv[3], "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("read-me.txt", "A stand-in Velmora ROM for trying the launcher.\n")
                z.writestr("velmora.nds", data)
    except OSError as e:
        print("make_rom: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
