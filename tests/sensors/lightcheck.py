# The light sensor against its own image: the harness writes the probe's last image (--dump-rt) and prints
# the brightness it read (--probe); the mean Rec. 709 luma of that PNG, decoded here with zlib and struct
# only, must match; then a lamp lighting the wall goes off mid-run and the brightness drops with the next
# frame's image; a white unlit wall reads 0.50. Exit 77 (skipped) without off-screen rendering.
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngread  # noqa: E402


def meanluma(path):
    w, h, rows = pngread.decode(path)
    return sum(0.2126 * r / 255 + 0.7152 * g / 255 + 0.0722 * b / 255 for row in rows for r, g, b, _ in row) / (w * h)


harness, scene, png = sys.argv[1], sys.argv[2], sys.argv[3]
r = subprocess.run([harness, scene, "--lang", "en", "--steps", "5", "--probe", "rig", "--dump-rt", "rig/light=" + png],
                   capture_output=True, text=True)
if "no off-screen rendering" in r.stderr:
    print("skipped: " + r.stderr.strip())
    sys.exit(77)
if r.returncode != 0:
    sys.exit("harness failed: " + r.stderr)
last = [l for l in r.stdout.splitlines() if l.startswith("step=")][-1]
read = float(re.search(r"brightness=(\S+)", last).group(1))
light = re.search(r" light=(\S+)", last).group(1)
want = meanluma(png)
print("probe", read, "image", want, "light", light)
if abs(read - want) > 1e-9:
    sys.exit("brightness %r differs from the image's mean luma %r" % (read, want))
if read <= 0:
    sys.exit("the lit wall reads dark")
if "%.2f" % (read * 0.5) != light and abs(float(light) - read * 0.5) > 0.006:
    sys.exit("intensity %s is not half the brightness %r" % (light, read))

import json  # noqa: E402

# A white unlit wall filling the probe's view reads white whatever the lights: brightness 1 within a byte's
# rounding, intensity 0.50 within half of it.
unlit_scene = os.path.join(os.path.dirname(os.path.abspath(png)), "sensors_unlit.json")
doc = json.load(open(scene))
doc["objects"] = [o for o in doc["objects"] if o["name"] not in ("target", "wall")]
doc["objects"].append({"name": "wall", "position": [1, 0.5, 0], "scale": [0.2, 10, 10], "components": [
    {"type": "eng.MeshFilter", "sharedMesh": "cube"},
    {"type": "eng.MeshRenderer", "sharedMaterial": {"shader": "Unlit/Color", "color": [1, 1, 1, 1]}}]})
json.dump(doc, open(unlit_scene, "w"))
r = subprocess.run([harness, unlit_scene, "--lang", "en", "--steps", "3", "--probe", "rig", "--dump-rt", "rig/light=" + png],
                   capture_output=True, text=True)
if r.returncode != 0:
    sys.exit("harness failed: " + r.stderr)
last = [l for l in r.stdout.splitlines() if l.startswith("step=")][-1]
white = float(re.search(r"brightness=(\S+)", last).group(1))
print("unlit white wall: brightness", white, "light", re.search(r" light=(\S+)", last).group(1), "image", meanluma(png))
if abs(white * 0.5 - 0.5) > 1 / 510 or " light=0.50 " not in last:
    sys.exit("the white unlit wall does not read 0.50: " + last)

# A lamp facing the wall, switched off at step 5: the probe's brightness drops in the next frame's image
# and the sensor's intensity follows one frame later (it reads the probe before the probe reads its image).

lit_scene = os.path.join(os.path.dirname(os.path.abspath(png)), "sensors_lamp.json")
doc = json.load(open(scene))
doc["objects"].insert(1, {"name": "lamp", "rotation": [0, 90, 0], "components": [{"type": "eng.Light"}]})
json.dump(doc, open(lit_scene, "w"))
r = subprocess.run([harness, lit_scene, "--lang", "en", "--steps", "8", "--probe", "rig", "--dump-rt", "rig/light=" + png,
                    "--set", "5:lamp:eng.Light.enabled=false"], capture_output=True, text=True)
if r.returncode != 0:
    sys.exit("harness failed: " + r.stderr)
seen = {}
for l in r.stdout.splitlines():
    if l.startswith("step="):
        step = int(l.split(" ")[0][5:])
        seen[step] = (float(re.search(r"brightness=(\S+)", l).group(1)), float(re.search(r" light=(\S+)", l).group(1)))
print("lamp on/off:", seen)
if not (seen[5][0] > seen[6][0] + 0.1 and seen[6][0] == seen[8][0] and seen[4][0] == seen[5][0]):
    sys.exit("the brightness does not drop in the frame after the lamp goes off: %s" % seen)
if not (seen[6][1] > seen[7][1] and abs(seen[7][1] - seen[6][0] * 0.5) < 0.006):
    sys.exit("the intensity does not follow the brightness: %s" % seen)
