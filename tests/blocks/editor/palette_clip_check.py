#!/usr/bin/python3
"""After a program block is deleted by dragging it onto the palette, the pointer still over the palette (the
palette is then drawn after the program), no palette pixel lies right of the palette's column: a palette
block wider than the column stops at its limit line. Pixels of the view's own surface (shot).

usage: palette_clip_check.py VANTOR-BLOCKEDITOR
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

W, H = 1024, 700
LONG = 0xFFF0021  # "Nombre de messages reçus de {V}", wider than the column at the first zoom step


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        shot = os.path.join(d, "view.png")
        script = os.path.join(d, "s.txt")
        with open(script, "w") as f:
            f.write("seconds 1.2\ndragpalette 1 6000001 450 150\ndragpalette 4 fff0003 455 190\n"
                    "dragpalette 4 fff0003 455 230\nclickcategory 5\nframes 3\n"
                    # over the palette's lower half: the delete zone
                    "dragblock 2 -250 250\nframes 30\nexpect count 2\ndump state\nexpect state overpalette 1\n"
                    "dump layout\nshot %s\n" % shot)
        r = subprocess.run([tool, "--no-render", "--size", "%dx%d" % (W, H), "--script", script],
                           capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, r.stdout + r.stderr
        lines = [l.split() for l in r.stdout.splitlines()]
        sp = float(next(l[2] for l in lines if l[:2] == ["state", "palettescale"]))
        box = next([int(v) for v in l[3:7]] for l in lines if l[0] == "palette" and int(l[2], 16) == LONG)
        img = Image.open(shot).convert("RGBA")
        assert img.size == (W, H), img.size
        column = int(sp * ((2 * W) // 3))  # the palette's limit line, surface pixels
        x0, x1 = int(sp * box[0]), int(sp * (box[0] + box[2]))
        y0, y1 = int(sp * box[1]) + 3, int(sp * (box[1] + box[3])) - 3
        assert x1 > column + 10, ("the block must be wider than the column for this check", x1, column)
        clear = img.getpixel((column + 60, y1 + 30))
        inside = [img.getpixel((x, y)) for y in range(y0, y1) for x in range(column - 30, column - 2)]
        assert any(p != clear for p in inside), "the block is not drawn left of the line"
        over = [(x, y, img.getpixel((x, y))) for y in range(y0, y1) for x in range(column + 2, min(x1 + 5, W))
                if img.getpixel((x, y)) != clear]
        assert not over, "palette pixels right of the column: %d, first %s" % (len(over), over[:3])
    print("palette_clip_check: ok")


if __name__ == "__main__":
    main()
