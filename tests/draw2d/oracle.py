#!/usr/bin/python3
"""Independent renderer of vantor-draw2d scripts: cairo rasterises, fontTools supplies glyph outlines and
metrics (no FreeType on this side). Writes a premultiplied RGBA .npy-free raw file or a PNG.

usage: oracle.py SCRIPT.json OUT.rgba [--flip-fill] [--parametric-arcs]
OUT.rgba holds width, height (uint32 little endian) then premultiplied RGBA bytes, top row first.
"""
import json
import math
import struct
import sys

import cairo
import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT_FILES = [
    ("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0),
    ("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 0),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0),
]
_fonts = None


def fonts():
    global _fonts
    if _fonts is None:
        _fonts = []
        for path, index in FONT_FILES:
            f = TTFont(path, fontNumber=index, lazy=True)
            _fonts.append({"font": f, "cmap": f.getBestCmap(), "glyphs": f.getGlyphSet(), "upem": f["head"].unitsPerEm,
                           "hmtx": f["hmtx"]})
    return _fonts


def glyph_for(ch):
    for f in fonts():
        name = f["cmap"].get(ord(ch))
        if name is not None:
            return f, name
    return fonts()[0], ".notdef"


def decode(text):
    return text  # scripts are JSON: already valid Unicode


def line_width(line, size):
    w = 0.0
    for ch in line:
        if ch == "\r":
            continue
        f, name = glyph_for(ch)
        w += f["hmtx"][name][0] * size / f["upem"]
    return w


def primary_metrics(size):
    f = fonts()[0]
    hhea = f["font"]["hhea"]
    lh = (hhea.ascent - hhea.descent + hhea.lineGap) * size / f["upem"]
    return lh, hhea.ascent * size / f["upem"]


class CairoPen(BasePen):
    def __init__(self, glyphset, ctx):
        super().__init__(glyphset)
        self.ctx = ctx

    def _moveTo(self, p):
        self.ctx.move_to(*p)

    def _lineTo(self, p):
        self.ctx.line_to(*p)

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(p1[0], p1[1], p2[0], p2[1], p3[0], p3[1])

    def _closePath(self):
        self.ctx.close_path()


def color(s):
    v = int(s[1:], 16)
    return ((v >> 16) & 255) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255, ((v >> 24) & 255) / 255


class Renderer:
    def __init__(self, w, h, flip_fill=False, parametric=False):
        self.w, self.h = w, h
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
        self.ctx = cairo.Context(self.surface)
        self.ctx.set_antialias(cairo.ANTIALIAS_GRAY)
        self.m = [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]
        self.mask = None  # pixels whose centre is inside the clip
        self.offset_mode = "default"
        self.flip_fill = flip_fill
        self.parametric = parametric
        self.out = []

    # --- transform: (x, y) -> (m11 x + m21 y + dx, m12 x + m22 y + dy); composing calls prepend ---
    def prepend(self, a):
        m = self.m
        self.m = [m[0] * a[0] + m[2] * a[1], m[1] * a[0] + m[3] * a[1], m[0] * a[2] + m[2] * a[3],
                  m[1] * a[2] + m[3] * a[3], m[0] * a[4] + m[2] * a[5] + m[4], m[1] * a[4] + m[3] * a[5] + m[5]]

    def apply(self, p):
        m = self.m
        return m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]

    def pixel_shift(self):
        return 0.0 if self.offset_mode == "half" else 0.5

    def centre(self):
        return 0.5 if self.offset_mode == "half" else 0.0

    def set_user(self):
        s = self.pixel_shift()
        m = self.m
        self.ctx.set_matrix(cairo.Matrix(m[0], m[1], m[2], m[3], m[4] + s, m[5] + s))

    def rect_mask(self, r):
        pts = [self.apply((r[0], r[1])), self.apply((r[0] + r[2], r[1])), self.apply((r[0] + r[2], r[1] + r[3])),
               self.apply((r[0], r[1] + r[3]))]
        o = self.centre()
        ys, xs = np.mgrid[0:self.h, 0:self.w].astype(np.float64)
        xs += o
        ys += o
        if abs(self.m[1]) < 1e-12 and abs(self.m[2]) < 1e-12:
            x0, x1 = sorted([pts[0][0], pts[2][0]])
            y0, y1 = sorted([pts[0][1], pts[2][1]])
            return (xs >= x0) & (xs < x1) & (ys >= y0) & (ys < y1)
        # A convex quadrilateral: inside every edge (either orientation).
        sides = []
        for i in range(4):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % 4]
            sides.append((bx - ax) * (ys - ay) - (by - ay) * (xs - ax))
        pos = np.all([s >= 0 for s in sides], axis=0)
        neg = np.all([s <= 0 for s in sides], axis=0)
        return pos | neg

    def pixels(self):
        self.surface.flush()
        buf = np.frombuffer(self.surface.get_data(), dtype=np.uint8).reshape(self.h, self.surface.get_stride())
        return buf[:, : self.w * 4].reshape(self.h, self.w, 4)

    def clipped(self, draw):
        if self.mask is None:
            draw()
            return
        before = self.pixels().copy()
        draw()
        after = self.pixels()
        keep = ~self.mask
        after[keep] = before[keep]
        self.surface.mark_dirty()

    def min_width(self, w):
        det = abs(self.m[0] * self.m[3] - self.m[1] * self.m[2])
        if det <= 0:
            return None
        return max(w, 1 / math.sqrt(det))

    def stroke(self, pen):
        w = self.min_width(pen.get("width", 1.0))
        if w is None:
            self.ctx.new_path()
            return
        self.ctx.set_source_rgba(*color(pen["color"]))
        self.ctx.set_line_width(w)
        self.ctx.set_line_cap(cairo.LINE_CAP_BUTT)
        self.ctx.set_line_join(cairo.LINE_JOIN_MITER)
        self.ctx.set_miter_limit(10)
        self.ctx.stroke()

    # --- paths ---
    def ray_param(self, rx, ry, phi):
        if self.parametric:
            return phi
        t = math.atan2(rx * math.sin(phi), ry * math.cos(phi))
        return t + round((phi - t) / (2 * math.pi)) * 2 * math.pi

    def build_path(self, cmds):
        ctx = self.ctx
        ctx.new_path()
        open_ = False
        last = (0.0, 0.0)
        for c in cmds:
            k = c[0]
            if k == "line":
                x1, y1, x2, y2 = c[1:5]
                if open_:
                    ctx.line_to(x1, y1)
                else:
                    ctx.move_to(x1, y1)
                    open_ = True
                ctx.line_to(x2, y2)
                last = (x2, y2)
            elif k == "arc":
                x, y, w, h, start, sweep = c[1:7]
                if w <= 0 or h <= 0:
                    continue
                rx, ry = w / 2, h / 2
                cx, cy = x + rx, y + ry
                t0 = self.ray_param(rx, ry, math.radians(start))
                if abs(sweep) >= 360:
                    t1 = t0 + math.copysign(2 * math.pi, sweep)
                else:
                    t1 = self.ray_param(rx, ry, math.radians(start + sweep))
                    while sweep > 0 and t1 < t0:
                        t1 += 2 * math.pi
                    while sweep < 0 and t1 > t0:
                        t1 -= 2 * math.pi
                if not open_:
                    ctx.new_sub_path()
                    open_ = True
                ctx.save()
                ctx.translate(cx, cy)
                ctx.scale(rx, ry)
                (ctx.arc if t1 >= t0 else ctx.arc_negative)(0, 0, 1, t0, t1)
                ctx.restore()
                last = (cx + rx * math.cos(t1), cy + ry * math.sin(t1))
            elif k == "ellipse":
                x, y, w, h = c[1:5]
                if w < 0:
                    x, w = x + w, -w
                if h < 0:
                    y, h = y + h, -h
                if w <= 0 or h <= 0:
                    continue
                ctx.new_sub_path()
                ctx.save()
                ctx.translate(x + w / 2, y + h / 2)
                ctx.scale(w / 2, h / 2)
                ctx.arc(0, 0, 1, 0, 2 * math.pi)
                ctx.restore()
                ctx.close_path()
                open_ = False
                last = (x + w, y + h / 2)
            elif k == "rectangle":
                x, y, w, h = c[1:5]
                ctx.move_to(x, y)
                ctx.line_to(x + w, y)
                ctx.line_to(x + w, y + h)
                ctx.line_to(x, y + h)
                ctx.close_path()
                open_ = False
                last = (x, y + h)
            elif k == "close":
                if open_:
                    ctx.close_path()
                open_ = False
        return last

    def fill_rule(self, mode):
        winding = mode == "winding"
        if self.flip_fill:
            winding = not winding
        return cairo.FILL_RULE_WINDING if winding else cairo.FILL_RULE_EVEN_ODD

    def run(self, op):
        ctx = self.ctx
        name = op["op"]
        self.set_user()
        if name == "clear":
            r, g, b, a = color(op["color"])
            px = self.pixels()
            val = np.array([round(b * a * 255), round(g * a * 255), round(r * a * 255), round(a * 255)], dtype=np.uint8)
            if self.mask is None:
                px[:, :] = val
            else:
                px[self.mask] = val
            self.surface.mark_dirty()
        elif name == "setTransform":
            self.m = [float(v) for v in op["m"]]
        elif name == "scaleTransform":
            self.prepend([op["sx"], 0, 0, op["sy"], 0, 0])
        elif name == "translateTransform":
            self.prepend([1, 0, 0, 1, op["dx"], op["dy"]])
        elif name == "resetTransform":
            self.m = [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]
        elif name == "setClip":
            self.mask = self.rect_mask(op["rect"])
        elif name == "intersectClip":
            m = self.rect_mask(op["rect"])
            self.mask = m if self.mask is None else (self.mask & m)
        elif name == "resetClip":
            self.mask = None
        elif name == "pixelOffset":
            self.offset_mode = op["mode"]
        elif name == "mapRect":
            pass
        elif name in ("drawLine", "drawRectangle", "fillRectangle", "drawEllipse", "fillEllipse", "drawPolygon", "path"):
            def draw():
                self.set_user()
                if name == "drawLine":
                    x1, y1, x2, y2 = op["p"]
                    ctx.new_path()
                    ctx.move_to(x1, y1)
                    ctx.line_to(x2, y2)
                    self.stroke(op["pen"])
                elif name in ("drawRectangle", "fillRectangle"):
                    x, y, w, h = op["rect"]
                    if w < 0:
                        x, w = x + w, -w
                    if h < 0:
                        y, h = y + h, -h
                    self.build_path([["rectangle", x, y, w, h]])
                    if name == "fillRectangle":
                        ctx.set_source_rgba(*color(op["color"]))
                        ctx.set_fill_rule(self.fill_rule("alternate"))
                        ctx.fill()
                    else:
                        self.stroke(op["pen"])
                elif name in ("drawEllipse", "fillEllipse"):
                    self.build_path([["ellipse"] + list(op["rect"])])
                    if name == "fillEllipse":
                        ctx.set_source_rgba(*color(op["color"]))
                        ctx.fill()
                    else:
                        self.stroke(op["pen"])
                elif name == "drawPolygon":
                    pts = op["points"]
                    ctx.new_path()
                    if len(pts) >= 2:
                        ctx.move_to(*pts[0])
                        for p in pts[1:]:
                            ctx.line_to(*p)
                        ctx.close_path()
                        self.stroke(op["pen"])
                else:
                    last = self.build_path(op["cmds"])
                    if op.get("print"):
                        self.out.append("lastpoint %.3f %.3f" % last)
                    if "fill" in op:
                        ctx.set_source_rgba(*color(op["fill"]))
                        ctx.set_fill_rule(self.fill_rule(op.get("fillMode", "alternate")))
                        ctx.fill_preserve()
                    if "pen" in op:
                        self.stroke(op["pen"])
                    ctx.new_path()
            self.clipped(draw)
        elif name == "drawString":
            self.clipped(lambda: self.draw_string(op))
        elif name == "measureString":
            pass
        else:
            raise ValueError("unknown op " + name)

    def draw_string(self, op):
        ctx = self.ctx
        self.set_user()
        size = min(float(op["font"][1]), 2048.0)
        if size <= 0:
            return
        x0, y0, w, h = op["rect"]
        halign, valign = op.get("align", ["near", "near"])
        lines = op["text"].split("\n")
        lh, ascent = primary_metrics(size)
        total = lh * len(lines)
        top = y0 + {"near": 0, "center": (h - total) / 2, "far": h - total}[valign]
        ctx.new_path()
        for k, line in enumerate(lines):
            lw = line_width(line, size)
            x = x0 + {"near": 0, "center": (w - lw) / 2, "far": w - lw}[halign]
            base = top + k * lh + ascent
            for ch in line:
                if ch == "\r":
                    continue
                f, gname = glyph_for(ch)
                s = size / f["upem"]
                ctx.save()
                ctx.translate(x, base)
                ctx.scale(s, -s)
                f["glyphs"][gname].draw(CairoPen(f["glyphs"], ctx))
                ctx.restore()
                x += f["hmtx"][gname][0] * s
        ctx.set_source_rgba(*color(op["color"]))
        ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
        ctx.fill()


