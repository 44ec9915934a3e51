#!/usr/bin/env python3
"""Writes the meter screen's glyph texture: the sixteen hex digits 0-F as seven-segment figures in a 4 x 4
grid, white on transparent, 256 x 256 pixels. Digit n sits in column n % 4 and in the row where the screen's
texture offset (-(n // 4) x 0.25, wrapping, texture rows counted from the bottom) finds it: from the top of
the picture the rows hold 4-7, 8-B, C-F, then 0-3.

usage: mkmeterglyphs.py OUT.png
"""
import struct
import sys
import zlib

SIZE, CELL = 256, 64
# Segments a b c d e f g as (x0, y0, x1, y1) in a 64 x 64 cell.
SEG = {
    "a": (16, 6, 48, 12), "b": (46, 8, 52, 32), "c": (46, 32, 52, 56), "d": (16, 52, 48, 58),
    "e": (12, 32, 18, 56), "f": (12, 8, 18, 32), "g": (16, 29, 48, 35),
}
DIGITS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg",
          "abcefg", "cdefg", "adef", "bcdeg", "adefg", "aefg"]


def image():
    px = bytearray(SIZE * SIZE * 4)
    for n, segs in enumerate(DIGITS):
        ox, oy = (n % 4) * CELL, ((n // 4 + 3) % 4) * CELL
        for s in segs:
            x0, y0, x1, y1 = SEG[s]
            for y in range(oy + y0, oy + y1):
                for x in range(ox + x0, ox + x1):
                    i = (y * SIZE + x) * 4
                    px[i:i + 4] = b"\xff\xff\xff\xff"
    return px


def png(px):
    raw = b"".join(b"\0" + bytes(px[y * SIZE * 4:(y + 1) * SIZE * 4]) for y in range(SIZE))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: mkmeterglyphs.py OUT.png")
    with open(sys.argv[1], "wb") as f:
        f.write(png(image()))
