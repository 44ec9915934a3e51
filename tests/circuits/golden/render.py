#!/usr/bin/python3
"""The schematic board drawn independently of the project's code: each symbol's figures are written out
here again from the symbol descriptions, placed by the board's transform rules (scale, quarter turns,
origin per turn), and handed as a 2D drawing script to tests/draw2d/oracle.py (cairo, fontTools glyphs).

usage: render.py CASE.json SCRIPT.json [--swap-r13] [--shift-cell]
  --swap-r13    turn r1 objects as r3 and back (a wrong rotation must fail the comparison)
  --shift-cell  every object one cell to the right (a misplaced symbol must fail it too)

CASE: {"records": [mkaso records], "run": bool, "sets": ["N:ID=V", ...]} (sets and run go to the harness;
the fields this side needs are read from the records: posx, posy, rotation, model, etat, etat1, etat2,
shortcircuit-like states come from "state": {"N": {...}} when a set changes them).
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "draw2d"))
import oracle  # noqa: E402

BLACK, RED, BLUE, GREEN = "#FF000000", "#FFFF0000", "#FF0000FF", "#FF008000"
SIZES = {"alim0v.aco": (40, 50), "alim24v.aco": (40, 50), "battery.aco": (40, 80), "light.aco": (70, 40),
         "diode.aco": (60, 20), "virtualco.aco": (40, 20), "mot.aco": (40, 80), "contact.aco": (70, 40)}
NC = (1, 3, 5, 7, 9, 11, 15, 18, 23, 27, 34, 36, 38, 40, 42)


def size(rec):
    # A diode or LED is sized by half its stored width, the coupler by the whole of it.
    w, h = SIZES[rec["class"]]
    if rec["class"] == "diode.aco" and rec.get("fields", {}).get("model", 0) in (0, 2):
        w //= 2
    return w, h


def scalefactor(s):
    return 1.0 if s == 0 else 0.0 if s < 64 else float(s - 63)


class Board:
    def __init__(self, swap=False, shift=False):
        self.ops = [{"op": "clear", "color": "#FFFFFFFF"}]
        self.swap, self.shift = swap, shift

    def place(self, rec):
        f = rec.get("fields", {})
        w, h = size(rec)
        m = f.get("rotation", 0)
        r = m & 3
        if self.swap and r in (1, 3):
            r = 4 - r
        self.sx, self.sy = scalefactor((m >> 3) & 0xFF), scalefactor((m >> 11) & 0xFF)
        self.r = r
        x, y = 10 * (f.get("posx", 0) + (1 if self.shift else 0)), 10 * f.get("posy", 0)
        self.ox, self.oy = x + {0: 0, 1: h, 2: w, 3: 0}[r], y + {0: 0, 1: 0, 2: h, 3: w}[r]

    def pt(self, x, y):
        x, y = x * self.sx, y * self.sy
        x, y = {0: (x, y), 1: (-y, x), 2: (-x, -y), 3: (y, -x)}[self.r]
        return self.ox + x, self.oy + y

    def box(self, x1, y1, x2, y2):
        a, b = self.pt(x1, y1), self.pt(x2, y2)
        return min(a[0], b[0]), min(a[1], b[1]), abs(b[0] - a[0]), abs(b[1] - a[1])

    def line(self, x1, y1, x2, y2, pen=BLACK):
        a, b = self.pt(x1, y1), self.pt(x2, y2)
        self.ops.append({"op": "drawLine", "pen": {"color": pen, "width": 1}, "p": [*a, *b]})

    def polyline(self, pts, pen=BLACK):
        for i in range(0, len(pts) - 2, 2):
            self.line(pts[i], pts[i + 1], pts[i + 2], pts[i + 3], pen)

    def polygon(self, pts, pen=BLACK):
        self.ops.append({"op": "drawPolygon", "pen": {"color": pen, "width": 1},
                         "points": [list(self.pt(pts[i], pts[i + 1])) for i in range(0, len(pts), 2)]})

    def ellipse(self, x1, y1, x2, y2, pen=BLACK):
        self.ops.append({"op": "drawEllipse", "pen": {"color": pen, "width": 1}, "rect": list(self.box(x1, y1, x2, y2))})

    def fillellipse(self, x1, y1, x2, y2, argb):
        self.ops.append({"op": "fillEllipse", "color": argb, "rect": list(self.box(x1, y1, x2, y2))})

    def rect(self, x1, y1, x2, y2, pen=BLACK):
        self.ops.append({"op": "drawRectangle", "pen": {"color": pen, "width": 1}, "rect": list(self.box(x1, y1, x2, y2))})

    def text(self, s, x1, y1, x2, y2):
        # Centred in the box of its corners: the measured width and the face's line spacing, Arial 8 points
        # (8 x 96 / 72 pixels).
        bx, by, bw, bh = self.box(x1, y1, x2, y2)
        size = 8 * 96 / 72
        w, h = oracle.line_width(s, size), oracle.primary_metrics(size)[0]
        left, top = bx + (bw - w) / 2, by + (bh - h) / 2
        self.ops.append({"op": "drawString", "text": s, "font": ["Arial", size], "color": BLACK, "rect": [left, top, w, h]})


def points(rec):
    c, model = rec["class"], rec.get("fields", {}).get("model", 0)
    if c in ("alim0v.aco", "alim24v.aco"):
        return [(20, 50)]
    if c == "battery.aco":
        return [(0, 20), (80, 20)]
    if c == "light.aco":
        return [(0, 10), (0, 30)] if model == 5 else [(0, 20), (70, 20)] if 0 <= model <= 10 else []
    if c == "diode.aco":
        return [(0, 10), (30, 10)] if model in (0, 2) else [(0, 10), (0, 30), (60, 10), (60, 30)] if model == 1 else []
    if c == "virtualco.aco":
        return [(10, 10)]
    if c == "contact.aco" and model in (1, 2, 3):
        return [p for k in range(max(rec.get("fields", {}).get("ncontact", 1), 1)) for p in ((0, 30 + 20 * k), (70, 30 + 20 * k))]
    if c == "mot.aco" and model == 3:
        return [(0, 0), (40, 0), (0, 40)]
    return []


def cell(rec, p, swap, shift):
    f = rec.get("fields", {})
    w, h = size(rec)
    m = f.get("rotation", 0)
    r = m & 3
    if swap and r in (1, 3):
        r = 4 - r
    x = int(p[0] / 10) * scalefactor((m >> 3) & 0xFF)
    y = int(p[1] / 10) * scalefactor((m >> 11) & 0xFF)
    W, H = w // 10, h // 10
    x, y = {0: (x, y), 1: (H - y, x), 2: (W - x, H - y), 3: (y, W - x)}[r]
    return (x + f.get("posx", 0) + (1 if shift else 0), y + f.get("posy", 0))


def draw(board, rec, run, state):
    c = rec["class"]
    f = dict(rec.get("fields", {}))
    f.update(state)
    model = f.get("model", 0)
    flag = lambda v: RED if v == 1 else BLUE
    if c in ("alim0v.aco", "alim24v.aco"):
        board.ellipse(5, 5, 35, 35)
        board.line(20, 35, 20, 50)
        board.text("0V" if c == "alim0v.aco" else "24V", 0, 0, 40, 40)
        if run:
            board.line(20, 35, 20, 50, BLUE if c == "alim0v.aco" else RED)
    elif c == "battery.aco":
        board.line(0, 20, 35, 20)
        board.line(35, 0, 35, 40)
        for x in (44, 45, 46):
            board.line(x, 15, x, 25)
        board.line(45, 20, 80, 20)
        if run and f.get("overload"):
            board.rect(0, 0, 80, 40, RED)
            board.line(0, 0, 80, 40, RED)
            board.line(0, 40, 80, 0, RED)
    elif c == "light.aco":
        if model in (0, 3, 6):
            leads = lambda p1=BLACK, p2=BLACK: (board.line(0, 20, 20, 20, p1), board.line(50, 20, 70, 20, p2))
            leads()
            board.ellipse(20, 5, 50, 35)
            if model == 0:
                board.line(25, 10, 45, 30)
                board.line(25, 30, 45, 10)
            else:
                board.text("V" if model == 3 else "A", 20, 10, 30, 20)
            if run and model == 0:
                lvl = 255 - min(255, max(0, f.get("etat", 0)))
                col = f.get("color", 0xFFFF)
                r, g, b = (max(lvl, (col >> s) & 255) for s in (0, 8, 16))
                board.fillellipse(20, 5, 50, 35, "#FF%02X%02X%02X" % (r, g, b))
                leads(flag(f.get("etat1", 0)), flag(f.get("etat2", 0)))
                board.ellipse(20, 5, 50, 35)
                board.line(25, 10, 45, 30)
                board.line(25, 30, 45, 10)
            elif run:
                leads(flag(f.get("etat1", 0)), flag(f.get("etat2", 0)))
                board.text("%.3f" % f.get("ddp", 0.0), 20, 20, 40, 40)
        elif model in (7, 8):
            board.line(0, 20, 15, 20)
            board.line(55, 20, 70, 20)
            board.rect(15, 15, 55, 25)
            if model == 8:
                board.line(20, 35, 50, 5)
                board.line(50, 5, 43, 7)
                board.line(50, 5, 49, 12)
        elif model in (1, 2, 4, 5, 9, 10):
            # Terminal numbers over both ends.
            board.text("1", 0, 4, 10, 14)
            board.text("2", 60, 4, 70, 14)
            if model == 1:
                board.polyline([0, 20, 30, 20, 30, 25])
                board.rect(25, 25, 45, 35)
                board.polyline([30, 35, 27, 55, 45, 50, 40, 34])
                board.line(40, 25, 40, 20)
                board.line(40, 20, 70, 20)
            elif model == 2:
                board.polyline([0, 20, 15, 20, 15, 0, 25, 0, 25, 40, 35, 40, 35, 0, 45, 0, 45, 40, 55, 40, 55, 20,
                                70, 20])
            elif model == 4:
                board.line(0, 20, 20, 20)
                board.rect(20, -10, 50, 50)
                board.line(50, 20, 70, 20)
                board.polyline([30, 40, 40, 20, 30, 20, 40, 0])
                board.polygon([40, 0, 40, 8, 33, 5])
            elif model == 5:
                board.ellipse(15, 0, 55, 40)
                board.line(0, 10, 18, 10)
                board.line(0, 30, 18, 30)
                board.polyline([35, 0, 70, 0, 70, 20, 54, 20])
            elif model == 9:
                board.line(0, 20, 30, 20)
                board.line(30, 0, 30, 40)
                board.line(40, 0, 40, 40)
                board.line(40, 20, 70, 20)
            else:
                board.line(0, 20, 10, 20)
                board.line(55, 20, 70, 20)
                for x in (10, 25, 40):  # an arc draws the whole ellipse of its box
                    board.ellipse(x, 10, x + 15, 30)
    elif c == "contact.aco" and model in (1, 2, 3):
        # Plain contacts at rest: normally closed (1, 3) or open (2), a diamond actuator on 2 and 3.
        n = max(f.get("ncontact", 1), 1)
        for k in range(n):
            y = 30 + 20 * k
            board.line(0, y, 25, y)
            if model in NC:
                board.line(25, y, 47, y + 12)
                board.polyline([45, y + 12, 45, y, 70, y])
            else:
                board.line(25, y, 40, y - 10)
                board.line(45, y, 70, y)
                board.text("14" if n == 1 else str(2 * k + 2), 10, y, 20, y + 10)
                board.text("13" if n == 1 else str(2 * k + 1), 55, y, 65, y + 10)
        if model in (2, 3):
            board.polygon([34, 14, 27, 7, 34, 0, 41, 7])
            board.line(34, 14, 34, 24)  # the link from the actuator to the blades
            for k in range(1, n):
                board.line(34, 30 + 20 * (k - 1), 34, 24 + 20 * k)
    elif c == "mot.aco" and model == 3:
        board.line(0, 0, 10, 0)
        board.line(30, 0, 40, 0)
        board.ellipse(10, -10, 30, 10)
        board.text("M", 10, -5, 22, 10)
    elif c == "diode.aco" and model == 1:
        board.rect(0, 0, 60, 40)
        board.polyline([0, 10, 10, 10, 10, 30, 0, 30])
        board.polygon([10, 22, 5, 17, 15, 17])
        board.line(5, 22, 15, 22)
        board.line(20, 20, 30, 20)
        board.polygon([30, 20, 25, 17, 25, 23])
        board.line(35, 15, 35, 25)
        board.polyline([35, 20, 50, 10, 60, 10])
        board.polyline([35, 20, 50, 30, 60, 30])
        board.polygon([50, 30, 46, 25, 43, 28])
    elif c == "diode.aco" and model in (0, 2):
        board.line(0, 10, 30 if model == 0 else 10, 10)
        board.line(20, 0, 20, 20)
        board.polygon([10, 0, 10, 20, 20, 10])
        if model == 2:
            board.line(18, 0, 30, -12)
            board.line(28, -2, 40, -14)
            for tx, ty in ((30, -12), (40, -14)):
                board.line(tx, ty, tx - 5, ty)
                board.line(tx, ty, tx, ty + 5)
            if run and f.get("destroyed"):
                board.rect(0, 0, 30, 20, RED)
                board.line(0, 0, 30, 20, RED)
                board.line(0, 20, 30, 0, RED)


def render(case, swap=False, shift=False):
    board = Board(swap, shift)
    recs, run, states = case["records"], case.get("run", False), case.get("state", {})
    # A file's objects are moved so that the smallest cell is (0, 0).
    minx = min(r.get("fields", {}).get("posx", 0) for r in recs)
    miny = min(r.get("fields", {}).get("posy", 0) for r in recs)
    recs = [dict(r, fields=dict(r.get("fields", {}), posx=r.get("fields", {}).get("posx", 0) - minx,
                                posy=r.get("fields", {}).get("posy", 0) - miny)) for r in recs]
    allcells = [cell(r, p, swap, shift) for r in recs for p in points(r)]
    for i, rec in enumerate(recs):
        board.place(rec)
        draw(board, rec, run, states.get(str(i), {}))
        if run:
            continue
        # Marks: a lonely point gets the red ring, every point the technology's small circle.
        for p in points(rec):
            px, py = p
            if allcells.count(cell(rec, p, swap, shift)) <= 1:
                board.ellipse(px - 8, py - 8, px + 8, py + 8, RED)
            board.ellipse(px - 4, py - 4, px + 4, py + 4, GREEN)
    return {"size": [512, 512], "ops": board.ops}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0]) as f:
        case = json.load(f)
    with open(args[1], "w") as f:
        json.dump(render(case, "--swap-r13" in sys.argv, "--shift-cell" in sys.argv), f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
