#!/usr/bin/env bash
# The block editor in a real window under a virtual X server: xdotool drags a starter out of the palette
# and a wait block under it; the program must hold both, linked, and the root window is saved. The root
# screenshot must show the Evènements dot and the dropped block's fill where the layout puts them, and match
# the same program drawn headless (off-screen) within the drawing kit's tolerance (window_check.py).
# usage: xvfb_blockeditor.sh VANTOR_BLOCKEDITOR [SCREENSHOT_OUT]
set -u
bin=$1
shot=${2:-}
. "$(dirname "$0")/../../xvfb.sh"
xvfb_need Xvfb xdotool import
xvfb_workdir
xvfb_start 1100x800x24 || exit 1
# The harness runs real-time frames until each step's file appears (the drags are done, the root window
# is saved).
cat >"$work/script.txt" <<S
frames 70
clickcategory 1
layout
waitfile $work/dragged1 60
clickcategory 2
layout
waitfile $work/dragged2 60
layout
dump program
waitfile $work/shot 60
dump
expect count 2
expect after 0 1
S
SDL_AUDIODRIVER=dummy "$bin" --window --size 1024x700 --script "$work/script.txt" >"$work/out.txt" 2>"$work/err.txt" &
apid=$!
waitfor() { for i in $(seq 200); do [ "$(grep -c "$1" "$work/out.txt" 2>/dev/null)" -ge "$2" ] && return 0; sleep 0.1; done; return 1; }
waitfor "^category 6" 1 || { echo "FAIL: no layout printed"; cat "$work/err.txt"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# Palette block of an id: its top left + 8 pixels, in root coordinates (the last layout printed).
pal() { awk -v id="$1" -v ox="$X" -v oy="$Y" '$1=="palette" && $4==id {p=sprintf("%d %d", ox+$6+8, oy+$7+8)} END {print p}' "$work/out.txt"; }
drag() {  # x1 y1 x2 y2 in root coordinates
  xdotool mousemove $1 $2; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  for f in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(( $1 + ($3 - $1) * f / 10 )) $(( $2 + ($4 - $2) * f / 10 )); sleep 0.05
  done
  sleep 0.2; xdotool mouseup 1; sleep 0.4
}
read px py <<<"$(pal 6000001)"
drag $px $py $((X + 450)) $((Y + 150))
touch "$work/dragged1"
waitfor "^category 6" 2 || { echo "FAIL: second layout missing"; cat "$work/err.txt"; exit 1; }
read px py <<<"$(pal 7000001)"
drag $px $py $((X + 455)) $((Y + 190))
touch "$work/dragged2"
# Pointer off the blocks (no hover outline), then the root window once the program has been printed.
xdotool mousemove $((X + 600)) $((Y + 450))
waitfor "^program 5a00" 1 || { echo "FAIL: the program was not printed"; cat "$work/err.txt"; exit 1; }
sleep 1
import -window root "$work/root.png" 2>/dev/null
touch "$work/shot"
[ -n "$shot" ] && cp "$work/root.png" "$shot"
wait $apid
rc=$?
apid=
grep "^block" "$work/out.txt"
[ $rc = 0 ] || { echo "FAIL: the program is not as dragged (rc $rc)"; cat "$work/err.txt" | grep -v "can't be found"; exit 1; }
# The same drags off-screen (the harness grabs a palette block 4 pixels nearer its corner than the drags
# above): the same program, byte for byte, and the same picture.
cat >"$work/head.txt" <<S
frames 70
dragpalette 1 6000001 446 146
dragpalette 2 7000001 451 186
move 600 450
frames 80
dump program
screenshot $work/head.png
S
"$bin" --size 1024x700 --script "$work/head.txt" >"$work/head.out" 2>"$work/err2.txt" ||
  { echo "FAIL: the headless run"; cat "$work/err2.txt"; exit 1; }
[ "$(grep '^program 5a00' "$work/out.txt" | tail -1)" = "$(grep '^program 5a00' "$work/head.out")" ] ||
  { echo "FAIL: the headless drags made another program"; grep "^program 5a00" "$work/out.txt" "$work/head.out"; exit 1; }
[ -n "$shot" ] && cp "$work/head.png" "${shot%.png}-headless.png"
echo "window at $X, $Y"
/usr/bin/python3 "$(dirname "$0")/window_check.py" "$work/root.png" "$X" "$Y" "$work/head.png" "$work/out.txt" || exit 1
echo "xvfb block editor: ok"
