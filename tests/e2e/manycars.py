#!/usr/bin/env python3
"""Writes a device file of N copies of the shipped car (its program and sensors with it), in a grid on one
floor: python3 manycars.py N OUT."""
import copy
import json
import pathlib
import sys

n, out = int(sys.argv[1]), sys.argv[2]
src = json.loads((pathlib.Path(__file__).resolve().parents[2] / "data/examples/ev3car.json").read_text())
objects = [o for o in src["objects"] if o["name"] in ("sun", "camera", "floor")]
car = next(o for o in src["objects"] if o["name"] == "car")
names = []
for i in range(n):
    c = copy.deepcopy(car)
    c["name"] = f"car{i + 1}"
    c["position"] = [(i % 10) * 3.0 - 13.5, 0.5, (i // 10) * 3.0 - 6.0]
    objects.append(c)
    names.append(c["name"])
# The camera looks at the whole grid.
next(o for o in objects if o["name"] == "camera")["position"] = [0, 30, 0]
pathlib.Path(out).write_text(json.dumps({"devices": names, "objects": objects}))
