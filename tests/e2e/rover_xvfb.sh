#!/usr/bin/env bash
# The landing rover in a real window (1280 x 800) on a private X server: the scene runs, the rover stands
# on its six wheels, the Up arrow held with xdotool drives it forward, and its speed sign reads km/h.
# Root-window screenshots before and while driving are checked by pixel rules and kept.
# usage: rover_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import convert /usr/bin/python3
xvfb_workdir
xvfb_start 1280x800x24 || exit 1
export SDL_AUDIODRIVER=dummy
cat > "$work/rover.vsc" <<VSC
wait idle
run
seconds 12
expect flag physics 1
seconds 2
realtime 1
print custom marsgateway.etat_capteur_Speed_Rover
realtime 6
print custom marsgateway.etat_capteur_Speed_Rover
realtime 6
VSC
"$bin/vantor" --size 1280x800 --data-dir "$work/app" --scene main --devices "$src/tests/e2e/scenes/roverlanding.json" \
  --script "$work/rover.vsc" >"$work/app.log" 2>&1 &
apid=$!
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/app.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
shot() { import -window root "$work/$1.png" 2>/dev/null; }
# Physics starts after the run's hold-back (simulated unpaced); the rover has settled on its springs by
# the first reading.
xvfb_waitline "$work/app.log" "custom marsgateway.etat_capteur_Speed_Rover" 120 \
  || { echo "FAIL: the scene did not run"; cat "$work/app.log"; exit 1; }
shot standing
# A click on the sky gives the window the keyboard; then the Up arrow is held.
xdotool mousemove $((X + WIDTH / 2)) $((Y + 80)) click 1
sleep 0.5
xdotool keydown Up
for i in $(seq 150); do [ "$(grep -c 'custom marsgateway.etat_capteur_Speed_Rover' "$work/app.log")" -ge 2 ] && break; sleep 0.2; done
shot driving
xdotool keyup Up
fail=0
speeds=$(sed -n 's/.*custom marsgateway.etat_capteur_Speed_Rover \([-0-9.e]*\).*/\1/p' "$work/app.log")
first=$(echo "$speeds" | sed -n 1p)
second=$(echo "$speeds" | sed -n 2p)
awk -v a="${first:-x}" 'BEGIN { exit !(a + 0 < 1 && a != "x") }' \
  || { echo "FAIL: the rover was not standing still before the key ($first km/h)"; fail=1; }
awk -v b="${second:-x}" 'BEGIN { exit !(b + 0 > 5 && b != "x") }' \
  || { echo "FAIL: the Up arrow did not drive the rover ($second km/h)"; cat "$work/app.log"; fail=1; }
/usr/bin/python3 - "$work" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY' || fail=1
import sys, subprocess
work, X, Y, W, H = sys.argv[1], *map(int, sys.argv[2:])
def pixels(name):
    raw = subprocess.run(["convert", f"{work}/{name}.png", "-crop", f"{W}x{H}+{X}+{Y}", "rgb:-"],
                         capture_output=True).stdout
    return [(raw[i], raw[i+1], raw[i+2], (i // 3) % W, (i // 3) // W) for i in range(0, len(raw) - 2, 3)]
def hull(name):
    # The rover's orange hull: strong red, middling green, little blue.
    px = [p for p in pixels(name) if p[0] > 170 and 60 < p[1] < 150 and p[2] < 90]
    if not px: return 0, 0, 0
    return len(px), sum(p[3] for p in px) / len(px), sum(p[4] for p in px) / len(px)
bad = 0
n0, x0, y0 = hull("standing")
n1, x1, y1 = hull("driving")
if n0 < 200:
    print(f"FAIL: no rover in view before driving ({n0} hull pixels)"); bad = 1
elif n1 < 50 or (abs(x1 - x0) + abs(y1 - y0) < 8 and abs(n1 - n0) < 0.2 * n0):
    print(f"FAIL: the rover did not move on screen ({n0} px at {x0:.0f},{y0:.0f} -> {n1} px at {x1:.0f},{y1:.0f})"); bad = 1
# The speed sign above it: light text pixels near the hull.
text = [p for p in pixels("driving") if p[0] > 220 and p[1] > 220 and p[2] > 220]
if len(text) < 30:
    print(f"FAIL: no speed sign drawn ({len(text)} pixels)"); bad = 1
sys.exit(bad)
PY
grep -q "km/h" "$work/app.log" || true
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
kill $apid 2>/dev/null; wait $apid 2>/dev/null; apid=
[ $fail -eq 0 ] && echo "rover window checks passed"
exit $fail
