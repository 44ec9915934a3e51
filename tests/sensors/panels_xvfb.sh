#!/usr/bin/env bash
# A device's I/O panel in the main scene, in a real window on a private X server: a user's clicks (xdotool)
# pick the device of a harness scene (without its camera) in the 3D view, where the app's script says it
# shows, open the toolbox's I/O tab and press Run, and root-window screenshots are checked.
# - ev3: the brick's rows: the ultrasonic and infrared cells green for the wall 3.7 units ahead, the colour
#   cell red over the red patch, the touch cell dark (not pressed), a port without a sensor grey.
# - sensors: the rig's eight sensor rows: the distance slider at 0.37, the proximity and line toggles on,
#   the colour sliders at 1 - (1, 0, 0), the temperature slider at 20 of -20..50.
# usage: panels_xvfb.sh BIN_DIR SCENES_DIR ev3|sensors [PNG_OUT_DIR]
set -u
bin=$1
scenes=$2
which=$3
keep=${4:-}
needs="convert /usr/bin/python3"
. "$(dirname "$0")/../menu/xvfb_start.sh"
if [ "$which" = ev3 ]; then scene=ev3car.json root=car; else scene=sensors.json root=rig; fi
/usr/bin/python3 - "$scenes/$scene" "$work/car.json" "$root" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["objects"] = [o for o in d["objects"] if o.get("name") != "camera"]
for o in d["objects"]:
    if o.get("name") == sys.argv[3]:
        o.setdefault("components", []).append({"type": "msystem", "displayname": "car"})
        for c in o.get("children", []):  # the sensors' rows show their part's name
            c.setdefault("components", []).append({"type": "misubdevice", "subdevicename": c["name"]})
json.dump(d, open(sys.argv[2], "w"))
PY
# The start banner holds picking off while it shows: the click comes after it.
cat > "$work/steps.vsc" <<VSC
frames 10
wait idle
where car
frames 100000
VSC
SDL_AUDIODRIVER=dummy "$bin/vantor" --size 960x600 --data-dir "$work/app" --scene main --frame-time 0.05 --devices "$work/car.json" \
  --script "$work/steps.vsc" >"$work/out.txt" 2>&1 &
apid=$!
for i in $(seq 300); do grep -q "] where car " "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
read -r px py < <(grep "] where car " "$work/out.txt" | awk '{ print $(NF - 1), $NF }')
[ -n "${py:-}" ] || { echo "FAIL: the script did not say where the device shows"; cat "$work/out.txt"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/out.txt"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
s() { echo $(( $1 * WIDTH / 1024 )); }
click() { xdotool mousemove $1 $2; sleep 0.2; xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.5; }
# The colour of a window point in reference units (1024 wide), averaged over a 5 x 5 square.
rgb() { convert "$work/$1" -crop "5x5+$((X + $(s $2) - 2))+$((Y + $(s $3) - 2))" -resize 1x1! -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" info:; }
shot() { xdotool mousemove $((X + WIDTH - 10)) $((Y + HEIGHT - 10)); sleep 0.3; import -window root "$work/$1"; }
# The toolbox (top left, 300 x 250 at 8, 250 from the top) shows once the selection is taken: its tab row,
# not there before the click on the device.
shot before.png
read -r r g b < <(rgb before.png 20 135)
[ "$r" -gt 200 ] && [ "$g" -gt 200 ] && { echo "FAIL: the toolbox shows before the device is picked"; exit 1; }
click $((X + px * WIDTH / 960)) $((Y + py * HEIGHT / 600))
for i in $(seq 40); do
  shot toolbox.png
  read -r r g b < <(rgb toolbox.png 20 135)
  [ "$r" -gt 200 ] && [ "$g" -gt 200 ] && break
  sleep 0.25
done
[ "$r" -gt 200 ] && [ "$g" -gt 200 ] || { echo "FAIL: the click at $px $py did not pick the device"; exit 1; }
# The I/O tab ("E/S", the fourth), then Run on the toolbar.
click $((X + $(s $((158 - 118 + 59 * 3))))) $((Y + $(s 270)))
click $((X + $(s 50))) $((Y + $(s 22)))
# Rows of the tab (300 x 200, centred 390 below the top): row centre y of the layout -> reference units.
row() { echo $(( 390 - $1 )); }
# The main scene holds physics back for its first ten seconds (of world time: a frame is 50 ms here):
# the sensors read from the first step on. Polled on the red reading: the colour cell, or the red slider.
if [ "$which" = ev3 ]; then wx=$((158 - 20)) wy=$(row -58); else wx=$((198 + 50)) wy=$(row 50); fi
for i in $(seq 60); do
  shot running.png
  read -r r g b < <(rgb running.png $wx $wy)
  if [ "$which" = ev3 ]; then [ "$r" -gt $((g + 60)) ] && break; else [ "$r" -gt 150 ] && break; fi
  sleep 0.3
done
sleep 0.5
shot running.png
fail=0
check() {  # NAME X Y TEST(awk on r g b)
  read -r r g b < <(rgb running.png $2 $3)
  awk -v r="$r" -v g="$g" -v b="$b" "BEGIN { exit !($4) }" || { echo "FAIL: $1 is $r $g $b"; fail=1; }
  echo "$1: $r $g $b"
}
blue='b > r + 80 && b > g + 40'
grey='r > 170 && b - r < 15 && g - r < 15'
green='g > r + 60 && g > b + 60'
if [ "$which" = ev3 ]; then
  check "ultrasonic port 1" $((158 - 101)) $(row -5) "$green"
  check "infrared port 4" $((158 + 61)) $(row -74) "$green"
  check "colour port 3" $((158 - 20)) $(row -58) 'r > g + 60 && r > b + 60'
  check "touch port 2" $((158 + 102)) $(row -28) 'r < 110 && g < 110 && b < 110'
  check "ultrasonic port 2 (none)" $((158 - 101)) $(row -28) "$grey"
  check "motor A angle" $((158 - 20)) $(row 86) 'g >= r && g >= b && g < 160'
else
  # Sliders span 198..298 of the reference width; a value v fills up to 198 + 100 v.
  check "distance slider at 0.25" 223 $(row 90) "$blue"
  check "distance slider at 0.5" 248 $(row 90) "$grey"
  check "proximity toggle" 167 $(row 70) "$green"
  check "red slider at 0.5" 248 $(row 50) "$grey"
  check "green slider at 0.9" 288 $(row 30) "$blue"
  check "line toggle" 167 $(row -10) "$green"
  check "temperature slider at 0.5" 248 $(row -50) "$blue"
  check "temperature slider at 0.65" 263 $(row -50) "$grey"
fi
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
[ $fail -eq 0 ] && echo "panel window checks passed"
exit $fail
