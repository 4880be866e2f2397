#!/usr/bin/env python3
"""Makes the game's icon: Wompy's smile on the face screen, lit pixels warm white and dark
ones dim, on the black of the game's bars, as square PNGs for the web demo's manifest and
the desktop entry.

  python3 tools/asset_makers/icon.py [--out DIR]    (default: web/icons/)

Writes icon-<size>.png for each size below. Deterministic, like the other makers.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faces import read_face  # noqa: E402
from png_io import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (192, 256, 512)
FACE = "smile"
LIT = (250, 244, 226)
DARK = (48, 50, 62)
BACKGROUND = (0, 0, 0)
GRID = 16


def icon_pixels(rows, size):
    # A margin of one and a half cells all round (room for a launcher's round mask), and a gap
    # between pixels, as the face screen draws them.
    cell = size / (GRID + 3)
    margin = 1.5 * cell
    gap = max(1, round(cell * 0.12))
    pixels = bytearray(BACKGROUND * (size * size))
    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            colour = LIT if ch == "#" else DARK
            x0, y0 = round(margin + c * cell), round(margin + r * cell)
            x1, y1 = round(margin + (c + 1) * cell) - gap, round(margin + (r + 1) * cell) - gap
            for y in range(y0, y1):
                start = (y * size + x0) * 3
                pixels[start:start + (x1 - x0) * 3] = bytes(colour) * (x1 - x0)
    return pixels


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(HERE, "..", "..", "web", "icons"))
    args = parser.parse_args(argv)
    face = read_face(os.path.join(HERE, "faces", FACE + ".txt"))
    rows = face.frames["eyesopen"] if face.blinks else face.frames[""]
    os.makedirs(args.out, exist_ok=True)
    for size in SIZES:
        path = os.path.join(args.out, "icon-%d.png" % size)
        write_png(path, size, size, 3, icon_pixels(rows, size))
        print(os.path.relpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
