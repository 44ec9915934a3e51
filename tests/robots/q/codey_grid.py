#!/usr/bin/env python3
"""The Codey's matrix against a model written from the display's description: the number font right-aligned in
rows 2..7 (4-column cells, the dot in the gap before the next digit), the 5 x 7 text font in 6-column cells
scrolling one column every 101 ms or more until the text has left. The device harness runs the shipped robot
with codey.show(...) and prints every grid it draws (--grid); the sequence must be the model's.

usage: codey_grid.py VANTOR_DEVICE SOURCE_DIR   (or --rows TEXT: print the model's first grid)
"""
import os
import subprocess
import sys
import tempfile

NFONT = {
    '0': (0x02, 0x05, 0x05, 0x05, 0x02, 0x00), '1': (0x02, 0x06, 0x02, 0x02, 0x07, 0x00),
    '2': (0x06, 0x01, 0x02, 0x04, 0x07, 0x00), '3': (0x06, 0x01, 0x02, 0x01, 0x06, 0x00),
    '4': (0x01, 0x05, 0x07, 0x01, 0x01, 0x00), '5': (0x07, 0x04, 0x06, 0x01, 0x06, 0x00),
    '6': (0x03, 0x04, 0x06, 0x05, 0x02, 0x00), '7': (0x07, 0x01, 0x02, 0x02, 0x02, 0x00),
    '8': (0x02, 0x05, 0x02, 0x05, 0x02, 0x00), '9': (0x02, 0x05, 0x03, 0x01, 0x06, 0x00),
    '-': (0x00, 0x00, 0x07, 0x00, 0x00, 0x00), '.': (0x00, 0x00, 0x00, 0x00, 0x00, 0x08),
}
# The glyphs of the characters the checks show (a classic 5 x 7 font, bit 4 the leftmost column).
FONT = {
    'H': (0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11), 'i': (0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E),
    'e': (0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E), 'l': (0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E),
    'o': (0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E), 'A': (0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11),
}


def blank():
    return [[0] * 16 for _ in range(8)]


def numbergrid(s):
    g = blank()
    a = 16 - 4 * sum(1 for c in s if c != '.')
    for c in s:
        for r, bits in enumerate(NFONT[c]):
            for j in range(4):
                if 0 <= a + j < 16 and bits & (1 << (3 - j)):
                    g[r + 2][a + j] = 1
        if c != '.':
            a += 4
    return g


def textgrid(s, offset):
    g = blank()
    for i, c in enumerate(s):
        glyph = FONT.get(c)
        if not glyph:
            continue
        for r, bits in enumerate(glyph):
            for j in range(5):
                col = offset + 6 * i + j
                if 0 <= col < 16 and bits & (1 << (4 - j)):
                    g[r][col] = 1
    return g


def rows(g):
    return [''.join('#' if v else '.' for v in row) for row in g]


def model(s):
    """Every grid shown, in order (a repeated grid once)."""
    if all(c in "0123456789.-" for c in s):
        return [rows(numbergrid(s))]
    grids = [rows(textgrid(s, 0))]
    if len(s) > 2:
        grids += [rows(textgrid(s, -(k + 1))) for k in range(6 * len(s) + 6)]
    out = []
    for g in grids:
        if not out or out[-1] != g:
            out.append(g)
    return out


def harness(dev, src, shown):
    with tempfile.TemporaryDirectory() as d:
        prog = os.path.join(d, "p.py")
        with open(prog, "w") as f:
            f.write("import codey\ncodey.show(%s)\nwhile True:\n    pass\n" % shown)
        out = subprocess.run([dev, os.path.join(src, "data/examples/codey.json"), "--python", "codey=" + prog,
                              "--steps", "250", "--grid", "codey"], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise SystemExit("harness failed: " + out.stderr)
    lines = out.stdout.splitlines()
    grids, ticks = [], []
    for i, line in enumerate(lines):
        if line.startswith("grid codey"):
            ticks.append(int(line.split("tick=")[1]))
            grids.append(lines[i + 1:i + 9])
    return grids, ticks


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--rows":
        print(" ".join(model(sys.argv[2])[0]))
        return
    dev, src = sys.argv[1], sys.argv[2]
    failed = False
    for shown, text in (("7", "7"), ("12.5", "12.5"), ("123456", "123456"), ('"Hi"', "Hi"), ('"Hello"', "Hello")):
        grids, ticks = harness(dev, src, shown)
        grids = grids[1:]  # the empty matrix of the start
        want = model(text)
        if grids != want:
            failed = True
            print("FAIL: %s: %d grids drawn, %d in the model" % (shown, len(grids), len(want)))
            for k, (a, b) in enumerate(zip(grids, want)):
                if a != b:
                    print("first difference at grid %d:\n%s\nwanted\n%s" % (k, "\n".join(a), "\n".join(b)))
                    break
        if text == "Hello":
            gaps = [b - a for a, b in zip(ticks[2:], ticks[3:])]
            if any(g < 101 for g in gaps):
                failed = True
                print("FAIL: Hello: steps closer than 101 ms: %s" % gaps)
    if failed:
        sys.exit(1)
    print("codey grids match the model")


main()
