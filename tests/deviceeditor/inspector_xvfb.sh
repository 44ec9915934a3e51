#!/usr/bin/env bash
# The inspector and the parts tree in a real window on a private X server, clicked and typed into with
# xdotool at the positions of the editor's "control" lines: a body placed and picked in the tree shows its
# rows; the device is renamed, moved and recoloured through the picker; the scale refuses 0; a wheel placed
# under another wheel is dragged with Left Shift onto the body. Root screenshots kept.
# usage: inspector_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$1
keep=${2:-}
. "$(dirname "$0")/editorwindow.sh"
# The driver prints the inspector's rows whenever they change.
editor_window 1024x768x24 1000x700 120 inspector,tree
# Clicks an input, selects its text and types over it.
typein() {
  click "$1" || return 1
  xdotool key ctrl+a; xdotool type --delay 60 "$2"; sleep 0.5
}
click preview:body.body
expect "placed body.body parent -1"
expect "control tree:0 "
click tree:0
expect "control input:Nom:0 "
typein input:Nom:0 "Chariot"
typein "input:Position_(m):0" "0.05"
typein input:Echelle:1 "0"
sleep 1
import -window root "$work/inspector.png"
# The colour row is below the fold: the rows scroll under the wheel.
p=$(at input:Nom:0); xdotool mousemove $p; sleep 0.2
for i in 1 2 3 4 5; do xdotool click 5; sleep 0.1; done
sleep 1
click colour:Couleur
expect "control picker:Hex "
typein picker:Hex "FF2020"
import -window root "$work/picker.png"
click picker:OK
sleep 1
xdotool key Tab; sleep 0.3
expect "row Nom | Chariot"
expect "row Position (m) | 0.05 | 0.0000 | 0.0000"
expect "row Echelle | 0.4000 | 0 | 0.4000"
expect "row Couleur | FF2020"
import -window root "$work/final.png"
# Two wheels, the second under the first, then the second dragged onto the body with Left Shift held.
click libraries
expect "control library:1 "
click library:1
expect "control preview:wheel.wheel "
click preview:wheel.wheel
expect "placed wheel.wheel parent 0"
click tree:1
click preview:wheel.wheel
expect "placed wheel.wheel parent 1"
expect "series 1: 2"
from=$(at tree:2); to=$(at tree:0)
xdotool keydown Shift_L; sleep 0.2
xdotool mousemove $from; sleep 0.2; xdotool mousedown 1; sleep 0.2
set -- $from $to
for k in 1 2 3 4 5 6; do
  xdotool mousemove $(( $1 + ($3 - $1) * k / 6 )) $(( $2 + ($4 - $2) * k / 6 )); sleep 0.1
done
import -window root "$work/dragging.png"
xdotool mouseup 1; sleep 0.5; xdotool keyup Shift_L
expect "series 0: 1 2"
sleep 1
import -window root "$work/dropped.png"
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
kill $apid 2>/dev/null
[ $fail -eq 0 ] && echo "inspector window checks passed"
exit $fail