def play(script):
    """A drawing script ({"size": [w, h], "ops": [...]}) run on a fresh renderer; returns the renderer."""
    r = Renderer(*script["size"])
    for op in script["ops"]:
        r.run(op)
    return r


def load_png(path):
    """A PNG as premultiplied pixels (rows x columns x B, G, R, A int32), as the renderer holds them; a PNG
    without alpha reads as opaque."""
    surface = cairo.ImageSurface.create_from_png(path)
    w, h = surface.get_width(), surface.get_height()
    buf = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(h, surface.get_stride())
    px = buf[:, : w * 4].reshape(h, w, 4).astype(np.int32)
    if surface.get_format() == cairo.FORMAT_RGB24:
        px[:, :, 3] = 255
    return px


def verdict(a, b):
    """Two pictures (rows x columns x channels, int) against the drawing kit's tolerance: a mean difference of
    at most 0.6 levels, at most 0.3 % of pixels off by more than 32, no 16 x 16 tile above 8 on average.
    Returns (ok, summary)."""
    d = np.abs(a - b)
    mean = d.mean()
    off = (d.max(axis=2) > 32).mean()
    h, w, c = d.shape
    tiles = d[: h // 16 * 16, : w // 16 * 16].reshape(h // 16, 16, w // 16, 16, c).mean(axis=(1, 3, 4)).max()
    ok = mean <= 0.6 and off <= 0.003 and tiles <= 8
    return ok, "mean %.3f, off %.4f %%, worst tile %.2f" % (mean, off * 100, tiles)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(args[0], encoding="utf-8") as f:
        doc = json.load(f)
    w, h = doc["size"]
    r = Renderer(w, h, "--flip-fill" in flags, "--parametric-arcs" in flags)
    for op in doc["ops"]:
        r.run(op)
    px = r.pixels()
    rgba = px[:, :, [2, 1, 0, 3]].copy()  # cairo keeps B, G, R, A in memory on little-endian machines
    with open(args[1], "wb") as f:
        f.write(struct.pack("<II", w, h))
        f.write(rgba.tobytes())
    for line in r.out:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
