# The light sensor against its own image: the harness writes the probe's last image (--dump-rt) and prints
# the brightness it read (--probe); the mean Rec. 709 luma of that PNG, decoded here with zlib and struct
# only, must match. Exit 77 (skipped) without off-screen rendering.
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
