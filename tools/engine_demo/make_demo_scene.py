#!/usr/bin/env python3
"""Writes content/scenes/EngineDemo.json: the engine's demonstration scene.

A face screen of 16 x 16 pixel cubes standing at the back, a text line with a
coloured word and a sprite, and the 16 x 16 ground in front with a few lit
tiles and a repeating particle burst. Run it again after changing the layout
here; the scene file is its output.
"""
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]

DARK_GROUND = "#23262F"
DARK_TILE = "#4A4E5A"
LIT = "#F6F2E6"
DARK_FACE = "#363A47"
ACCENT = "#FFB547"

# The face: eyes and a smile, lit on a dark screen (rows counted from the top).
FACE_ON = set()
for x in (3, 4, 11, 12):
    for y in (4, 5):
        FACE_ON.add((x, y))
for y, (x0, x1) in {10: (3, 12), 11: (4, 11), 12: (5, 10)}.items():
    for x in range(x0, x1 + 1):
        FACE_ON.add((x, y))
FACE_ON -= {(x, 10) for x in range(5, 11)}  # an open smile: only the corners of the top row

# Ground: nine 3 x 3 tiles at corners 1, 6, 11; these are lit.
LIT_TILES = {(1, 11), (6, 6), (11, 1), (11, 11)}


def pixel(name, pos, color, scale=None):
    o = {"Name": name, "Prefab": "DemoPixel", "Position": pos,
         "Components": [{"Type": "ShapeRenderer", "color": color}]}
    if scale is not None:
        o["Scale"] = scale
    return o


def write_scene(objects):
    """One line per object, so a diff of the scene shows which pixel changed."""
    def entry(o, indent):
        pad = " " * indent
        if "Children" not in o:
            return pad + json.dumps(o)
        head = {k: v for k, v in o.items() if k != "Children"}
        text = json.dumps(head)[:-1] + ', "Children": [\n'
        text += ",\n".join(entry(c, indent + 2) for c in o["Children"])
        return pad + text + "\n" + pad + "]}"
    return '{"Objects": [\n' + ",\n".join(entry(o, 2) for o in objects) + "\n]}\n"


def main():
    objects = [
        {"Name": "Main Camera", "Tag": "MainCamera", "Position": [0, 20, -33], "Rotation": [26, 0, 0],
         "Components": [{"Type": "Camera", "fieldOfView": 50, "backgroundColor": "#0A0B11", "farClipPlane": 200}]},
        {"Name": "Sun", "Rotation": [52, -28, 0],
         "Components": [{"Type": "Light", "type": "Directional", "color": "#FFF4E0", "intensity": 0.85}]},
        {"Name": "Fill", "Position": [-6, 5, -6],
         "Components": [{"Type": "Light", "type": "Point", "color": "#7FA4FF", "intensity": 0.9, "range": 22}]},
        {"Name": "Ambient",
         "Components": [{"Type": "Light", "type": "Ambient", "color": "#3A3F52", "intensity": 1}]},
    ]

    face = {"Name": "FaceScreen", "Position": [0, 7.8, 10], "Rotation": [-4, 0, 0], "Children": []}
    for row in range(16):
        for col in range(16):
            lit = (col, row) in FACE_ON
            face["Children"].append(pixel(f"x{col}y{row}", [round((col - 7.5) * 0.8, 3), round((7.5 - row) * 0.8, 3), 0],
                                          LIT if lit else DARK_FACE, [0.7, 0.7, 0.7]))
    objects.append(face)

    objects.append({"Name": "TextLine", "Position": [0, 0.4, 6.5], "Rotation": [26, 0, 0],
                    "Components": [{"Type": "TextMesh",
                                    "text": "Hello, <color=#FFB547>wompy</color>! <sprite=1 color=#9F9F9F>",
                                    "fontSize": 1.6, "color": "#E8E6DF", "alignment": "Center",
                                    "boxSize": [17, 1.8]}]})

    ground = {"Name": "Ground", "Position": [0, -1.2, -3.5], "Children": []}
    tiles = {}
    for cx in (1, 6, 11):
        for cy in (1, 6, 11):
            for dx in range(3):
                for dy in range(3):
                    tiles[(cx + dx, cy + dy)] = (cx, cy)
    for y in range(16):
        for x in range(16):
            if (x, y) in tiles:
                color = LIT if tiles[(x, y)] in LIT_TILES else DARK_TILE
                height = 0.25
            else:
                color, height = DARK_GROUND, 0
            ground["Children"].append(pixel(f"x{x}y{y}", [x - 7.5, height, y - 7.5], color, [0.9, 0.9, 0.9]))
    objects.append(ground)

    objects.append({"Name": "Burst", "Position": [0.5, 0.4, -3.0],
                    "Components": [{"Type": "ParticleBurst", "startColor": ACCENT, "count": 48, "speed": 6,
                                    "lifetime": 1.0, "size": 0.36, "gravity": 7, "playOnAwake": True,
                                    "repeatInterval": 0.9}]})

    out = ROOT / "content" / "scenes" / "EngineDemo.json"
    out.write_text(write_scene(objects))
    prefab = {"Name": "Pixel", "Scale": [0.9, 0.9, 0.9],
              "Components": [{"Type": "ShapeRenderer", "shape": "Box", "color": DARK_GROUND}]}
    (ROOT / "content" / "prefabs" / "DemoPixel.json").write_text(json.dumps(prefab, indent=1) + "\n")


if __name__ == "__main__":
    main()
