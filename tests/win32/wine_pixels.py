#!/usr/bin/python3
"""Pixel checks of tests/win32/dpi_wine.sh, on pictures ImageMagick's convert reads.

    wine_pixels.py edge-width PICTURE          the mean width, in pixels, of the glyph edges in
                                               the PLAY button's text (10 % to 90 % of each step)
    wine_pixels.py icon-match ICON XPROP_FILE  the sizes of the icons the window shows (xprop's
                                               _NET_WM_ICON, numbers), each with the mean and
                                               largest channel difference from ICON's own
                                               picture of that size ("-" when it has none);
                                               ICON is an .ico, or a DS ROM (.nds) for its
                                               banner's 32 x 32 picture, doubled to 64 x 64

The PLAY button's text is dark on a smooth gold fill: every strong step along a row inside it
is a glyph's edge. A picture drawn at its size has edges as narrow at 150 % as at 100 %; one
stretched from 100 % has them 1.5 times as wide.
"""
import struct
import subprocess
import sys

# The text inside the PLAY button, in the layout's 1100 x 674 units.
PLAY_TEXT = (880, 558, 1056, 600)


def gray(path):
    out = subprocess.run(["convert", path, "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         capture_output=True, check=True).stdout
    magic, w, h, maxval, rest = out.split(maxsplit=4)
    w, h = int(w), int(h)
    return w, h, rest[-w * h:]


def edge_width(path):
    w, h, px = gray(path)
    s = min(w / 1100, h / 674)
    ox, oy = (w - 1100 * s) / 2, (h - 674 * s) / 2
    x0, y0, x1, y1 = (int(round(v * s + o)) for v, o in zip(PLAY_TEXT, (ox, oy, ox, oy)))
    widths = []
    for y in range(y0, y1):
        row = px[y * w + x0:y * w + x1]
        i = 0
        while i < len(row) - 1:
            step = row[i + 1] - row[i]
            if abs(step) < 3:
                i += 1
                continue
            sign = 1 if step > 0 else -1
            j = i
            while j < len(row) - 1 and (row[j + 1] - row[j]) * sign >= 3:
                j += 1
            lo, hi = min(row[i], row[j]), max(row[i], row[j])
            if hi - lo >= 80:  # ink against the fill, not the fill's own shading
                ends = []
                for t in (lo + 0.1 * (hi - lo), lo + 0.9 * (hi - lo)):
                    for k in range(i, j):
                        a, b = row[k], row[k + 1]
                        if (a - t) * (b - t) <= 0 and a != b:
                            ends.append(k + (t - a) / (b - a))
                            break
                if len(ends) == 2:
                    widths.append(abs(ends[1] - ends[0]))
            i = j
    if not widths:
        sys.exit(f"wine_pixels: no glyph edges in {path}")
    print(f"{sum(widths) / len(widths):.3f} {len(widths)}")


def ico_pictures(path):
    """Size -> rows of (r, g, b, a), for the .ico's 32-bit pictures (PNG ones left out)."""
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    pictures = {}
    for n in range(count):
        w, h, _, _, _, bits, size, at = struct.unpack_from("<BBBBHHII", data, 6 + 16 * n)
        image = data[at:at + size]
        if image[:4] == b"\x89PNG" or bits != 32:
            continue
        w = w or 256
        header = struct.unpack_from("<I", image, 0)[0]
        rows = []
        for y in range(w):  # bottom-up
            line = image[header + (w - 1 - y) * w * 4:header + (w - y) * w * 4]
            rows.append([(line[4 * x + 2], line[4 * x + 1], line[4 * x], line[4 * x + 3])
                         for x in range(w)])
        pictures[w] = rows
    return pictures


def banner_pictures(path):
    """The 32 x 32 icon of a DS ROM's banner, and the same doubled, as rows of (r, g, b, a)."""
    data = open(path, "rb").read()
    at = struct.unpack_from("<I", data, 0x68)[0]
    bitmap, palette = data[at + 0x20:at + 0x220], data[at + 0x220:at + 0x240]
    colours = []
    for i in range(16):
        c = struct.unpack_from("<H", palette, 2 * i)[0]
        r, g, b = ((v << 3) | (v >> 2) for v in (c & 31, (c >> 5) & 31, (c >> 10) & 31))
        colours.append((r, g, b, 0 if i == 0 else 255))
    # 4 x 4 tiles of 8 x 8 pixels, two a byte, the low nibble on the left
    small = [[colours[(bitmap[((y // 8) * 4 + x // 8) * 32 + (y % 8) * 4 + (x % 8) // 2]
                       >> (4 * (x % 2))) & 15] for x in range(32)] for y in range(32)]
    return {32: small, 64: [[small[y // 2][x // 2] for x in range(64)] for y in range(64)]}


def icon_match(ico, xprop_file):
    text = open(xprop_file).read()
    numbers = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
    pictures = banner_pictures(ico) if ico.endswith(".nds") else ico_pictures(ico)
    i = 0
    while i + 2 <= len(numbers):
        w, h = numbers[i], numbers[i + 1]
        argb = numbers[i + 2:i + 2 + w * h]
        i += 2 + w * h
        own = pictures.get(w) if w == h else None
        if own is None:
            print(f"{w}x{h} -")
            continue
        diffs = []
        for k, v in enumerate(argb):
            r, g, b, a = own[k // w][k % w]
            shown = ((v >> 16) & 255, (v >> 8) & 255, v & 255, (v >> 24) & 255)
            # colour only counts where the picture is not clear
            channels = (0, 1, 2, 3) if a and shown[3] else (3,)
            diffs += [abs(shown[c] - (r, g, b, a)[c]) for c in channels]
        print(f"{w}x{h} {sum(diffs) / len(diffs):.2f} {max(diffs)}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "edge-width":
        edge_width(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "icon-match":
        icon_match(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
