#!/usr/bin/env python3
"""Turns the face grids in faces/*.txt into the face screen's images.

Each grid file names one face and holds its picture, and for a face that
blinks a second picture with the eyes shut. The images go to content/faces/:

  face,16x16,0,<Name>.png                  a face that does not blink
  face,16x16,1,<Name>-blink-eyesopen.png   the two frames of a face that blinks
  face,16x16,2,<Name>-blink-eyesclosed.png

The game reads only the fourth comma field. The first three carry no '-'
(a '-' anywhere makes an image an animation frame); the third orders the files
so that a folder listed by name yields eyes-open before eyes-closed. A blinking
face has no still image of its own on purpose: a still with the same name would
always win the lookup and the face would never blink.

Lit pixels are black and dark pixels pure white, because the game treats
every colour except pure white as lit. A contact sheet of all faces goes to
tools/asset_makers/out/faces_sheet.png.
"""

import argparse
import glob
import os
import re
import sys

from png_io import Canvas, write_png
from pixel_font import Font

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
GRID_DIR = os.path.join(HERE, "faces")

# The face screen is as wide and as high as the ground: 16 x 16 pixels.
FACE_SIZE = 16
FILE_PREFIX = "face,%dx%d," % (FACE_SIZE, FACE_SIZE)

# Every face the level scripts can name, spelled as they spell them.
FACE_NAMES = [
    "Smile", "Frown", "Meh", "Tongue", "Shock", "Confused", "Happy", "Laugh", "Cry",
    "Wink", "Unimpressed", "Angry", "Smug", "Embaressed", "Dead", "Cool", "SharkFace",
]

_ROW = re.compile(r"^[#.]+$")


class GridError(Exception):
    pass


class Face:
    def __init__(self, name, frames, path):
        self.name = name
        self.frames = frames  # {"" : rows} for a still, {"eyesopen": rows, "eyesclosed": rows} to blink
        self.path = path

    @property
    def blinks(self):
        return "eyesclosed" in self.frames


def read_face(path):
    name = None
    frames = {}
    section = "eyesopen"
    where = os.path.relpath(path)
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f.read().split("\n"), 1):
            line = raw.rstrip("\r")
            if line.startswith(";") or not line.strip():
                continue
            if _ROW.match(line):
                if len(line) != FACE_SIZE:
                    raise GridError("%s:%d: row is %d wide, expected %d" % (where, number, len(line), FACE_SIZE))
                frames.setdefault(section, []).append(line)
            elif line.startswith("name: "):
                name = line[len("name: "):].strip()
            elif line.strip() == "eyesclosed:":
                section = "eyesclosed"
            else:
                raise GridError("%s:%d: expected 'name: X', 'eyesclosed:' or a grid row" % (where, number))
    if name not in FACE_NAMES:
        raise GridError("%s: name %r is not one of the faces" % (where, name))
    for section_name, rows in frames.items():
        if len(rows) != FACE_SIZE:
            raise GridError("%s: %s has %d rows, expected %d" % (where, section_name, len(rows), FACE_SIZE))
    if "eyesopen" not in frames:
        raise GridError("%s: no picture" % where)
    if len(frames) == 1:
        frames = {"": frames["eyesopen"]}
    elif frames["eyesopen"] == frames["eyesclosed"]:
        raise GridError("%s: the eyes-closed picture is the same as the open one" % where)
    return Face(name, frames, path)


def read_faces():
    faces = [read_face(p) for p in sorted(glob.glob(os.path.join(GRID_DIR, "*.txt")))]
    by_name = {}
    for face in faces:
        if face.name in by_name:
            raise GridError("%s and %s both draw %s" % (by_name[face.name].path, face.path, face.name))
        by_name[face.name] = face
    missing = [n for n in FACE_NAMES if n not in by_name]
    if missing:
        raise GridError("no grid for: %s" % ", ".join(missing))
    pictures = {}
    for face in faces:
        for rows in face.frames.values():
            key = "\n".join(rows)
            if key in pictures:
                raise GridError("%s and %s draw the same picture" % (pictures[key], face.name))
            pictures[key] = face.name
    return [by_name[n] for n in FACE_NAMES]


def image_names(face):
    if not face.blinks:
        return [(FILE_PREFIX + "0," + face.name, face.frames[""])]
    return [
        (FILE_PREFIX + "1," + face.name + "-blink-eyesopen", face.frames["eyesopen"]),
        (FILE_PREFIX + "2," + face.name + "-blink-eyesclosed", face.frames["eyesclosed"]),
    ]


def write_face_image(path, rows):
    pixels = bytearray()
    for row in rows:
        for c in row:
            pixels += b"\x00\x00\x00" if c == "#" else b"\xff\xff\xff"
    write_png(path, FACE_SIZE, FACE_SIZE, 3, pixels)


def write_faces(faces, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    written = set()
    for face in faces:
        for name, rows in image_names(face):
            write_face_image(os.path.join(out_dir, name + ".png"), rows)
            written.add(name + ".png")
    # A face that stops blinking (or starts) must not leave its old files behind.
    for old in os.listdir(out_dir):
        if old.startswith(FILE_PREFIX) and old.endswith(".png") and old not in written:
            os.remove(os.path.join(out_dir, old))
    return len(written)


LIT = (250, 244, 226, 255)
DARK = (48, 50, 62, 255)
BACKGROUND = (22, 23, 30, 255)
LABEL = (200, 200, 200, 255)


def draw_screen(canvas, x, y, rows, pixel, gap):
    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            canvas.fill_rect(x + c * (pixel + gap), y + r * (pixel + gap), pixel, pixel, LIT if ch == "#" else DARK)


def write_sheet(faces, path):
    """Lays the faces out as the face screen shows them, blink frames beside."""
    font = Font()
    big, small, gap = 9, 4, 1
    big_side = FACE_SIZE * (big + gap)
    small_side = FACE_SIZE * (small + gap)
    label_height = 2 * font.line_height + 4
    cell_w, cell_h = big_side + small_side + 24, big_side + label_height + 16
    columns = 4
    rows_of_cells = (len(faces) + columns - 1) // columns
    canvas = Canvas(columns * cell_w + 16, rows_of_cells * cell_h + 16, BACKGROUND)
    for i, face in enumerate(faces):
        cx = 16 + (i % columns) * cell_w
        cy = 16 + (i // columns) * cell_h
        font.draw(canvas, cx, cy, face.name, LABEL, 2)
        top = cy + label_height
        if face.blinks:
            draw_screen(canvas, cx, top, face.frames["eyesopen"], big, gap)
            draw_screen(canvas, cx + big_side + 8, top, face.frames["eyesclosed"], small, gap)
        else:
            draw_screen(canvas, cx, top, face.frames[""], big, gap)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    canvas.save(path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content", default=os.path.join(REPO, "content"), help="content folder to write into")
    parser.add_argument("--preview", default=os.path.join(HERE, "out"), help="folder for the contact sheet")
    args = parser.parse_args(argv)

    try:
        faces = read_faces()
    except GridError as e:
        print("faces: %s" % e, file=sys.stderr)
        return 1
    count = write_faces(faces, os.path.join(args.content, "faces"))
    write_sheet(faces, os.path.join(args.preview, "faces_sheet.png"))
    blinking = sum(1 for f in faces if f.blinks)
    print("faces: %d faces (%d blink), %d images -> %s" % (len(faces), blinking, count, os.path.join(args.content, "faces")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
