"""Reads the text-grid font and sprite sources, and draws text into previews.

The source format is described at the top of font/glyphs.txt. Both the atlas
maker (font.py) and the face contact sheet (faces.py, for its labels) use it,
so that previews show the same letters the game does.
"""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
GLYPHS_PATH = os.path.join(HERE, "font", "glyphs.txt")
SPRITES_PATH = os.path.join(HERE, "font", "sprites.txt")

_ROW = re.compile(r"^[#.]+$")
_METRICS = ("cell_height", "baseline", "line_height", "spacing")


class Glyph:
    def __init__(self, key, rows, advance):
        self.key = key
        self.rows = rows
        self.width = len(rows[0])
        self.height = len(rows)
        self.advance = advance

    def ink(self, x, y):
        return self.rows[y][x] == "#"


class SourceError(Exception):
    pass


def _parse_codepoint(text, where):
    if re.fullmatch(r"U\+[0-9A-Fa-f]{4,6}", text):
        return int(text[2:], 16)
    if len(text) == 1:
        return ord(text)
    raise SourceError("%s: expected one character or U+XXXX, got %r" % (where, text))


def _parse_blocks(path, header_word):
    """Yields (line number, header value, extra key/values, rows) per block, and the file's metrics."""
    metrics = {}
    blocks = []
    current = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        where = "%s:%d" % (os.path.relpath(path), number)
        if line.startswith(";") or not line.strip():
            continue
        if _ROW.match(line):
            if current is None:
                raise SourceError("%s: grid row outside a %s block" % (where, header_word))
            current["rows"].append(line)
            continue
        key, sep, value = line.partition(": ")
        if not sep:
            # "glyph: :" and similar split fine; a bare "key:" has no value.
            raise SourceError("%s: expected 'key: value' or a grid row, got %r" % (where, line))
        if key == header_word:
            current = {"line": where, "value": value, "extra": {}, "rows": []}
            blocks.append(current)
        elif current is not None and not current["rows"]:
            current["extra"][key] = value
        elif current is None:
            metrics[key] = value
        else:
            raise SourceError("%s: %r must come before the grid rows" % (where, key))
    return metrics, blocks


def _check_rows(block, cell_height):
    rows = block["rows"]
    if len(rows) != cell_height:
        raise SourceError("%s: %d rows, expected %d" % (block["line"], len(rows), cell_height))
    if len({len(r) for r in rows}) != 1:
        raise SourceError("%s: rows differ in width" % block["line"])
    return rows


class Font:
    def __init__(self, path=GLYPHS_PATH):
        metrics, blocks = _parse_blocks(path, "glyph")
        try:
            for name in _METRICS:
                setattr(self, name, int(metrics[name]))
        except KeyError as missing:
            raise SourceError("%s: missing metric %s" % (path, missing))
        self.fallback = _parse_codepoint(metrics.get("fallback", "?"), path)
        self.glyphs = {}
        for block in blocks:
            codepoint = _parse_codepoint(block["value"], block["line"])
            if codepoint in self.glyphs:
                raise SourceError("%s: U+%04X drawn twice" % (block["line"], codepoint))
            rows = _check_rows(block, self.cell_height)
            advance = int(block["extra"].get("advance", len(rows[0]) + self.spacing))
            self.glyphs[codepoint] = Glyph(codepoint, rows, advance)
        if self.fallback not in self.glyphs:
            raise SourceError("%s: the fallback glyph U+%04X is not drawn" % (path, self.fallback))

    def glyph(self, char):
        return self.glyphs.get(ord(char), self.glyphs[self.fallback])

    def measure(self, text):
        return sum(self.glyph(c).advance for c in text)

    def draw(self, canvas, x, y, text, colour, scale=1):
        """Draws text with its cell top at (x, y); returns the pen position after it."""
        for c in text:
            g = self.glyph(c)
            for gy in range(g.height):
                for gx in range(g.width):
                    if g.ink(gx, gy):
                        canvas.fill_rect(x + gx * scale, y + gy * scale, scale, scale, colour)
            x += g.advance * scale
        return x


def load_sprites(font, path=SPRITES_PATH):
    """Returns the sprites as {index: (name, Glyph)}, each as tall as a font cell."""
    _, blocks = _parse_blocks(path, "sprite")
    sprites = {}
    for block in blocks:
        index = int(block["value"])
        if index in sprites:
            raise SourceError("%s: sprite %d drawn twice" % (block["line"], index))
        rows = _check_rows(block, font.cell_height)
        advance = int(block["extra"].get("advance", len(rows[0]) + font.spacing))
        sprites[index] = (block["extra"].get("name", ""), Glyph(index, rows, advance))
    if sorted(sprites) != list(range(len(sprites))):
        raise SourceError("%s: sprite indices must run 0, 1, 2, ... without gaps" % path)
    return sprites
