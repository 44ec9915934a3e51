#!/usr/bin/env bash
# The block editor of the app (main scene), opened by the driver on the shipped EV3 car, which carries its
# own block program (data/examples/ev3car.json), a wait block dragged into the program: off-screen, then
# in a real window on a private X server whose root window is saved. The window must show the Evènements
# dot and the dropped block's fill where the layout says and match the off-screen picture within the
# drawing kit's tolerance (window_check.py; the top rows hold the frame-time readout and are left out).
# usage: xvfb_app_blockeditor.sh BIN_DIR SOURCE_DIR [SCREENSHOT_OUT]
set -u
bin=$1
src=$2
shot=${3:-}
. "$src/tests/xvfb.sh"
xvfb_need Xvfb xdotool import
xvfb_workdir
export SDL_AUDIODRIVER=dummy HOME=$work/home
mkdir -p "$work/home"
scene=$src/data/examples/ev3car.json
steps() {  # the same editing both times; $1 ends it
  cat <<VSC
wait idle
blocks open ev3#1
blocks dump ev3#1
blocks dragpalette 2 7000001 330 430
pointer 700 60
frames 90
blocks layout
blocks dump ev3#1
$1
VSC
}
# The off-screen run goes on beside the window's.
steps "screenshot $work/head.png" > "$work/head.vsc"
"$bin/vantor" --headless --size 800x500 --data-dir "$work/d1" --scene main --devices "$scene" --script "$work/head.vsc" \
  >"$work/head.out" 2>&1 &
hpid=$!
xvfb_start 1000x700x24 || exit 1
steps "blocks waitfile $work/shot 60" > "$work/window.vsc"
"$bin/vantor" --size 800x500 --data-dir "$work/d2" --scene main --devices "$scene" --script "$work/window.vsc" \
  >"$work/window.out" 2>&1 &
apid=$!
for i in $(seq 600); do grep -q "blocks program 8 blocks" "$work/window.out" 2>/dev/null && break; sleep 0.1; done
grep -q "blocks program 8 blocks" "$work/window.out" || { echo "FAIL: the window run"; tail -5 "$work/window.out"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
sleep 1
import -window root "$work/root.png" 2>/dev/null
touch "$work/shot"
wait $apid
apid=
wait $hpid
hrc=$?
hpid=
[ $hrc = 0 ] || { echo "FAIL: the headless run"; tail -5 "$work/head.out"; exit 1; }
grep -q "blocks open ev3#1 7 blocks" "$work/head.out" || { echo "FAIL: the car's own program did not open"; grep "blocks open" "$work/head.out"; exit 1; }
grep -q "blocks program 8 blocks" "$work/head.out" || { echo "FAIL: the dragged block did not land"; exit 1; }
[ -n "$shot" ] && cp "$work/root.png" "$shot" && cp "$work/head.png" "${shot%.png}-headless.png"
# Both runs hold the same program.
a=$(grep -o 'zeravura .*' "$work/head.out" | tail -1)
b=$(grep -o 'zeravura .*' "$work/window.out" | tail -1)
[ -n "$a" ] && [ "$a" = "$b" ] || { echo "FAIL: the two runs hold different programs"; exit 1; }
echo "window at $X, $Y"
/usr/bin/python3 "$(dirname "$0")/window_check.py" "$work/root.png" "$X" "$Y" "$work/head.png" "$work/head.out" 7 12 || exit 1
echo "xvfb app block editor: ok"
