#!/usr/bin/python3
"""Golden board images: every case in cases/ is drawn by vantor-schematic --png and by render.py (through
the draw2d oracle) and the two must agree within the drawing kit's tolerance (premultiplied RGBA: mean
difference at most 0.6 levels, at most 0.3 % of pixels off by more than 32, no 16 x 16 tile above a mean
of 8). Cases with "must_fail" are also drawn turned wrong (r1 and r3 swapped) and one cell off: those
copies must not pass.

usage: check.py BIN_DIR [OUT_DIR]   (OUT_DIR keeps both pictures of each case)
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import render  # noqa: E402

root = os.path.abspath(os.path.join(here, "..", "..", ".."))


def ours(bindir, case, work, name):
    aso = os.path.join(work, name + ".aso")
    subprocess.run(["/usr/bin/python3", os.path.join(root, "tools", "mkaso.py"), case, aso], check=True)
    with open(case) as f:
        doc = json.load(f)
    png = os.path.join(work, name + ".png")
    cmd = [os.path.join(bindir, "vantor-schematic"), aso]
    if doc.get("run"):
        cmd.append("--run")
    for s in doc.get("sets", []):
        cmd += ["--set", s]
    for c in doc.get("cables", []):
        cmd += ["--cable", c]
    subprocess.run(cmd + ["--png", png], check=True)
    return render.oracle.load_png(png), doc


def theirs(doc, **variant):
    r = render.oracle.play(render.render(doc, **variant))
    return r.pixels().astype(np.int32), r.surface


verdict = render.oracle.verdict  # the drawing kit's tolerance


def main():
    bindir = sys.argv[1]
    keep = sys.argv[2] if len(sys.argv) > 2 else None
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        for case in sorted(glob.glob(os.path.join(here, "cases", "*.json"))):
            name = os.path.splitext(os.path.basename(case))[0]
            got, doc = ours(bindir, case, work, name)
            want, surface = theirs(doc)
            ok, why = verdict(got, want)
            print(("ok   " if ok else "FAIL ") + name + ": " + why)
            failed += not ok
            if keep:
                surface.write_to_png(os.path.join(keep, name + "-oracle.png"))
                subprocess.run(["cp", os.path.join(work, name + ".png"), os.path.join(keep, name + "-vantor.png")])
            if doc.get("must_fail"):
                for variant in ({"swap": True}, {"shift": True}):
                    bad, _ = theirs(doc, **variant)
                    passed, why = verdict(got, bad)
                    label = name + " " + ",".join(variant)
                    print(("FAIL " if passed else "ok   ") + label + " told apart: " + why)
                    failed += passed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
