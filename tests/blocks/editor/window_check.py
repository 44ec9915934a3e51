#!/usr/bin/python3
"""The block editor's window as the X server shows it against the same program drawn off-screen.

usage: window_check.py ROOT.png X Y HEADLESS.png LAYOUT_OUT [BLOCK] [MASK_ROWS]
ROOT.png is the root window, the editor's window at X, Y; LAYOUT_OUT holds the last "layout" lines of the
harness or of the app's driver (window pixels); BLOCK (default 1) is the dropped wait block's index;
MASK_ROWS leaves out that many rows at the top (the app's frame-time readout, which no two runs share).
Checks: the Evènements category dot is (255, 191, 0) and the dropped wait block shows its fill (255, 171, 25)
where the layout puts them; the window equals the headless picture within the drawing kit's tolerance (mean
difference at most 0.6 levels, at most 0.3 % of pixels off by more than 32, no 16 x 16 tile above 8)."""
import sys

import cairo
import numpy as np


def rgb(path):
    s = cairo.ImageSurface.create_from_png(path)
    w, h = s.get_width(), s.get_height()
    buf = np.frombuffer(s.get_data(), dtype=np.uint8).reshape(h, s.get_stride())[:, : w * 4].reshape(h, w, 4)
    return buf[:, :, [2, 1, 0]].astype(np.int32)  # cairo holds B, G, R, A; both pictures are opaque


def near(px, want, tol=6):
    return all(abs(int(a) - b) <= tol for a, b in zip(px, want))


def main():
    root_png, x0, y0, head_png, layout = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    dropped = int(sys.argv[6]) if len(sys.argv) > 6 else 1
    mask = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    head = rgb(head_png)
    h, w = head.shape[:2]
    win = rgb(root_png)[y0:y0 + h, x0:x0 + w]
    if win.shape != head.shape:
        print("FAIL: the window is %s, the headless picture %s" % (win.shape, head.shape))
        return 1
    cats, blocks, sp = {}, {}, 0.5
    for line in open(layout, encoding="utf-8"):
        f = line.split()
        if f[:1] and f[0].startswith("[frame"):
            f = f[3:]  # the app driver's frame stamp "[frame N t=T]"
        if f[:1] == ["category"]:
            cats[int(f[1])] = (int(f[-2]), int(f[-1]))
        elif f[:1] == ["program"] and len(f) == 7:
            blocks[int(f[1])] = tuple(int(v) for v in f[3:7])
    failed = 0
    # Category k's dot: a circle of diameter 25 at (16, 30 + 80 (k - 1)) in palette units, its centre 2.5
    # below the name's (the layout's point).
    dx, dy = int((16 + 12.5) * sp), cats[1][1] + int(2.5 * sp + 0.5)
    if not near(win[dy, dx], (255, 191, 0)):
        print("FAIL: the Evènements dot at %d, %d is %s" % (dx, dy, win[dy, dx]))
        failed += 1
    bx, by, bw, bh = blocks[dropped]
    fx, fy = bx + bw - 12, by + bh // 2 - 2  # inside the wait block's right end, clear of its label
    if not near(win[fy, fx], (255, 171, 25)):
        print("FAIL: the dropped block's fill at %d, %d is %s" % (fx, fy, win[fy, fx]))
        failed += 1
    d = np.abs(win - head)[mask:]
    h = d.shape[0]
    mean = d.mean()
    off = (d.max(axis=2) > 32).mean()
    grid = d[: h // 16 * 16, : w // 16 * 16].reshape(h // 16, 16, w // 16, 16, 3).mean(axis=(1, 3, 4))
    tiles = grid.max()
    for k in np.argsort(grid.ravel())[::-1][:3] if tiles > 8 else ():
        print("  tile at x %d, y %d: mean %.2f" % (k % grid.shape[1] * 16, k // grid.shape[1] * 16, grid.ravel()[k]))
    ok = mean <= 0.6 and off <= 0.003 and tiles <= 8
    print(("ok  " if ok else "FAIL") + " window against headless: mean %.3f, off %.4f %%, worst tile %.2f"
          % (mean, off * 100, tiles))
    return 1 if failed or not ok else 0


if __name__ == "__main__":
    sys.exit(main())
