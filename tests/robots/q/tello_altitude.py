#!/usr/bin/env python3
"""The drone's take-off under the device harness against a point-mass model of its altitude loop written from
the flight controller's description: held still for the first 1000 ms, then a PID on the altitude (the authored
gains of data/parts/robot.tello.json, time frame 3 x step) clamped to -100..100 added to the hover power on
each rotor, each rotor lifting 2 x power / 100 units/s^2 on the drone's body against gravity (9.81), the step
integrating velocity then position. The traces must stay within 0.05 units and the drone hold 10 +- 0.1.

usage: tello_altitude.py VANTOR_DEVICE SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

dev, src = sys.argv[1], sys.argv[2]
item = json.load(open(os.path.join(src, "data/parts/robot.tello.json"), encoding="utf-8"))
dm = next(c for c in item["components"] if c["type"] == "dronemanage")
P, I, D = dm["pid"]["pFactor"], dm["pid"]["iFactor"], dm["pid"]["dFactor"]
STEP, STEPS = 0.02, 500

with tempfile.TemporaryDirectory() as d:
    prog = os.path.join(d, "p.py")
    with open(prog, "w") as f:
        f.write("import tello\ntello.takeoff()\nwhile True:\n    pass\n")
    out = subprocess.run([dev, os.path.join(src, "data/examples/tello.json"), "--python", "tello=" + prog,
                          "--steps", str(STEPS), "--probe", "tello"], capture_output=True, text=True, timeout=120)
if out.returncode != 0:
    sys.exit("harness failed: " + out.stderr)
alts = []
for line in out.stdout.splitlines():
    if line.startswith("step="):
        kv = dict(p.split("=", 1) for p in line.split())
        alts.append(float(kv["altitude"]))
fail = []
held = [a for k, a in enumerate(alts) if (k + 1) * STEP * 1000 < 1000]
if any(a != 0 for a in held):
    fail.append("the drone moved during its first second: %s" % held)
start = next((k for k, a in enumerate(alts) if a > 0), None)
if start is None:
    sys.exit("FAIL: the drone never rose")
# The model from the step the body is released (the error during the hold is 10).
alt, v = 0.0, 0.0
integral = 10.0 * 3 * STEP * (start - 0) if I else 0.0
last = 10.0
applied = 100.0  # the output while held: the error 10 saturates it
model = []
for k in range(start, len(alts)):
    e = 10.0 - alt
    integral += e * 3 * STEP
    o = e * P + integral * I + (e - last) / (3 * STEP) * D
    last = e
    o = max(-100.0, min(100.0, o))
    # The rotors are given their powers before the loop updates them: they lift by last step's output.
    o, applied = applied, o
    a = 8 * (120.17 + o + 0.0025) / 100 - 9.81
    v = max(-8.0, min(8.0, v + a * STEP))
    alt += v * STEP
    model.append(alt)
worst = max(abs(m - a) for m, a in zip(model, alts[start:]))
if worst > 0.05:
    k = max(range(len(model)), key=lambda i: abs(model[i] - alts[start + i]))
    fail.append("the altitude left the model by %.3f at step %d (%.3f, model %.3f)" % (worst, start + k + 1,
                                                                                      alts[start + k], model[k]))
if abs(alts[-1] - 10) > 0.1 or max(alts) > 11:
    fail.append("held at %.3f, highest %.3f" % (alts[-1], max(alts)))
if fail:
    print("FAIL: " + "; ".join(fail))
    sys.exit(1)
print("drone altitude follows the model (within %.3f), holds %.3f" % (worst, alts[-1]))
