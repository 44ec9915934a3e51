# Off-screen screenshots of the brick scenes taken during a run (--shot): the car with its right LED red,
# its left LED green and the beam green; the hub's display showing "H": each of the 25 lights, sampled at
# the pixel its centre projects to (--project), lit in the display colour exactly where the grid the
# harness prints has "#", white elsewhere. Exit 77 (skipped) without off-screen rendering.
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pngread  # noqa: E402

harness, scenes, out = sys.argv[1], sys.argv[2], sys.argv[3]


def shot(scene, device, prog, png, steps, extra=()):
    r = subprocess.run([harness, os.path.join(scenes, scene), "--python", device + "=" + os.path.join(scenes, prog),
                        "--steps", str(steps), "--shot", "%d=%s" % (steps, png)] + list(extra),
                       capture_output=True, text=True)
    if "no off-screen rendering" in r.stderr:
        print("skipped: " + r.stderr.strip())
        sys.exit(77)
    if r.returncode != 0:
        sys.exit("harness failed: " + r.stderr)
    shot.out = r.stdout
    return pngread.decode(png)


def where(rows, test):
    return [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if test(p)]


w, h, rows = shot("ev3car.json", "car", "leds.py", os.path.join(out, "ev3car.png"), 10)
red = where(rows, lambda p: p[0] > 180 and p[1] < 80 and p[2] < 80)
green = where(rows, lambda p: p[1] > 180 and p[0] < 80 and p[2] < 80)
if not red or not green:
    sys.exit("LEDs not seen: %d red, %d green pixels" % (len(red), len(green)))
# Seen from above with +x to the right: the right LED (+x) right of the left one.
if sum(x for x, _ in red) / len(red) <= sum(x for x, _ in green) / len(green):
    sys.exit("the red LED is not on the right")

w, h, rows = shot("hub.json", "hub", "h.py", os.path.join(out, "hub.png"), 6, ["--grid", "hub", "--project", "hub/leds"])
lines = shot.out.splitlines()
at = [l for l in lines if l.startswith("project 6 ")]
grids = [i for i, l in enumerate(lines) if l.startswith("grid hub ")]
if not at or not grids:
    sys.exit("no projected lights or no grid printed")
grid = lines[grids[-1] + 1:grids[-1] + 6]
centres = {}
for item in at[0].split(" ")[2:]:
    name, xy = item.split("=")
    x, y = xy.split(",")
    centres[name] = (int(round(float(x))), int(round(float(y))))
bad = []
for k in range(25):
    x, y = centres["led%d" % k]
    if not (1 <= x < w - 1 and 1 <= y < h - 1):
        sys.exit("light %d projects outside the image (%d, %d)" % (k, x, y))
    px = [rows[y + dy][x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
    r, g, b = (sum(p[i] for p in px) / 9 for i in range(3))
    lit = r > 200 and g > 100 and b < 80
    dark = r > 180 and g > 180 and b > 180
    want = grid[k // 5][k % 5] == "#"
    if (want and not lit) or (not want and not dark):
        bad.append("light %d at (%d, %d): %d %d %d, the grid says %s" % (k, x, y, r, g, b, "lit" if want else "dark"))
if bad:
    sys.exit("\n".join(bad))
print("25 lights as the grid:", " / ".join(grid))
lit = where(rows, lambda p: p[0] > 200 and p[1] > 100 and p[2] < 80)
if len(lit) < 40:
    sys.exit("display not lit: %d pixels" % len(lit))
# "H": two full columns and a bar: the lit pixels span about as much height as width.
xs, ys = [x for x, _ in lit], [y for _, y in lit]
cols = sorted(set(x // 8 for x in xs))
print("lit", len(lit), "x", min(xs), max(xs), "y", min(ys), max(ys))
if max(ys) - min(ys) < 0.8 * (max(xs) - min(xs)):
    sys.exit("the lit lights do not form an H")
