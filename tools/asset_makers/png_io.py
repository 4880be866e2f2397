"""Minimal PNG writing and reading for the asset makers (standard library only).

Every PNG the makers write goes through write_png so that the bytes depend only
on the pixels: no timestamps, no text chunks, filter 0 on every row, one fixed
compression level. read_png reads back what write_png writes (8-bit grey, RGB
and RGBA, any of the five row filters), which is all check.sh needs.
"""

import struct
import zlib

# Colour types we write, by the number of channels they carry.
_COLOUR_TYPE_BY_CHANNELS = {1: 0, 3: 2, 4: 6}
_CHANNELS_BY_COLOUR_TYPE = {0: 1, 2: 3, 6: 4}
_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, channels, pixels):
    """Writes an 8-bit PNG; pixels is a flat sequence of ints, top row first."""
    if channels not in _COLOUR_TYPE_BY_CHANNELS:
        raise ValueError("unsupported channel count %d" % channels)
    if len(pixels) != width * height * channels:
        raise ValueError("expected %d samples, got %d" % (width * height * channels, len(pixels)))
    stride = width * channels
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw.extend(bytes(pixels[y * stride:(y + 1) * stride]))
    header = struct.pack(">IIBBBBB", width, height, 8, _COLOUR_TYPE_BY_CHANNELS[channels], 0, 0, 0)
    data = _SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Returns (width, height, channels, pixels) of an 8-bit non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != _SIGNATURE:
        raise ValueError("%s: not a PNG" % path)
    pos = 8
    idat = bytearray()
    width = height = channels = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour_type not in _CHANNELS_BY_COLOUR_TYPE:
                raise ValueError("%s: only 8-bit grey/RGB/RGBA without interlace is read" % path)
            channels = _CHANNELS_BY_COLOUR_TYPE[colour_type]
        elif kind == b"IDAT":
            idat.extend(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    out = bytearray(stride * height)
    prev = bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            upleft = prev[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + left) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + up) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif filt == 4:
                line[i] = (line[i] + _paeth(left, up, upleft)) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return width, height, channels, bytes(out)


class Canvas:
    """An RGBA image in memory for previews and atlases."""

    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(colour) * (width * height))

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            self.pixels[i:i + 4] = bytes(colour)

    def fill_rect(self, x, y, w, h, colour):
        for yy in range(max(0, y), min(self.height, y + h)):
            for xx in range(max(0, x), min(self.width, x + w)):
                i = (yy * self.width + xx) * 4
                self.pixels[i:i + 4] = bytes(colour)

    def save(self, path):
        write_png(path, self.width, self.height, 4, self.pixels)
