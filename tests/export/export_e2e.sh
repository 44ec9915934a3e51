#!/usr/bin/env bash
# The export roads in the real main scene: a script imports an ".ics" into the EV3 car of a device scene,
# exports it and sends it to a ".py" path; the files must equal what the vantor-export harness writes from
# the same program. Then, in a window on a private X server, the export dialog is opened, a root-window
# screenshot is taken, and a user's typing (xdotool) names the file.
# usage: export_e2e.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
work=$(mktemp -d)
cleanup() { [ -n "${apid:-}" ] && kill $apid 2>/dev/null; [ -n "${xpid:-}" ] && kill $xpid 2>/dev/null
            rm -rf "$work"; }
trap cleanup EXIT
fx=$src/tests/export/fixtures/mbot_demo.ics
scene=$src/tests/export/devices/ev3car.json
export SDL_AUDIODRIVER=dummy HOME=$work/home
mkdir -p "$work/out" "$work/home"
fail=0
cat > "$work/roads.vsc" <<VSC
wait idle
select ev3#1
import $fx
export $work/out/app.ics
send $work/out/app.py
wait idle
VSC
"$bin/vantor" --headless --data-dir "$work/app" --scene main --devices "$scene" --script "$work/roads.vsc" \
  >"$work/roads.out" 2>&1 || { echo "FAIL: the roads script"; cat "$work/roads.out"; fail=1; }
grep -q "banner 11" "$work/roads.out" || { echo "FAIL: no success banner"; cat "$work/roads.out"; fail=1; }
dev=$work/ev3.dev
printf 'internalname=ev3\ndevicename=ev3\ncatname=Robots\n' > "$dev"
"$bin/vantor-export" export "$fx" "$work/out/harness.ics" --device "$dev" >/dev/null || fail=1
"$bin/vantor-export" send "$fx" "$work/out/harness.py" --device "$dev" >/dev/null || fail=1
for k in ics py; do
  cmp -s "$work/out/app.$k" "$work/out/harness.$k" || { echo "FAIL: app.$k differs from the harness's"; fail=1; }
done
python3 -m py_compile "$work/out/app.py" || { echo "FAIL: the sent Python does not compile"; fail=1; }

# The window: the export dialog opened by the script, answered by the user's keys.
for t in Xvfb xdotool import; do
  command -v $t >/dev/null || { echo "skip the window check: $t missing"; [ $fail -eq 0 ] && exit 77; exit $fail; }
done
. "$(dirname "$0")/../xvfb.sh"
xvfb_start || exit 1
cat > "$work/dialog.vsc" <<VSC
wait idle
select ev3#1
export
frames 100000
VSC
"$bin/vantor" --size 800x500 --data-dir "$work/app2" --scene main --devices "$scene" --script "$work/dialog.vsc" \
  >"$work/dialog.out" 2>&1 &
apid=$!
for i in $(seq 200); do grep -q "export dialog open" "$work/dialog.out" 2>/dev/null && break; sleep 0.1; done
grep -q "export dialog open" "$work/dialog.out" || { echo "FAIL: no export dialog"; cat "$work/dialog.out"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
sleep 1
import -window root "$work/dialog.png" 2>/dev/null
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work/dialog.png" "$keep/export-dialog.png"
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# The name field, then the select button, where the dialog stands in an 800x500 window.
xdotool mousemove $((X + 423 * WIDTH / 800)) $((Y + 366 * HEIGHT / 500)); sleep 0.2; xdotool click 1; sleep 0.3
xdotool type --delay 40 fromuser; sleep 0.3
import -window root "$work/typed.png" 2>/dev/null
[ -n "$keep" ] && cp "$work/typed.png" "$keep/export-typed.png"
xdotool mousemove $((X + 474 * WIDTH / 800)) $((Y + 400 * HEIGHT / 500)); sleep 0.2; xdotool click 1
for i in $(seq 200); do [ -s "$work/home/fromuser.ics" ] && break; sleep 0.1; done
[ -n "$keep" ] && import -window root "$keep/export-after.png" 2>/dev/null
[ -s "$work/home/fromuser.ics" ] || { echo "FAIL: typing a name and selecting wrote no file"; tail -5 "$work/dialog.out"; fail=1; }
[ $fail -eq 0 ] && echo "export roads checked in the main scene"
exit $fail
