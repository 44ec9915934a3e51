#!/usr/bin/env bash
# The circuit example in a real window on a private X server, run from the start: the switch starts off,
# so the bulb and the board's lamp symbol are dark and the meter reads 0.000; a click on the lever lights
# both and the meter's digits change, a second click darkens them again; a right click on the resistor
# opens its value panel. Pointer positions come from
# the example's camera; root-window screenshots are checked region by region.
# usage: circuit_xvfb.sh BIN_DIR SOURCE_DIR [SCENE] [PNG_OUT_DIR]
#   SCENE: "demo" (default: the plain device scene) or "main" (the main scene around the devices)
set -u
bin=$1
src=$2
scene=${3:-demo}
keep=${4:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import /usr/bin/python3
xvfb_workdir
xvfb_start || exit 1
export SDL_AUDIODRIVER=dummy
args=(--size 800x500 --devices "$src/data/examples/circuit-bulb.json" --run)
if [ "$scene" = main ]; then
  args+=(--scene main --data-dir "$work/app")
  export VANTOR_SERVER=http://127.0.0.1:9
fi
"$bin/vantor" "${args[@]}" >"$work/app.out" 2>&1 &
apid=$!
win=$(xvfb_window '^Vantor$')
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/app.out"; exit 1; }
sleep 5  # load frames, cables, the first layout of the board
eval "$(xdotool getwindowgeometry --shell "$win")"
# Screen points of the example's lever, resistor and bulb through its camera (position (0, 0.9, -1.6),
# 25 degrees down, vertical field 60 degrees) in an 800 x 500 window.
read -r lx ly rx ry bx by mx my <<<"$(/usr/bin/python3 - "$X" "$Y" <<'PY'
import math, sys
ox, oy = int(sys.argv[1]), int(sys.argv[2])
W, H, cam, t = 800, 500, (0, 0.9, -1.6), math.radians(25)
f, u = (0, -math.sin(t), math.cos(t)), (0, math.cos(t), math.sin(t))
def screen(p):
    d = [p[i] - cam[i] for i in range(3)]
    z = sum(a * b for a, b in zip(d, f)); y = sum(a * b for a, b in zip(d, u))
    k = math.tan(math.radians(30))
    return round(ox + (d[0] / (z * k * W / H) + 1) / 2 * W), round(oy + (1 - y / (z * k)) / 2 * H)
out = []
for p in [(-0.2, 0.23, 0), (0.2, 0.15, -0.4), (0.2, 0.15, 0), (0.6, 0.21, 0.2495)]: out += screen(p)
print(*out)
PY
)"
shot() { import -window root "$work/$1.png"; [ -n "$keep" ] && cp "$work/$1.png" "$keep/circuit-$scene-$1.png"; }
shot dark
xdotool mousemove $lx $ly; sleep 0.4; xdotool click 1; sleep 2.5
shot lit
xdotool mousemove $lx $ly; sleep 0.4; xdotool click 1; sleep 2.5
shot off
xdotool mousemove $rx $ry; sleep 0.4; xdotool click 3; sleep 1
shot panel
/usr/bin/python3 - "$work" "$X" "$Y" "$bx" "$by" "$mx" "$my" <<'PY'
import sys, zlib, struct, subprocess
work, ox, oy, bx, by, mx, my = sys.argv[1], *map(int, sys.argv[2:])
def load(name):
    # The screenshots as raw RGB through ImageMagick (no Python imaging module needed).
    raw = subprocess.run(["convert", f"{work}/{name}.png", "-depth", "8", "rgb:-"], capture_output=True).stdout
    return raw
W = 1024
def px(img, x, y):
    i = (y * W + x) * 3
    return img[i], img[i + 1], img[i + 2]
def count(img, box, pred):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pred(px(img, x, y)))
yellow = lambda p: p[0] > 150 and p[1] > 150 and p[2] + 60 < p[1]
# The lamp symbol's fill: red and green both high (an orange cable line on the board has green well below red).
lamp = lambda p: p[0] > 200 and p[1] > 215 and p[2] + 100 < p[1]
accent = lambda p: abs(p[0] - 41) < 12 and abs(p[1] - 120) < 12 and abs(p[2] - 219) < 12
bulb = (bx - 14, by - 10, bx + 14, by + 10)
board = (ox + 300, oy + 40, ox + 500, oy + 200)  # the board's face
shots = {n: load(n) for n in ("dark", "lit", "off", "panel")}
fails = []
def check(what, ok, detail):
    print(("ok   " if ok else "FAIL ") + what + " " + detail)
    if not ok: fails.append(what)
for n, want in (("dark", False), ("lit", True), ("off", False)):
    b, s = count(shots[n], bulb, yellow), count(shots[n], board, lamp)
    check(f"{n}: bulb {'lit' if want else 'dark'}", (b > 15) == want, f"({b} yellow pixels)")
    check(f"{n}: lamp symbol {'lit' if want else 'dark'}", (s > 3) == want, f"({s} yellow pixels)")
# The meter's screen (its glass centre): green digit segments at start and lit, not the same ones.
green = lambda p: p[1] > 120 and p[1] > p[0] + 40 and p[1] > p[2] + 30
screen = (mx - 16, my - 7, mx + 16, my + 7)
d, l = count(shots["dark"], screen, green), count(shots["lit"], screen, green)
check("meter: digits shown at start and lit", d > 20 and l > 20, f"({d} and {l} green pixels)")
moved = sum(1 for y in range(screen[1], screen[3]) for x in range(screen[0], screen[2])
            if green(px(shots["dark"], x, y)) != green(px(shots["lit"], x, y)))
check("meter: the reading changes when lit", moved > 10, f"({moved} pixels differ)")
p = count(shots["panel"], (ox, oy, ox + 800, oy + 500), accent)
check("panel: the value panel's title bar shows", p > 2000, f"({p} pixels)")
sys.exit(1 if fails else 0)
PY
rc=$?
[ $rc -ne 0 ] && tail -20 "$work/app.out"
exit $rc
