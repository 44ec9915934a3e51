#!/usr/bin/python3
"""Golden block images: every case of cases.json is drawn by vantor-blockshapes and by render.py (through the
draw2d oracle) and the two must agree within the drawing kit's tolerance (premultiplied RGBA: mean difference
at most 0.6 levels, at most 0.3 % of pixels off by more than 32, no 16 x 16 tile above a mean of 8). The same
cases marked "teeth" drawn with a corner radius of 18, a notch 2 units off, or red and blue exchanged must
not pass (at scale 0.5 a 2-unit notch is one pixel: those cases show only the kit's tolerance).

usage: check.py VANTOR_BLOCKSHAPES [OUT_DIR]   (OUT_DIR keeps both pictures of each case)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import render  # noqa: E402

TEETH = ({"radius": 18.0}, {"notch": 2.0}, {"swap": True})


load = render.oracle.load_png


def theirs(case, **variant):
    r = render.oracle.play(render.render(case, **variant))
    return r.pixels().astype(np.int32), r.surface


verdict = render.oracle.verdict  # the drawing kit's tolerance


def main():
    tool = sys.argv[1]
    keep = sys.argv[2] if len(sys.argv) > 2 else None
    with open(os.path.join(here, "cases.json"), encoding="utf-8") as f:
        cases = json.load(f)["cases"]
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([tool, os.path.join(here, "cases.json"), "--out", work], check=True, stdout=subprocess.DEVNULL)
        for case in cases:
            name = case["name"]
            got = load(os.path.join(work, name + ".png"))
            want, surface = theirs(case)
            ok, why = verdict(got, want)
            print(("ok   " if ok else "FAIL ") + name + ": " + why)
            failed += not ok
            if keep:
                os.makedirs(keep, exist_ok=True)
                surface.write_to_png(os.path.join(keep, name + "-oracle.png"))
                shutil.copy(os.path.join(work, name + ".png"), os.path.join(keep, name + "-vantor.png"))
            for variant in TEETH if case.get("teeth") else ():
                bad, _ = theirs(case, **variant)
                passed, why = verdict(got, bad)
                print(("FAIL " if passed else "ok   ") + name + " " + ",".join(variant) + " told apart: " + why)
                failed += passed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
