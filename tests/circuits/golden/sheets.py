#!/usr/bin/python3
"""Symbol sheets: `vantor-schematic --sheet CLASS` draws every model of a class, the edit view on the left
and the run view on the right. Each sheet is drawn again here from the symbol descriptions (render.py,
through the draw2d oracle) and must agree within the drawing kit's tolerance (check.py's verdict); it must
also still look like the copy kept in sheets/, the pictures to look at.

usage: sheets.py BIN_DIR [--keep]   (--keep writes the harness's sheets into sheets/)
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import check  # noqa: E402
import render  # noqa: E402

# Classes in library order with their model count; the harness lays models four to a row, cells of
# 12 x 12 board cells, the first at cell (1, 3).
CLASSES = [("alim0v.aco", 1), ("alim24v.aco", 1), ("contact.aco", 44), ("light.aco", 11), ("virtualco.aco", 1),
           ("battery.aco", 1), ("mot.aco", 7), ("diode.aco", 3)]
COLS, CELL = 4, 12


def records(cls, models, run):
    recs = []
    for m in range(models):
        f = {"posx": (m % COLS) * CELL + 1, "posy": (m // COLS) * CELL + 3}
        if cls in ("contact.aco", "light.aco", "diode.aco", "mot.aco"):
            f["model"] = m
        if cls == "contact.aco":
            f["ncontact"] = 2 if m in (13, 25) else 1
            if run:  # operated, left and third sides on
                f.update(value=1, _etat1=[1] * 128, _etat3=[1] * 128)
        if cls == "virtualco.aco":
            f.update(displaysymbol=1, symbol="link")
        if run and cls == "light.aco":  # half lit, the left flag on, the meters at 1.234
            f.update(etat=128, etat1=1, ddp=1.234)
        if run and cls == "diode.aco":
            f["destroyed"] = True
        if run and cls == "battery.aco":
            f["overload"] = True
        recs.append({"class": cls, "fields": f})
    return recs


def theirs(cls, models):
    w = COLS * CELL * 10
    h = min(4096, (models + COLS - 1) // COLS * CELL * 10)
    views = []
    for run in (False, True):
        script = render.render({"records": records(cls, models, run), "run": run, "placed": True, "size": [w, h]})
        views.append(render.oracle.play(script).pixels().astype(np.int32))
    return np.concatenate(views, axis=1)


load = render.oracle.load_png  # a kept copy has no alpha: the board is opaque


def keepcopy(png, kept):
    # Opaque, so kept as RGB and recompressed: the same pixels in half the bytes.
    from PIL import Image
    im = Image.open(png)
    im.load()
    if im.mode == "RGBA" and im.getchannel("A").getextrema() == (255, 255):
        im = im.convert("RGB")
    im.save(kept, optimize=True)


def main():
    bindir = sys.argv[1]
    keep = "--keep" in sys.argv
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for cls, models in CLASSES:
            name = cls.split(".")[0]
            png = os.path.join(work, name + ".png")
            subprocess.run([os.path.join(bindir, "vantor-schematic"), "--sheet", cls, png], check=True)
            got = load(png)
            want = theirs(cls, models)
            ok, why = (False, "size %s, wanted %s" % (got.shape, want.shape)) if got.shape != want.shape \
                else check.verdict(got, want)
            print(("ok   " if ok else "FAIL ") + name + " sheet: " + why)
            failed += not ok
            kept = os.path.join(here, "sheets", name + ".png")
            if keep:
                os.makedirs(os.path.dirname(kept), exist_ok=True)
                keepcopy(png, kept)
            elif not os.path.exists(kept):
                print("FAIL " + name + " sheet: no kept copy " + os.path.relpath(kept, here))
                failed += 1
            else:
                a = load(kept)
                ok, why = (False, "size") if a.shape != got.shape else check.verdict(got, a)
                print(("ok   " if ok else "FAIL ") + name + " sheet as kept: " + why)
                failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
