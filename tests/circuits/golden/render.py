#!/usr/bin/python3
"""The schematic board drawn independently of the project's code: each symbol's figures are written out
here again from the symbol descriptions, placed by the board's transform rules (scale, quarter turns,
origin per turn), and handed as a 2D drawing script to tests/draw2d/oracle.py (cairo, fontTools glyphs).

usage: render.py CASE.json SCRIPT.json [--swap-r13] [--shift-cell]
  --swap-r13    turn r1 objects as r3 and back (a wrong rotation must fail the comparison)
  --shift-cell  every object one cell to the right (a misplaced symbol must fail it too)

CASE: {"records": [mkaso records], "run": bool, "sets": ["N:ID=V", ...]} (sets and run go to the harness;
the fields this side needs are read from the records: posx, posy, rotation, model, etat, etat1, etat2,
shortcircuit-like states come from "state": {"N": {...}} when a set changes them). "size": [W, H] sizes the
board (512 x 512 otherwise); "placed": true keeps the cells as given (objects placed without the reader).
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

    def dashed(self, x1, y1, x2, y2, pen=BLACK):
        # Dashes of 3 board pixels, gaps of 2, counted from the start once the line is placed.
        (ax, ay), (bx, by) = self.pt(x1, y1), self.pt(x2, y2)
        length = math.hypot(bx - ax, by - ay)
        if length <= 3:
            self.ops.append({"op": "drawLine", "pen": {"color": pen, "width": 1}, "p": [ax, ay, bx, by]})
            return
        ux, uy = (bx - ax) / length, (by - ay) / length
        s = 0.0
        while s < length:
            e = min(s + 3, length)
            self.ops.append({"op": "drawLine", "pen": {"color": pen, "width": 1},
                             "p": [ax + ux * s, ay + uy * s, ax + ux * e, ay + uy * e]})
            s += 5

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
    if c == "contact.aco":
        if 28 <= model <= 32:
            return [(0, 30), (70, 30), (20, 70)]
        pts = []
        for k in range(min(max(rec.get("fields", {}).get("ncontact", 1), 1), 128)):
            y = 30 + 20 * k
            pts += {12: [(0, y), (70, y), (70, y - 10)], 43: [(0, y), (70, y), (70, y - 10)],
                    13: [(0, y), (70, y + 10), (70, y - 10)], 24: [(70, y), (0, y), (0, y - 10)],
                    25: [(70, y), (0, y + 10), (0, y - 10)]}.get(model, [(0, y), (70, y)])
        return pts[:128]
    if c == "mot.aco":
        if model == 3:
            return [(0, 0), (40, 0), (0, 40)]
        pts = [(0, 0)] if model < 5 or model == 6 else []
        pts += [(20, 0)] if model in (0, 2, 5, 6) else []
        pts += [(40, 0)]
        pts += [(0, 80), (20, 80), (40, 80)] if model == 2 else []
        return pts + [(0, 40)]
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


NO = (0, 2, 4, 6, 8, 10, 14, 16, 17, 19, 20, 21, 22, 26, 33, 35, 37, 39, 41)
CHANGEOVER = (12, 13, 24, 25, 43)


def contactpole(board, f, k, left, right, third):
    """One pole in its state: the left side in `left`, the right in `right`, a change-over's upper contact in
    `third`."""
    model, value, y = f.get("model", 0), f.get("value", 0), 30 + 20 * k
    on = value != 0
    if model in NC:
        board.line(0, y, 25, y, left)
        board.line(25, y, 45, y + 15, left) if on else board.line(25, y, 47, y + 12, left)
        if model == 18:
            board.polyline([25, y, 40, y + 2, 35, y + 8] if on else [25, y, 40, y - 2, 37, y + 6], left)
        board.polyline([45, y + 12, 45, y, 70, y], right)
        if model in (15, 23, 27):
            board.fillellipse(45, y - 2, 50, y + 2, "#FFFFFFFF")
            board.ellipse(45, y - 2, 50, y + 2, right)
    elif model in NO:
        board.line(0, y, 25, y, left)
        tip = (44, y) if on else (39 if model == 19 else 40, y - 10)
        if on:
            board.line(26, y, 44, y, left)
        elif model == 17:
            board.polyline([25, y, 32, y - 3, 40, y - 10], left)
        else:
            board.line(25, y, tip[0], tip[1], left)
        if model == 0:
            board.ellipse(23, y - 2, 27, y + 2, left)
        if model in (0, 16):
            board.ellipse(tip[0] - 2, tip[1] - 2, tip[0] + 2, tip[1] + 2, left)
        if model == 19:
            if on:
                board.rect(28, y - 5, 42, y + 5, left)
            else:
                board.polygon([28, y - 4, 30, y - 7, 39, y - 12, 37, y - 9], left)
        board.line(45, y, 70, y, right)
        if model in (14, 22):
            board.ellipse(42, y - 2, 46, y + 2, right)
        if model in (19, 20, 26):
            board.line(45, y - 4, 45, y + 5, right)
        if model == 26:
            board.ellipse(41, 28, 45, 32, right)
        if model == 21:
            board.line(40, y - 5, 50, y + 5, right)
            board.line(40, y + 5, 50, y - 5, right)
    elif model in CHANGEOVER:
        X = (lambda x: 70 - x) if model in (24, 25) else (lambda x: x)
        three = model in (13, 25)
        up, low = y - 10, y + 10 if three else y
        to = (up if value == 1 else low if value == 2 else y) if three else (up if on else low)
        board.line(X(0), y, X(25), y, left)
        board.line(X(25), y, X(45), to, left)
        board.line(X(45), low, X(70), low, right)
        board.ellipse(X(45) - 2, low - 2, X(45) + 2, low + 2, right)
        board.line(X(45), up, X(70), up, third)
        board.ellipse(X(45) - 2, up - 2, X(45) + 2, up + 2, third)


def sensor(board, f, left=BLACK, right=BLACK, third=BLACK):
    model, on = f.get("model", 0), f.get("value", 0) != 0
    board.line(0, 30, 10, 30, left)
    board.line(30, 30, 45, 30, left) if on else board.line(30, 30, 40, 25, left)
    board.line(45, 30, 70, 30, right)
    board.polyline([20, 70, 20, 30, 30, 30], third)
    board.rect(10, 0, 60, 60)
    board.polygon([24, 4, 31, 11, 24, 18, 17, 11])
    board.line(21, 9, 27, 9)
    board.line(21, 13, 27, 13)
    if model == 29:
        board.line(40, 5, 40, 17)
        board.line(44, 5, 44, 17)
    if model == 30:
        board.ellipse(38, 5, 44, 11)
        board.ellipse(38, 11, 44, 17)
    if model == 31:
        board.polyline([38, 5, 38, 15, 46, 15, 46, 5])
    if model == 32:  # a polygon is never filled, whatever the brush
        board.line(36, 4, 44, 12)
        board.polygon([44, 12, 40, 11, 43, 8])
        board.line(42, 2, 50, 10)
        board.polygon([50, 10, 46, 9, 49, 6])


def actuator(board, f):
    model, on = f.get("model", 0), f.get("value", 0) != 0
    n = min(max(f.get("ncontact", 1), 1), 128)
    d = 4 if on else 0
    top = 14
    if model in (2, 3):
        board.polygon([34, 14, 27, 7, 34, 0, 41, 7])
    elif model in (4, 5):  # a T: its bar, the link below is its stem
        board.line(29, 14 + d, 39, 14 + d)
        top = 14 + d
    elif model == 43:
        board.polyline([29, 10, 29, 8, 39, 8, 39, 10])
        board.line(34, 8, 34, 14)
    elif 6 <= model <= 11:
        board.line(32, 4 + d, 32, 14)
        board.line(36, 4 + d, 36, 14)
        if model in (6, 7, 10, 11):
            board.ellipse(28, d, 40, 8 + d)
        if model in (8, 9, 10, 11):
            board.ellipse(28, 8 + d, 40, 16 + d)
    elif model in (12, 13, 24, 25):
        board.line(29, 4, 39, 4)
        board.line(34, 4, 34, 14)
        board.line(39, 4, 44, 8 if on else 0)
    elif model in (14, 15, 19, 20, 26):
        board.line(29, 14 + d, 39, 14 + d)
        board.line(34, 4 + d, 34, 14 + d)
        top = 14 + d
    elif model in (22, 23):
        board.rect(29, 6, 39, 10)
        board.line(34, 10, 34, 14)
    elif model == 27:
        board.line(20, 10 if on else 0, 34, 14)
        yl = 30 + 20 * (n - 1)
        board.polyline([30, yl + 10, 30, yl + 14, 38, yl + 14, 38, yl + 10])
    elif model in (33, 34):
        board.rect(27, 0, 41, 14)
    elif model in (35, 36):
        board.ellipse(30, 6, 38, 14)
    elif model in (37, 38):
        board.polygon([28, 14, 29, 11, 31, 9, 34, 8, 37, 9, 39, 11, 40, 14])
    elif model in (39, 40):
        board.line(27, 3, 41, 3)
        board.line(27, 11, 41, 11)
        board.polyline([41, 3, 44, 7, 41, 11])
    elif model in (41, 42):
        board.rect(24, 0, 44, 15)
        board.polyline([14, 4, 31, 4, 39, 8])
        board.polyline([54, 10, 37, 10, 29, 6])
    else:
        return
    board.dashed(34, top, 34, 24)
    for k in range(1, n):
        board.dashed(34, 30 + 20 * (k - 1), 34, 24 + 20 * k)


def contact(board, f, run):
    model = f.get("model", 0)
    n = min(max(f.get("ncontact", 1), 1), 128)
    if 28 <= model <= 32:
        sensor(board, f)
        if run:
            e1, e2, e3 = (f.get(a, [0])[0] if f.get(a) else 0 for a in ("_etat1", "_etat2", "_etat3"))
            fl = lambda v: RED if v == 1 else BLUE
            sensor(board, f, fl(e1), fl(e2), fl(e3))
        return
    if model not in NC and model not in NO and model not in CHANGEOVER:
        return
    for k in range(n):
        y = 30 + 20 * k
        contactpole(board, f, k, BLACK, BLACK, BLACK)
        if model in NO:
            board.text("14" if n == 1 else str(2 * k + 2), 10, y, 20, y + 10)
            board.text("13" if n == 1 else str(2 * k + 1), 55, y, 65, y + 10)
        elif model in CHANGEOVER:
            # Common terminal "11" at the common lead, "14" over the upper contact, "12" beside the lower one.
            near, far = ((55, 65), (10, 20)) if model in (24, 25) else ((10, 20), (55, 65))
            board.text("11", near[0], y, near[1], y + 10)
            board.text("14", far[0], y - 20, far[1], y - 10)
            board.text("12", far[0], y, far[1], y + 10)
    actuator(board, f)
    if run:
        fl = lambda v: RED if v == 1 else BLUE
        for k in range(n):
            et = lambda a: (f.get(a) or [])[k] if k < len(f.get(a) or []) else 0
            contactpole(board, f, k, fl(et("_etat1")), fl(et("_etat2")), fl(et("_etat3")))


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
            if run:  # the leads by the state
                board.line(0, 20, 15, 20, flag(f.get("etat", 0)))
                board.line(55, 20, 70, 20, flag(f.get("etat", 0)))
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
            if run:
                # Model 1: the lead into the body by etat1, the lead out by etat2, the body by etat; the wave
                # whole, the rectangle, the ellipse, the leads of the capacitor and the coil by etat.
                st = flag(f.get("etat", 0))
                if model == 1:
                    board.polyline([0, 20, 30, 20, 30, 25], flag(f.get("etat1", 0)))
                    board.polyline([40, 25, 40, 20, 70, 20], flag(f.get("etat2", 0)))
                    board.rect(25, 25, 45, 35, st)
                    board.polyline([30, 35, 27, 55, 45, 50, 40, 34], st)
                elif model == 2:
                    board.polyline([0, 20, 15, 20, 15, 0, 25, 0, 25, 40, 35, 40, 35, 0, 45, 0, 45, 40, 55, 40,
                                    55, 20, 70, 20], st)
                elif model == 4:
                    board.rect(20, -10, 50, 50, st)
                elif model == 5:
                    board.ellipse(15, 0, 55, 40, st)
                elif model == 9:
                    board.line(0, 20, 30, 20, st)
                    board.line(40, 20, 70, 20, st)
                else:
                    board.line(0, 20, 10, 20, st)
                    board.line(55, 20, 70, 20, st)
    elif c == "contact.aco":
        contact(board, f, run)
    elif c == "virtualco.aco" and f.get("displaysymbol"):
        # The name beside the point, in a box from x 25 as wide and high as the board measures it (twice the
        # width, whole pixels) and centred on y 10.
        name, size = f.get("symbol", ""), 8 * 96 / 72
        w, h = int(2 * oracle.line_width(name, size)), int(oracle.primary_metrics(size)[0])
        board.text(name, 25, 10 - h // 2, 25 + w, 10 + h // 2)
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
    # A file's objects are moved so that the smallest cell is (0, 0) (not objects placed directly).
    minx = 0 if case.get("placed") else min(r.get("fields", {}).get("posx", 0) for r in recs)
    miny = 0 if case.get("placed") else min(r.get("fields", {}).get("posy", 0) for r in recs)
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
    # Link lines, after every symbol: per virtual link in order, per cable on it, from its point's cell to the
    # cell of the link at the cable's other end (both times 10), once per pair whichever side comes first.
    links = [i for i, r in enumerate(recs) if r["class"] == "virtualco.aco"]
    drawn = []
    for i in links:
        for spec in case.get("cables", []):
            ends, _, colour = spec.partition("=")
            a, b = (int(v) for v in ends.split("-"))
            if i not in (a, b):
                continue
            o = b if i == a else a
            pa, pb = cell(recs[i], (10, 10), False, shift), cell(recs[o], (10, 10), False, shift)
            if (pa, pb) in drawn or (pb, pa) in drawn:
                continue
            drawn.append((pa, pb))
            board.ops.append({"op": "drawLine", "pen": {"color": colour or "#FF000000", "width": 1},
                              "p": [pa[0] * 10, pa[1] * 10, pb[0] * 10, pb[1] * 10]})
    return {"size": case.get("size", [512, 512]), "ops": board.ops}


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
