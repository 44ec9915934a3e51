#!/usr/bin/env bash
# The Python editor in a real window on a private X server, typed into with xdotool: "pri" brings the
# completion pop-up (its region of the root-window screenshot changes), Down and Return insert print("");
# the editor's text is printed by the app; the screenshots are compared with reviewed references.
# usage: python_xvfb.sh BIN_DIR SOURCE_DIR [KEEP_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
needs="convert compare identify"
. "$src/tests/menu/xvfb_start.sh"
sed -e "s|DATA/|$src/data/|g" "$src/tests/editing/scripts/python_window.vsc" >"$work/python.vsc"
SDL_AUDIODRIVER=dummy "$bin/vantor" --size 1024x640 --data-dir "$work/app" --scene main --script "$work/python.vsc" \
  >"$work/out.txt" 2>&1 &
apid=$!
for i in $(seq 600); do grep -q "^.*editor pass" "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/out.txt"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
sleep 1
mean() { convert "$work/$1" -crop "${4}x${5}+$((X + $2))+$((Y + $3))" -format "%[fx:mean]" info:; }
fail=0
# Into the editor, at the end of its text, a new line and "pri".
xdotool mousemove $((X + 700)) $((Y + 400)); sleep 0.2; xdotool click 1; sleep 0.3
xdotool key ctrl+End Return; sleep 0.2
import -window root "$work/typed0.png"
xdotool type --delay 120 "pri"; sleep 1.2
import -window root "$work/popup.png"
p0=$(mean typed0.png 540 200 220 140)
p1=$(mean popup.png 540 200 220 140)
awk -v a="$p0" -v b="$p1" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d > 0.01) }' \
  || { echo "FAIL: no completion pop-up ($p0 -> $p1)"; fail=1; }
xdotool key Down; sleep 0.4; xdotool key Return; sleep 1.5
import -window root "$work/completed.png"
wait $apid
apid=
grep -F -q 'editor pass|print("")' "$work/out.txt" || { echo "FAIL: the completion was not inserted"; cat "$work/out.txt"; fail=1; }
# Against the reviewed references: the pop-up over the editor, and the inserted completion.
xvfb_compare "$work/popup.png" "$src/tests/editing/references/window-python-popup.png" || fail=1
xvfb_compare "$work/completed.png" "$src/tests/editing/references/window-python-completed.png" || fail=1
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$work/out.txt" "$keep"/
[ $fail -eq 0 ] && echo "Python editor window checks passed"
exit $fail
