#!/usr/bin/env python3
"""Reads a root-window shot as raw RGB on stdin (convert FILE rgb:-) and prints what a window check needs.
window_look.py FILE WIDTH X Y grid         the 5 x 5 matrix: "#" lit red, "." dark, "?" neither, one row a line
window_look.py FILE WIDTH X Y pixel DX DY  the RGB of one pixel
window_look.py FILE WIDTH X Y red DX DY W H  count and mean column of the red pixels of a rectangle
window_look.py FILE WIDTH X Y blue|dimred DX DY W H  the same for the blue cable and the red sphere, both
                                             lit by the light part alone
(X, Y: the window's place on the root; DX, DY: places in the window)."""
import sys

data = sys.stdin.buffer.read()
width, X, Y, what = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
args = [int(a) for a in sys.argv[6:]]


def rgb(dx, dy):
    i = ((Y + dy) * width + X + dx) * 3
    return data[i], data[i + 1], data[i + 2]


def isred(p):
    return p[0] > 180 and p[1] < 100 and p[2] < 100


def isblue(p):
    return p[2] > 50 and p[0] < 30 and p[2] > 2.5 * p[1]


def isdimred(p):
    return p[0] > 110 and p[1] < 50 and p[2] < 50


if what == "grid":
    # Cell centres of the matrix in the 960 x 600 view of scenes/window.json.
    cols, rows = (450, 465, 479, 493, 507), (234, 248, 262, 275, 289)
    for y in rows:
        line = ""
        for x in cols:
            p = rgb(x, y)
            line += "#" if isred(p) else "." if max(p) < 60 else "?"
        print(line)
elif what == "pixel":
    print(*rgb(*args))
elif what in ("red", "blue", "dimred"):
    dx, dy, w, h = args
    test = {"red": isred, "blue": isblue, "dimred": isdimred}[what]
    n = sx = 0
    for y in range(dy, dy + h, 2):
        for x in range(dx, dx + w, 2):
            if test(rgb(x, y)):
                n += 1
                sx += x
    print(n, sx // n if n else -1)
