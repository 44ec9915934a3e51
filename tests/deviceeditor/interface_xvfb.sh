#!/usr/bin/env bash
# The interface editor in a real window on a private X server: a body and the interface part placed with
# xdotool clicks at the editor's "control" positions, the part's "Editer l'interface" button pressed, a
# category and two blocks typed, the palette shown beside the code, the editor closed. Root screenshots kept.
# usage: interface_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$1
keep=${2:-}
. "$(dirname "$0")/editorwindow.sh"
editor_window 1280x800x24 1240x760 150 inspector,tree,interface
click preview:body.body
expect "placed body.body parent -1"
expect "control tree:0 "
click tree:0
click libraries
expect "control library:4 "
click library:4
expect "control preview:interface.blocks "
click preview:interface.blocks
expect "placed interface.blocks parent 0"
expect "control tree:1 "
click tree:1
expect "control button:interface "
# The button row is at the end of the part's rows: brought into view with the wheel.
p=$(at tree:1); q=$(at button:interface)
set -- $q
if [ "$2" -gt $(( Y + HEIGHT - 20 )) ]; then
  p=$(at button:interface); xdotool mousemove $(( $1 )) $(( Y + HEIGHT - 120 )); sleep 0.2
  for i in 1 2 3 4 5 6; do xdotool click 5; sleep 0.1; done
  sleep 1
fi
click button:interface
expect "control ieditor:code "
click ieditor:code
xdotool key ctrl+End; sleep 0.2
for l in "c = adb.addcat('Robot', 'FF6699')" "b = adb.addregularblk(c)" "adb.addstring(b, 'avancer')" \
         "b = adb.addvalueblk(c)" "adb.addstring(b, 'distance')"; do
  xdotool type --delay 40 "$l"; xdotool key Return; sleep 0.2
done
expect "interface block regular#1#20000001#avancer#FF00FF#0"
expect "interface block value#1#20000002#distance#FF00FF#0"
expect "interface palette 1 2 shown"
sleep 1
import -window root "$work/interface.png"
click ieditor:close
expect "interface palette 0 0 hidden"
sleep 0.5
import -window root "$work/closed.png"
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
kill $apid 2>/dev/null
[ $fail -eq 0 ] && echo "interface window checks passed"
exit $fail
