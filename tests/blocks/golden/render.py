#!/usr/bin/python3
"""Block programs drawn independently of the project's code: the label parser, the measurement, the rounded
outline walk (one segment late, corner arcs fitted between segments), the shapes, labels and slots and the
placement of chains, branches and plugged blocks are written out here again from the block view's rules, and
handed as a 2D drawing script to tests/draw2d/oracle.py (cairo, fontTools glyphs and metrics).

A case is the one vantor-blockshapes reads; every block here carries its own "label", "type", "fill" and "pen"
(this side knows no catalogue). Variants that must fail the comparison: radius (corner radius other than 20),
notch (the notch shifted along the top edge), swap (red and blue of every model colour exchanged).
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "draw2d"))
import oracle  # noqa: E402

LABEL, SMALL = 32, 20

# The built-in French palette (categories, then blocks in catalogue order), "$syslist$" as the harness
# gives it: kind, category id, label, pen, fill.
CATEGORIES = [("Evènements", 6, 0x00bfff), ("Contrôle", 7, 0x19abff), ("Opérateurs", 8, 0x59c059),
              ("Mise au point", 0x200, 0x808080), ("Communication", 0x201, 0x8080a0), ("Variables", 0x1000, 0x1a8cff)]
KEYS = "espace;haut;bas;droite;gauche;" + ";".join("abcdefghijklmnopqrstuvwxyz0123456789")
CATALOGUE = [
    ("starter", 6, "Quand le programme démarre", "006080", "00bfff"),
    ("starter", 6, "Quand la touche {V[" + KEYS + "]:espace} est pressée", "006080", "00bfff"),
    ("starter", 6, "Quand la touche {V[" + KEYS + "]:espace} est relâchée", "006080", "00bfff"),
    ("forever", 7, "Pour toujours{2:^}", "105080", "19abff"),
    ("if", 7, "Si {B} alors", "105080", "19abff"),
    ("ifelse", 7, "Si {B} alors{2:autrement}", "105080", "19abff"),
    ("bvalue", 8, "{V} < {V}", "306030", "59c059"),
    ("bvalue", 8, "{V} <= {V}", "306030", "59c059"),
    ("bvalue", 8, "{V} = {V}", "306030", "59c059"),
    ("bvalue", 8, "{V} > {V}", "306030", "59c059"),
    ("bvalue", 8, "{V} >= {V}", "306030", "59c059"),
    ("value", 8, "{V} + {V}", "306030", "59c059"),
    ("bvalue", 8, "{B} et {B}", "306030", "59c059"),
    ("bvalue", 8, "{B} ou {B}", "306030", "59c059"),
    ("bvalue", 8, "non {B}", "306030", "59c059"),
    ("value", 8, "{V} - {V}", "306030", "59c059"),
    ("value", 8, "{V} * {V}", "306030", "59c059"),
    ("value", 8, "{V} / {V}", "306030", "59c059"),
    ("value", 8, "Valeur aléatoire entre {V:0} et {V:100}", "306030", "59c059"),
    ("regular", 7, "Attendre {V:1} secondes", "105080", "19abff"),
    ("regular", 7, "Attendre jusqu'à {B}", "105080", "19abff"),
    ("loop", 7, "répéter jusqu'à {B}{2:^}", "105080", "19abff"),
    ("loop", 7, "Répéter {V} fois{2:^}", "105080", "19abff"),
    ("regular", 0x200, "Ouvrir la console", "404040", "808080"),
    ("regular", 0x200, "Fermer le console", "404040", "808080"),
    ("regular", 0x200, "Afficher {V}", "404040", "808080"),
    ("value", 0x200, "Valeur de {V[Position X;Position Y;Position Z;Rotation X;Rotation Y;Rotation Z]:Position X}",
     "202020", "c0c0c0"),
    ("regular", 0x201, "Envoyer {V} vers {V[(édition...)]}", "404080", "8080a0"),
    ("value", 0x201, "Nombre de messages reçus de {V[(édition...)]}", "404080", "8080a0"),
    ("value", 0x201, "Donnée reçue de {V[(édition...)]}", "404080", "8080a0"),
]
IDS = [0x6000001, 0x6000002, 0x6000003, 0x7000002, 0x7000003, 0x7000004, 0x8000006, 0x800000D, 0x8000007, 0x8000008,
       0x800000E, 0x8000002, 0x8000009, 0x800000A, 0x800000B, 0x8000003, 0x8000004, 0x8000005, 0x800000C, 0x7000001,
       0x7000005, 0x7000006, 0x7000007, 0xFFF0001, 0xFFF0002, 0xFFF0003, 0xFFF0004, 0xFFF0020, 0xFFF0021, 0xFFF0022]
KINDS = {"starter": 1, "regular": 2, "value": 3, "bvalue": 4, "if": 5, "ifelse": 6, "forever": 7, "loop": 8}



def parse(label):
    """Label parts: (kind, text, options, init); kinds 1 text, 2 second-arm text, 3 value, 4 boolean."""
    parts, pos = [], 0
    while True:
        o = label.find("{", pos)
        if o < 0:
            break
        c = label.find("}", o)
        if c < 0:
            break
        if o > pos:
            parts.append((1, label[pos:o], "", ""))
        body = label[o + 1:c]
        if body.startswith("B"):
            parts.append((4, "", "", ""))
        elif body.startswith("V"):
            rest, opts = body[1:], ""
            if rest.startswith("["):
                e = rest.find("]")
                opts, rest = (rest[1:e], rest[e + 1:]) if e >= 0 else (rest[1:], "")
            init = rest[1:] if rest.startswith(":") else ""
            parts.append((3, "", opts, init))
        elif body.startswith("2"):
            parts.append((2, body[2:] if body[1:2] == ":" else "", "", ""))
        pos = c + 1
    if pos < len(label):
        parts.append((1, label[pos:], "", ""))
    return parts


def measure(text, size=LABEL):
    return oracle.line_width(text, size)


class Program:
    def __init__(self, case, radius=20.0, notch=0.0, swap=False):
        self.radius, self.notchoff, self.swap = radius, notch, swap
        self.scale = float(case.get("scale", 1))
        self.run = bool(case.get("running", 0))
        self.outlines = case.get("outlines", True)
        self.pal = case.get("palette", 0)
        self.variables = case.get("variables", [])
        self.faded = {int(f, 16) for f in case.get("faded", [])}
        src = case.get("blocks", [])
        n = len(src)
        self.b = []
        for s in src:
            parts = parse(s["label"])
            values = [p[3] for p in parts]
            for k, v in s.get("values", {}).items():
                if 0 <= int(k) < len(values):
                    values[int(k)] = v
            self.b.append({"type": s["type"], "parts": parts, "values": values, "plug": [-1] * len(parts),
                           "fill": int(s["fill"], 16), "pen": int(s["pen"], 16), "x": s.get("x", 0), "y": s.get("y", 0),
                           "after": -1, "after2": -1, "after3": -1, "before": -1, "valueof": -1,
                           "stat": s.get("stat", 0), "preview": s.get("preview", 0),
                           "dragged": s.get("dragged", False)})
        for i, s in enumerate(src):
            for key, field in (("after", "after"), ("inner", "after2"), ("else", "after3")):
                t = s.get(key, -1)
                if 0 <= t < n:
                    self.b[i][field] = t
                    self.b[t]["before"] = i
            for k, t in s.get("plug", {}).items():
                if 0 <= int(k) < len(self.b[i]["plug"]) and 0 <= t < n:
                    self.b[i]["plug"][int(k)] = t
                    self.b[t]["valueof"] = i
        self.ops = []
        self.m = [1.0, 0, 0, 1.0, 0, 0]

    # --- colours: model words are 0xAABBGGRR, alpha 0 meaning opaque ---
    def argb(self, c):
        a = 255 if c < 0x1000000 else c >> 24
        r, g, b = c & 255, (c >> 8) & 255, (c >> 16) & 255
        if self.swap:
            r, b = b, r
        return "#%02X%02X%02X%02X" % (a, r, g, b)

    def textcolour(self, fill):
        rgb = 0xFFFFFF if max(fill & 255, (fill >> 8) & 255, (fill >> 16) & 255) <= 128 else 0
        return self.argb(rgb)

    # --- sizes ---
    def depth(self, i, seen=()):
        return max([1 + self.depth(n) for n in self.b[i]["plug"] if n >= 0] + [0])

    def chainheight(self, i):
        t = 0
        while i >= 0:
            t += self.size(i)[1] - 14
            i = self.b[i]["after"]
        return t

    def widths(self, i):
        b = self.b[i]
        out = []
        for k, (kind, text, opts, _) in enumerate(b["parts"]):
            n = b["plug"][k]
            if kind == 1:
                out.append(int(measure(text)))
            elif kind == 2:
                out.append(0)
            elif kind == 3:
                out.append(self.size(n)[0] + 40 if n >= 0 else int(70 + measure(b["values"][k])))
            else:
                out.append(self.size(n)[0] if n >= 0 else 70)
        return out

    def body(self, i):
        b = self.b[i]
        total = sum(self.widths(i))
        s = 0
        for n in b["plug"]:
            if n >= 0:
                s = (s or 10) + 10 * self.depth(n)
        return total, s

    def inner(self, i):
        b = self.b[i]
        i1 = 50 if b["after2"] < 0 else self.chainheight(b["after2"])
        i2 = 50 if b["after3"] < 0 else self.chainheight(b["after3"])
        return i1, i2

    def size(self, i):
        t = self.b[i]["type"]
        w, s = self.body(i)
        h = 80 + s
        i1, i2 = self.inner(i)
        if t == 2:
            return w + 85, s + 95
        if t == 1:
            return w + 20, s + 135
        if t in (5, 7, 8):
            return w + 85, 2 * h + i1 + 15
        if t == 6:
            return w + 85, 3 * h + i1 + i2 + 15
        return (w + 10 if t == 3 else w + 50), s + 80

    # --- the rounded walk ---
    def walk_start(self, x, y):
        self.cmds = []
        self.first = self.last = (float(x), float(y))
        self.l1 = [self.first, None]
        self.l2 = [None, None]
        self.phase = 0
        self.P = self.first

    def step(self, dx, dy, dontdraw=False, nocorner=False):
        self.last = (self.last[0] + dx, self.last[1] + dy)
        if self.phase == 0:
            self.l1[1] = self.l2[0] = self.last
            self.phase = 1
            return
        if self.phase == 1:
            self.l2[1] = self.last
        else:
            prev = self.l2[1]
            self.l1 = [self.P, prev]
            self.l2 = [prev, self.last]
        if dontdraw:
            self.P = self.l1[1]
        else:
            arc = None if nocorner else self.corner()
            self.cmds.append(["line", *self.l1[0], *self.l1[1]])
            self.P = self.l1[1]
            if arc:
                self.cmds.append(["arc", *arc[0]])
                self.P = arc[1]
        self.phase += 1

    def corner(self):
        (ax, ay), (cx, cy) = self.l1
        _, (bx, by) = self.l2
        r = self.radius
        a1 = math.atan2(ay - cy, ax - cx)
        a2 = math.atan2(by - cy, bx - cx)
        if a2 - a1 == 0 or abs(a2 - a1) == math.pi:
            return None
        half = (a2 - a1) / 2
        t = math.tan(half)
        s = r / t
        L1 = math.hypot(cx - ax, cy - ay) / 2
        L2 = math.hypot(bx - cx, by - cy) / 2
        if abs(s) > L1 or abs(s) > L2:
            s = math.copysign(min(L1, L2), s)
            r = t * s
        d = r / math.sin(half)
        sign = 1 if s > 0 else -1
        mx = float_(cx + sign * d * math.cos(a1 + half))
        my = float_(cy + sign * d * math.sin(a1 + half))
        t1 = (cx + abs(s) * math.cos(a1), cy + abs(s) * math.sin(a1))
        t2 = (cx + abs(s) * math.cos(a2), cy + abs(s) * math.sin(a2))
        start = math.atan2(t1[1] - my, t1[0] - mx)
        sweep = math.atan2(t2[1] - my, t2[0] - mx) - start
        if sweep > math.pi:
            sweep = -(2 * math.pi - sweep)
        elif sweep < -math.pi:
            sweep += 2 * math.pi
        self.l1[1] = t1
        self.l2[0] = t2
        rr = abs(r)
        end = (mx + rr * math.cos(start + sweep), my + rr * math.sin(start + sweep))
        return (mx - r, my - r, 2 * r, 2 * r, math.degrees(start), math.degrees(sweep)), end

    def topnotch(self):
        n = self.notchoff
        for dx, dy in ((60 + n, 0), (15, 15), (35, 0), (15, -15)):
            self.step(dx, dy)
        return n

    def tab(self):
        for dx, dy in ((-15, 15), (-35, 0), (-15, -15)):
            self.step(dx, dy)

    # --- drawing ---
    def path(self, cmds, fill=None, pen=None, width=1.0):
        op = {"op": "path", "cmds": cmds + [["close"]]}
        if fill is not None:
            op["fill"], op["fillMode"] = fill, "winding"
        if pen is not None:
            op["pen"] = {"color": pen, "width": width}
        self.ops.append(op)

    def text(self, txt, size, colour, rect, halign="near"):
        if not txt:
            return
        x, y, w, h = rect
        if halign == "near":
            x += 5
        s = self.scale
        self.ops.append({"op": "setTransform", "m": [1, 0, 0, 1, 0, 0]})
        self.ops.append({"op": "drawString", "text": txt, "font": ["Arial", size * s], "color": colour,
                         "rect": [x * s, y * s, w * s, h * s], "align": [halign, "center"]})
        self.ops.append({"op": "setTransform", "m": [s, 0, 0, s, 0, 0]})

    def outline(self, i, x, y, w, h, hv, i1, i2):
        t = self.b[i]["type"]
        n = self.notchoff
        if t == 4:
            return [["line", x, y + hv / 2, x + hv / 2, y], ["line", x + hv / 2, y, x + w + 50 - hv / 2, y],
                    ["line", x + w + 50 - hv / 2, y, x + w + 50, y + hv / 2],
                    ["line", x + w + 50, y + hv / 2, x + w + 50 - hv / 2, y + hv],
                    ["line", x + w + 50 - hv / 2, y + hv, x + hv / 2, y + hv],
                    ["line", x + hv / 2, y + hv, x, y + hv / 2]]
        if t == 3:
            self.walk_start(x, y + hv / 2)
            for d in ((0, -hv / 2), (w + 10, 0), (0, hv), (-(w + 10), 0), (0, -hv / 2), (0, -hv / 2)):
                self.step(*d)
            return self.cmds
        if t == 1:
            self.walk_start(x, y + 40 + h / 2)
            self.step(0, -h / 2)
            self.step(180, 0, nocorner=True)
            self.cmds.append(["arc", x, y, 180, 120, 200, 140])
            self.step(w - 160, 0, dontdraw=True)
            for d in ((0, h), (-(w - 105), 0)):
                self.step(*d)
            self.tab()
            self.step(-60, 0)
            self.step(0, -h / 2)
            return self.cmds
        self.walk_start(x, y + h / 2)
        self.step(0, -h / 2)
        self.topnotch()
        self.step(w - 45 - n, 0)
        self.step(0, h)
        if t == 2:
            self.step(-(w - 45), 0)
            self.tab()
            self.step(-60, 0)
            self.step(0, -h / 2)
            return self.cmds
        self.step(-(w - 75), 0)
        self.tab()
        self.step(-60, 0)
        self.step(0, i1)
        if t == 6:
            self.topnotch()
            self.step(w - 75 - n, 0)
            self.step(0, h)
            self.step(-(w - 75), 0)
            self.tab()
            self.step(-60, 0)
            self.step(0, i2)
        self.topnotch()
        self.step(w - 75 - n, 0)
        self.step(0, h)
        if t == 7:
            self.step(-(w + 80), 0)
        else:
            self.step(-(w - 45), 0)
            self.tab()
            self.step(-60, 0)
        self.step(0, -h / 2)
        return self.cmds

    def roundrect(self, x, y, w, h):
        r = 18
        return [["line", x + r, y, x + w - r, y], ["arc", x + w - 2 * r, y, 2 * r, 2 * r, 270, 90],
                ["line", x + w, y + r, x + w, y + h - r], ["arc", x + w - 2 * r, y + h - 2 * r, 2 * r, 2 * r, 0, 90],
                ["line", x + w - r, y + h, x + r, y + h], ["arc", x, y + h - 2 * r, 2 * r, 2 * r, 90, 90],
                ["line", x, y + h - r, x, y + r], ["arc", x, y, 2 * r, 2 * r, 180, 90]]

    def drawblock(self, i, x, y, width, colours=None):
        """Shape, labels and slots of block i at (x, y); returns where its plugged blocks go. colours: pen,
        fill and text model colours in place of the block's (its shadow)."""
        b = self.b[i]
        t = b["type"]
        total, s = self.body(i)
        h, hv = 80 + s, 60 + s
        i1, i2 = self.inner(i)
        if colours:
            pen, fill = self.argb(colours[0]), self.argb(colours[1])
        elif b["preview"]:
            pen = fill = self.argb(0xC0C0C0C0)
        elif b.get("faded"):
            pen, fill = self.argb(b["pen"] | 0x30000000), self.argb(b["fill"] | 0x30000000)
        else:
            pen, fill = self.argb(b["pen"]), self.argb(b["fill"])
        tc = self.argb(colours[2] & 0xFFFFFF) if colours else self.textcolour(b["fill"])
        cmds = self.outline(i, x, y, total, h, hv, i1, i2)
        if self.outlines:
            self.path(cmds, fill=fill)
            self.path(cmds, pen=pen, width=width)
        S = t == 1
        Y = y + 40 if S else y + 7 if t in (2, 5, 6, 8) else y
        H = hv if t in (3, 4) else h
        band = total + 10 if t == 3 else total + 50 if t == 4 else total + 20
        curx = x + 20 if t == 4 else x
        plugged = {}
        for k, ((kind, text, opts, _), w) in enumerate(zip(b["parts"], self.widths(i))):
            n = b["plug"][k]
            if kind == 1:
                self.text(text, LABEL, tc, (curx, Y, band, H))
            elif kind == 2:
                px, py = (x, y + h + i1) if t == 6 else (x + total + 8, y + h + i1) if t in (7, 8) else (0, 0)
                self.text(text, LABEL, tc, (px, py, band, H))
            elif kind == 3:
                T = (y + 5 if t in (3, 4) else y if t == 7 else y + 20) + (35 if S else 0)
                if n < 0:
                    if opts:
                        self.ops.append({"op": "path", "cmds": [["rectangle", curx + 5, T, w, 50]],
                                         "pen": {"color": pen, "width": 1}})
                    else:
                        self.path(self.roundrect(curx + 5, T, w, 50), fill="#FFFFFFFF", pen=pen)
                    lit = b["values"][k]
                    self.text(lit, LABEL, tc if opts else "#FF000000", (curx + 5, T - 6, w, 54), "center")
                else:
                    plugged[n] = (curx + 5, T)
            elif kind == 4:
                R = y + 5 if t == 3 else y - 5 if t == 4 else y if t == 7 else y + 10
                if n < 0:
                    a, bb = int(w * 0.357), int(w * 0.2857)
                    top = R + 10 + (35 if S else 0)
                    X = curx + 10
                    pts = [(X, top + 25), (X + a, top), (X + a + bb, top), (X + 2 * a + bb, top + 25),
                           (X + a + bb, top + 50), (X + a, top + 50)]
                    cmds = [["line", *pts[j], *pts[(j + 1) % 6]] for j in range(6)]
                    self.path(cmds, fill=pen, pen=pen)
                else:
                    ny = R + 10 + (35 if S else 0) if t in (1, 2, 5, 6, 8) else R + 11 if t == 4 else R
                    plugged[n] = (curx + 5, ny)
            curx += w
        return plugged

    def render(self, i, x, y, chain=True, width=None):
        b = self.b[i]
        if width is None:
            width = (10 if b["stat"] else 1) if self.run else 1
        plugged = self.drawblock(i, x, y, width)
        for n, (px, py) in plugged.items():
            self.render(n, px, py)
        if chain:
            Y, prev, a, seen = y, i, b["after"], {i}
            while a >= 0 and a not in seen:
                seen.add(a)
                Y += self.size(prev)[1] - 14
                self.render(a, x, Y, chain=False)
                prev, a = a, self.b[a]["after"]
        _, s = self.body(i)
        h = 80 + s
        i1, _ = self.inner(i)
        if b["after2"] >= 0:
            self.render(b["after2"], x + 30, y + h)
        if b["after3"] >= 0:
            self.render(b["after3"], x + 30, y + 2 * h + i1)


    # --- the palette ---
    def line(self, x1, y1, x2, y2, colour):
        self.ops.append({"op": "drawLine", "pen": {"color": self.argb(colour), "width": 1}, "p": [x1, y1, x2, y2]})

    def button(self, x, y, cx, cy, caption):
        self.walk_start(x, y + cy / 2)
        for d in ((0, -cy / 2), (cx, 0), (0, cy), (-cx, 0), (0, -cy / 2)):
            self.step(*d)
        fill = self.cmds + [["close"]]
        self.ops.append({"op": "path", "cmds": fill, "fill": "#FFFFFBF7", "fillMode": "winding"})
        # the outline: the walk, then a line from the pen position back to the first point
        pen = self.cmds + [["line", *self.last, *self.first]]
        self.ops.append({"op": "path", "cmds": pen, "pen": {"color": "#FF000000", "width": 1}})
        self.text(caption, SMALL, "#FF000000", (x, y, cx, cy), "center")

    def palette(self, cat, variables, w, h):
        s = self.scale
        cx, cy = int(w / s), int(h / s)
        entries = [(KINDS[k], [c for _, c, _ in CATEGORIES].index(cid) + 1, label, int(pen, 16), int(fill, 16), bid)
                   for (k, cid, label, pen, fill), bid in zip(CATALOGUE, IDS)]
        last = len(CATEGORIES)
        for n, name in enumerate(variables):
            entries.append((3, last, name, 0x104080, 0x1A8CFF, 0x10000001 + n))
        if variables:
            label = "Mettre {V[" + ";".join(variables) + "]:" + variables[0] + "} à {V:0}"
            entries.append((2, last, label, 0x104080, 0x1A8CFF, 0x10000000))
        self.line(cx, 0, cx, cy, 0xFFEBCD)
        col, r = cx // 3, 80 * cat
        if cat > 1:
            self.line(0, r - 80, col, r - 80, 0xFFEBCD)
            self.line(col, r - 80, col, 0, 0xFFEBCD)
        if 80 * cat < cy:
            self.line(0, r, col, r, 0xFFEBCD)
            self.line(col, r, col, cy, 0xFFEBCD)
        for k, (name, _, colour) in enumerate(CATEGORIES):
            size = 24 if cat == k + 1 else SMALL
            self.text(name, size, "#FF000000", (50, 80 * k, measure(name, size), 80), "center")
            c = self.argb(colour)
            self.ops.append({"op": "path", "cmds": [["ellipse", 16, 80 * k + 30, 25, 25]], "fill": c,
                             "fillMode": "winding"})
        bx, bw, t = col, cx - col, 0
        for kind, ecat, label, pen, fill, bid in entries:
            if ecat != cat:
                t += 10
                continue
            parts = parse(label)
            self.b = [{"type": kind, "parts": parts, "values": [p[3] for p in parts], "plug": [-1] * len(parts),
                       "fill": fill, "pen": pen, "after": -1, "after2": -1, "after3": -1, "stat": 0, "preview": 0,
                       "faded": bid in self.faded}]
            self.render(0, bx + 10, 10 + t)
            if 0x10000001 <= bid <= 0x1FFFFFFF:
                self.button(bx + (9 * bw) // 10, 10 + t, bw // 10, 80, "...")
            t += self.size(0)[1] + 10
        if cat == last:
            self.button(bx + bw // 4, 10, bw // 2, 80, "+")

    def script(self, w, h):
        s = self.scale
        self.ops = [{"op": "clear", "color": "#FFFFFFFF"}, {"op": "setTransform", "m": [s, 0, 0, s, 0, 0]},
                    {"op": "setClip", "rect": [0, 0, int(w / s), int(h / s)]}]
        if self.pal:
            del self.ops[2]  # the palette sets no clip
            self.palette(self.pal, self.variables, w, h)
            return {"size": [w, h], "ops": self.ops}
        for i, b in enumerate(self.b):
            if b["before"] < 0 and b["valueof"] < 0 and not b["dragged"]:
                self.render(i, b["x"], b["y"])
        # A dragged block over the rest: its shadow 10 down and right, then itself with the highlight outline.
        for i, b in enumerate(self.b):
            if b["dragged"]:
                self.drawblock(i, b["x"] + 10, b["y"] + 10, 1, (0xC0404040, 0xC0404040, 0xC0808080))
                self.render(i, b["x"], b["y"], width=5)
        return {"size": [w, h], "ops": self.ops}


def float_(v):
    import struct
    return struct.unpack("f", struct.pack("f", v))[0]


def render(case, **variant):
    w, h = case.get("size", [900, 600])
    return Program(case, **variant).script(w, h)
