#!/usr/bin/env python3
"""Draws the start screens' pictures: the authored set (data/sprites/) and the themed set (data/theme/),
which the theme button switches to. Every themed picture bears the name of the picture it replaces.

usage: tools/make-theme-pictures.py [DATA_DIR]   (default: data/ of this checkout)
Only the Python standard library (zlib for the PNG chunks) is used, so the sets can be rebuilt anywhere.
"""
import math
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    """PNG bytes of an RGBA picture; pixel(x, y) gives (r, g, b, a) with y from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x + 0.5, y + 0.5)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


CLEAR = (0, 0, 0, 0)


def inside_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


# Glyph shapes on a 48 x 48 grid: true where the glyph is drawn.
def g_back(x, y):
    return inside_polygon(x, y, [(8, 24), (24, 8), (24, 18), (40, 18), (40, 30), (24, 30), (24, 40)])


def g_theme(x, y):
    d = math.hypot(x - 24, y - 24)
    return (16 <= d <= 19) or (d < 16 and x < 24)


def g_fullscreen(x, y):
    def corner(cx, cy, sx, sy):
        dx, dy = (x - cx) * sx, (y - cy) * sy
        return (0 <= dx <= 14 and 0 <= dy <= 4) or (0 <= dx <= 4 and 0 <= dy <= 14)
    return corner(8, 8, 1, 1) or corner(40, 8, -1, 1) or corner(8, 40, 1, -1) or corner(40, 40, -1, -1)


def g_keyboard(x, y):
    frame = rounded(x, y, 5, 12, 43, 36, 4) and not rounded(x, y, 8, 15, 40, 33, 2)
    keys = 10 <= y <= 31 and ((int(y) - 10) % 7 < 4) and 10 <= x <= 38 and ((int(x) - 10) % 6 < 4)
    return frame or keys


def g_play(x, y):
    return inside_polygon(x, y, [(12, 8), (40, 24), (12, 40)])


def g_stop(x, y):
    return 12 <= x <= 36 and 12 <= y <= 36


def icon(glyph, colour, disc=None, size=48):
    s = 48 / size

    def px(x, y):
        gx, gy = x * s, y * s
        if glyph(gx, gy):
            return colour
        if disc and math.hypot(gx - 24, gy - 24) <= 23:
            return disc
        return CLEAR
    return png(size, size, px)


def logo(themed):
    w, h = 256, 128
    body = (255, 170, 40, 255) if themed else (235, 240, 250, 255)
    mark = (40, 60, 110, 255) if themed else (48, 76, 120, 255)

    def px(x, y):
        if not rounded(x, y, 4, 4, w - 4, h - 4, 26):
            return CLEAR
        # A "V" with a wheel under its point.
        if inside_polygon(x, y, [(78, 22), (104, 22), (128, 84), (152, 22), (178, 22), (140, 104), (116, 104)]):
            return mark
        if themed and math.hypot(x - 128, y - 64) < 58 and (int(x + y) // 10) % 2 == 0:
            return (255, 200, 90, 255)
        return body
    return png(w, h, px)


def stripe(second, themed):
    w, h = 40, 120
    base = (255, 170, 40) if themed else (220, 220, 225)

    def px(x, y):
        t = y / h
        k = 0.55 + 0.45 * math.sin((t * (6 if second else 3) + (0.5 if second else 0)) * math.pi)
        return tuple(c * k for c in base) + (255,)
    return png(w, h, px)


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    authored = os.path.join(data, "sprites")
    themed = os.path.join(data, "theme")
    os.makedirs(authored, exist_ok=True)
    os.makedirs(themed, exist_ok=True)
    ink = (48, 76, 120, 255)
    warm, disc = (255, 255, 255, 255), (235, 130, 30, 255)
    pictures = {
        # name: (authored picture or None when the program draws its own, themed picture)
        "back": (icon(g_back, ink), icon(g_back, warm, disc)),
        "theme": (icon(g_theme, ink), icon(g_theme, warm, disc)),
        "fullscreen": (icon(g_fullscreen, ink), icon(g_fullscreen, warm, disc)),
        "keyboard": (icon(g_keyboard, ink), icon(g_keyboard, warm, disc)),
        "logo": (logo(False), logo(True)),
        "stripe": (stripe(False, False), stripe(False, True)),
        "stripe2": (stripe(True, False), stripe(True, True)),
        # The main toolbar's Run and Stop pictures (the program draws the authored ones).
        "play": (None, icon(g_play, warm, (40, 150, 70, 255), 32)),
        "play2": (None, icon(g_play, warm, (150, 150, 150, 255), 32)),
        "stop": (None, icon(g_stop, warm, (200, 50, 50, 255), 32)),
        "stop_2": (None, icon(g_stop, warm, (150, 150, 150, 255), 32)),
    }
    for name, (a, t) in sorted(pictures.items()):
        if a is not None:
            with open(os.path.join(authored, name + ".png"), "wb") as f:
                f.write(a)
        with open(os.path.join(themed, name + ".png"), "wb") as f:
            f.write(t)
    print(f"{len(pictures)} themed pictures in {themed}")


if __name__ == "__main__":
    main()
