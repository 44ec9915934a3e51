#!/usr/bin/env bash
# The block editor's option list in a real window under a virtual X server: xdotool clicks a send block's
# option slot, then the device's row where it lies over the wait block's literal below, then types 7 and
# Return. The stored program (read by zeravura_read.py) must hold the device, its place in the options, and
# the wait block's literal untouched: the click was the list's, no field opened under it.
# usage: xvfb_option.sh VANTOR_BLOCKEDITOR [SCREENSHOT_OUT]
set -u
bin=$1
shot=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../xvfb.sh"
xvfb_need Xvfb xdotool import
xvfb_workdir
xvfb_start 1100x800x24 || exit 1
cat >"$work/script.txt" <<S
frames 70
dragpalette 1 6000001 450 150
dragpalette 5 fff0020 455 190
dragpalette 2 7000001 455 240
frames 5
layout
waitfile $work/opened 60
dump dropdown
waitfile $work/picked 60
dump program
dump dropdown
waitfile $work/shot 60
S
SDL_AUDIODRIVER=dummy "$bin" --window --size 1024x700 --script "$work/script.txt" >"$work/out.txt" 2>"$work/err.txt" &
apid=$!
xvfb_waitline "$work/out.txt" "^category 6" 60 || { echo "FAIL: no layout printed"; cat "$work/err.txt"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# Edit boxes (window pixels): slot BLOCK PART X Y EDITX EDITY EDITCX EDITCY.
edit() { awk -v b="$1" -v k="$2" '$1=="slot" && $2==b && $3==k {print $6, $7, $8, $9}' "$work/out.txt"; }
read ex ey ecx ecy <<<"$(edit 1 3)"
xdotool mousemove $((X + ex + ecx / 2)) $((Y + ey + ecy / 2)); sleep 0.3
xdotool click 1; sleep 0.6
touch "$work/opened"
xvfb_waitline "$work/out.txt" "^row 1 " 30 || { echo "FAIL: the option list did not open"; grep "^dropdown" "$work/out.txt"; exit 1; }
read rx ry rw rh label <<<"$(awk '$1=="row" && $2==1 {print $3, $4, $5, $6, $7}' "$work/out.txt")"
[ "$label" = robot ] || { echo "FAIL: row 1 is \"$label\", not the device"; exit 1; }
# Inside row 1 and over the wait block's literal.
read wx wy wcx wcy <<<"$(edit 2 1)"
px=$((wx + wcx / 2)); py=$(( (ry > wy ? ry : wy) + 4 ))
{ [ $px -gt $rx ] && [ $px -lt $((rx + rw)) ] && [ $py -lt $((ry + rh)) ] && [ $py -lt $((wy + wcy)) ]; } ||
  { echo "FAIL: no point of row 1 over the wait block's literal"; exit 1; }
xdotool mousemove $((X + px)) $((Y + py)); sleep 0.3
xdotool click 1; sleep 0.4
xdotool type 7; xdotool key Return; sleep 0.4
touch "$work/picked"
xvfb_waitline "$work/out.txt" "^program 5a00" 30 || { echo "FAIL: the program was not printed"; cat "$work/err.txt"; exit 1; }
xdotool mousemove $((X + 600)) $((Y + 500)); sleep 0.8
import -window root "$work/root.png" 2>/dev/null
[ -n "$shot" ] && cp "$work/root.png" "$shot"
touch "$work/shot"
wait $apid
rc=$?
apid=
[ $rc = 0 ] || { echo "FAIL: the editor exited $rc"; cat "$work/err.txt"; exit 1; }
HERE="$here" /usr/bin/python3 - "$work/out.txt" <<'P' || exit 1
import os, sys
sys.path.insert(0, os.environ["HERE"])
import zeravura_read
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
(text,) = [l.split()[1] for l in lines if l.startswith("program 5a00")]
b = zeravura_read.read(text)["blocks"]
assert [x["id"] for x in b] == [0x6000001, 0xFFF0020, 0x7000001], [hex(x["id"]) for x in b]
assert b[1]["values"][3] == {"text": "robot", "option": 1, "block": -1}, b[1]["values"]
assert b[2]["values"][1]["text"] == "1", ("a field opened under the list", b[2]["values"])
assert [l for l in lines if l.startswith("dropdown")][-1] == "dropdown 1 0", "the list stayed open"
print("xvfb option list: ok")
P
