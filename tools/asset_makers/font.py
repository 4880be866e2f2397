#!/usr/bin/env python3
"""Builds the pixel font atlas and the inline sprite sheet from their text grids.

Writes content/fonts/pixel_font.png + pixel_font.json and
content/fonts/sprites.png + sprites.json (the format is in
content/fonts/README.md), and a preview of a pangram, every glyph and the
sprites to tools/asset_makers/out/font_sample.png.
"""

import argparse
import json
import os
import sys

from png_io import Canvas
from pixel_font import Font, load_sprites

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

INK = (255, 255, 255, 255)
# Transparent white rather than transparent black: if a renderer ever samples
# the atlas with filtering, the edges fade to white-with-no-alpha instead of
# picking up a dark fringe.
PAPER = (255, 255, 255, 0)
# One empty pixel around every rectangle keeps neighbours from bleeding in.
PADDING = 1
ATLAS_WIDTH = 128


def _next_power_of_two(n):
    p = 1
    while p < n:
        p *= 2
    return p


def pack(glyphs, cell_height):
    """Places glyphs on shelves left to right; returns ({key: (x, y)}, height)."""
    places = {}
    x, y = PADDING, PADDING
    for key, g in glyphs:
        if x + g.width + PADDING > ATLAS_WIDTH:
            x = PADDING
            y += cell_height + PADDING
        places[key] = (x, y)
        x += g.width + PADDING
    return places, _next_power_of_two(y + cell_height + PADDING)


def build_sheet(glyphs, cell_height):
    places, height = pack(glyphs, cell_height)
    canvas = Canvas(ATLAS_WIDTH, height, PAPER)
    for key, g in glyphs:
        px, py = places[key]
        for gy in range(g.height):
            for gx in range(g.width):
                if g.ink(gx, gy):
                    canvas.set(px + gx, py + gy, INK)
    return canvas, places


def _entries_json(entries):
    # One entry per line keeps diffs of the atlas description readable.
    lines = ["    %s: %s" % (json.dumps(k), json.dumps(v, ensure_ascii=False)) for k, v in entries]
    return "{\n" + ",\n".join(lines) + "\n  }"


def _document(head, table_name, entries):
    parts = ["  %s: %s" % (json.dumps(k), json.dumps(v, ensure_ascii=False)) for k, v in head]
    parts.append("  %s: %s" % (json.dumps(table_name), _entries_json(entries)))
    return "{\n" + ",\n".join(parts) + "\n}\n"


def _write_text(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_font(font, out_dir):
    glyphs = sorted(font.glyphs.items())
    canvas, places = build_sheet(glyphs, font.cell_height)
    canvas.save(os.path.join(out_dir, "pixel_font.png"))
    entries = []
    for codepoint, g in glyphs:
        x, y = places[codepoint]
        entries.append((str(codepoint), {
            "Char": chr(codepoint), "X": x, "Y": y, "Width": g.width, "Height": g.height, "Advance": g.advance,
        }))
    head = [
        ("Image", "pixel_font.png"), ("ImageWidth", canvas.width), ("ImageHeight", canvas.height),
        ("CellHeight", font.cell_height), ("Baseline", font.baseline), ("LineHeight", font.line_height),
        ("Fallback", font.fallback),
    ]
    _write_text(os.path.join(out_dir, "pixel_font.json"), _document(head, "Glyphs", entries))


def write_sprites(font, sprites, out_dir):
    items = [(i, sprites[i][1]) for i in sorted(sprites)]
    canvas, places = build_sheet(items, font.cell_height)
    canvas.save(os.path.join(out_dir, "sprites.png"))
    entries = []
    for index, g in items:
        x, y = places[index]
        entries.append((str(index), {
            "Name": sprites[index][0], "X": x, "Y": y, "Width": g.width, "Height": g.height, "Advance": g.advance,
        }))
    head = [
        ("Image", "sprites.png"), ("ImageWidth", canvas.width), ("ImageHeight", canvas.height),
        ("CellHeight", font.cell_height), ("Baseline", font.baseline), ("LineHeight", font.line_height),
    ]
    _write_text(os.path.join(out_dir, "sprites.json"), _document(head, "Sprites", entries))


SAMPLE_LINES = [
    "The quick brown fox jumps over the lazy dog.",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!",
    "Hello, human. Took you long enough\u2026",
    "\u201cI\u2019m not vain\u201d \u2014 I\u2019m just right. Caf\u00e9? \u2665",
    "0123456789 +-*/=<>()[]{}#$%&@^_`|~\\:;?'\"",
]


def write_sample(font, sprites, path, scale=4):
    margin = 6
    width = max(font.measure(line) for line in SAMPLE_LINES) + 2 * margin
    all_glyphs = "".join(chr(c) for c in sorted(font.glyphs))
    rows = [all_glyphs[i:i + 40] for i in range(0, len(all_glyphs), 40)]
    width = max(width, max(font.measure(r) for r in rows) + 2 * margin)
    lines = len(SAMPLE_LINES) + 1 + len(rows) + 1 + 1
    height = lines * font.line_height + 2 * margin
    canvas = Canvas(width * scale, height * scale, (20, 22, 30, 255))
    y = margin
    for line in SAMPLE_LINES:
        font.draw(canvas, margin * scale, y * scale, line, (235, 235, 235, 255), scale)
        y += font.line_height
    y += font.line_height
    for r in rows:
        font.draw(canvas, margin * scale, y * scale, r, (150, 200, 255, 255), scale)
        y += font.line_height
    y += font.line_height
    # The sound toggle as the title shows it: the sprite tinted grey.
    x = font.draw(canvas, margin * scale, y * scale, "Sound: ", (235, 235, 235, 255), scale)
    for index in sorted(sprites):
        g = sprites[index][1]
        for gy in range(g.height):
            for gx in range(g.width):
                if g.ink(gx, gy):
                    canvas.fill_rect(x + gx * scale, y * scale + gy * scale, scale, scale, (0x9F, 0x9F, 0x9F, 255))
        x += (g.advance + 4) * scale
    canvas.save(path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", default=os.path.join(REPO, "content"), help="content folder to write into")
    parser.add_argument("--preview", default=os.path.join(HERE, "out"), help="folder for the preview image")
    args = parser.parse_args(argv)

    font = Font()
    sprites = load_sprites(font)
    out_dir = os.path.join(args.content, "fonts")
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(args.preview, exist_ok=True)
    write_font(font, out_dir)
    write_sprites(font, sprites, out_dir)
    write_sample(font, sprites, os.path.join(args.preview, "font_sample.png"))
    print("font: %d glyphs, %d sprites -> %s" % (len(font.glyphs), len(sprites), out_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
