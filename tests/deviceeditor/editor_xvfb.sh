#!/usr/bin/env bash
# The device editor in a real window on a private X server, clicked with xdotool at the positions its
# "control" lines give: a body from the first library, selected in the parts tree, then two wheels from the
# joints library land under it; the tree lists all three. Root-window screenshots are kept.
# usage: editor_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$1
keep=${2:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import convert
xvfb_workdir
xvfb_start 1024x768x24 || exit 1
fail=0
SDL_AUDIODRIVER=dummy "$bin/vantor" --scene deviceeditor --size 1000x700 --data-dir "$work/app" >"$work/out.txt" 2>"$work/err.txt" &
apid=$!
xvfb_waitline "$work/out.txt" "^control preview:body.body " 60 || { echo "FAIL: no editor"; cat "$work/err.txt"; exit 1; }
win=$(xvfb_window Vantor) || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
sleep 1
# The centre of the last printed control of that name, in root coordinates.
at() {
  grep "^control $1 " "$work/out.txt" | tail -1 | awk -v ox="$X" -v oy="$Y" '{ printf "%d %d", ox + $3 + $5 / 2, oy + $4 + $6 / 2 }'
}
click() {
  local p
  p=$(at "$1")
  [ -n "$p" ] || { echo "FAIL: no control $1"; fail=1; return 1; }
  xdotool mousemove $p; sleep 0.2; xdotool click 1; sleep 0.5
}
expect() { xvfb_waitline "$work/out.txt" "$1" 10 || { echo "FAIL: no line $1"; fail=1; }; }
click preview:body.body
expect "^placed body.body parent -1$"
expect "^control tree:0 "
click tree:0
# The joints library (second option), then two wheels under the selected body.
click libraries
expect "^control library:1 "
click library:1
expect "^control preview:wheel.wheel "
click preview:wheel.wheel
expect "^placed wheel.wheel parent 0$"
click preview:wheel.wheel
expect "^placed wheel.wheel parent 0$"
expect "^control tree:2 "
sleep 1
import -window root "$work/editor.png"
grep -q "^refused" "$work/out.txt" && { echo "FAIL: a part was refused"; grep "^refused" "$work/out.txt"; fail=1; }
[ "$(grep -c '^placed wheel.wheel parent 0$' "$work/out.txt")" -eq 2 ] || { echo "FAIL: not two wheels under the body"; fail=1; }
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
[ $fail -eq 0 ] && echo "device editor window checks passed"
exit $fail
