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

# The same roads through the block editor's own buttons, the editor opened on the imported program; a
# wait block dragged out of the palette lands in it.
cat > "$work/editor.vsc" <<VSC
wait idle
select ev3#1
import $fx
blocks open ev3#1
blocks buttons
blocks press export $work/out/editor.ics
blocks press send $work/out/editor.py
blocks dump ev3#1
blocks dragpalette 2 7000001 600 420
blocks dump ev3#1
VSC
"$bin/vantor" --headless --data-dir "$work/app3" --scene main --devices "$scene" --script "$work/editor.vsc" \
  >"$work/editor.out" 2>&1 || { echo "FAIL: the editor script"; cat "$work/editor.out"; fail=1; }
for b in "export shown" "import shown" "send shown" "sendpython hidden"; do
  grep -q "blocks button $b" "$work/editor.out" || { echo "FAIL: the editor's $b button"; grep "blocks button" "$work/editor.out"; fail=1; }
done
# The send equals the harness's; the export is the program as the editor holds it (drawing it completes
# short value lists), which the dump shows; the drag adds one block.
cmp -s "$work/out/editor.py" "$work/out/harness.py" || { echo "FAIL: the editor's send button wrote another file"; fail=1; }
[ "$(grep -m1 -o 'zeravura .*' "$work/editor.out" | cut -c10-)" = "$(cat "$work/out/editor.ics")" ] ||
  { echo "FAIL: the dumped program is not the exported one"; fail=1; }
counts=$(grep -o 'blocks program [0-9]* blocks' "$work/editor.out" | awk '{print $3}' | tr '\n' ' ')
read n1 n2 <<<"$counts"
[ -n "${n2:-}" ] && [ "$n2" -eq $((n1 + 1)) ] || { echo "FAIL: the dragged block did not land ($counts)"; fail=1; }
grep -q '^.*block [0-9]* id 7000001 ' "$work/editor.out" || { echo "FAIL: no wait block in the program"; fail=1; }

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
kill $apid 2>/dev/null; wait $apid 2>/dev/null; apid=

# The block editor in the window: its export and send buttons clicked with the pointer, names typed into
# the dialogs they open, and a starter dragged out of the palette.
cat > "$work/window.vsc" <<VSC
wait idle
select ev3#1
import $fx
blocks open ev3#1
blocks buttons
blocks layout
blocks waitfile $work/window.done 90
blocks dump ev3#1
quit
VSC
"$bin/vantor" --size 800x500 --data-dir "$work/app4" --scene main --devices "$scene" --script "$work/window.vsc" \
  >"$work/window.out" 2>&1 &
apid=$!
for i in $(seq 300); do grep -q "^.*category 1 " "$work/window.out" 2>/dev/null && break; sleep 0.1; done
grep -q "blocks button export shown" "$work/window.out" || { echo "FAIL: the editor shows no export button"; cat "$work/window.out"; exit 1; }
win=$(xvfb_window Vantor)
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
import -window root "$work/editor.png" 2>/dev/null
[ -n "$keep" ] && cp "$work/editor.png" "$keep/editor-open.png"
# Centre of a shown button, in root coordinates.
centre() { awk -v b="$1" -v ox="$X" -v oy="$Y" '$0 ~ "blocks button " b " shown at" {n=NF; printf "%d %d", ox+$(n-3)+$(n-1)/2, oy+$(n-2)+$n/2}' "$work/window.out"; }
click() { xdotool mousemove $1 $2; sleep 0.3; xdotool click 1; sleep 0.5; }
answer() {  # name typed into the open dialog's field, then Select
  click $((X + 423 * WIDTH / 800)) $((Y + 366 * HEIGHT / 500))
  xdotool type --delay 40 "$1"; sleep 0.3
  click $((X + 474 * WIDTH / 800)) $((Y + 400 * HEIGHT / 500))
}
read bx by <<<"$(centre export)"
click $bx $by
import -window root "$work/editor-export.png" 2>/dev/null
[ -n "$keep" ] && cp "$work/editor-export.png" "$keep/editor-export-dialog.png"
answer frombutton
for i in $(seq 100); do [ -s "$work/home/frombutton.ics" ] && break; sleep 0.1; done
[ -s "$work/home/frombutton.ics" ] || { echo "FAIL: the editor's export button wrote no file"; fail=1; }
read bx by <<<"$(centre send)"
click $bx $by
[ -n "$keep" ] && import -window root "$keep/editor-send-dialog.png" 2>/dev/null
answer sentfrombutton.py
for i in $(seq 100); do [ -s "$work/home/sentfrombutton.py" ] && break; sleep 0.1; done
[ -s "$work/home/sentfrombutton.py" ] || { echo "FAIL: the editor's send button wrote no file"; fail=1; }
cmp -s "$work/home/sentfrombutton.py" "$work/out/harness.py" || { echo "FAIL: the sent file differs from the harness's"; fail=1; }
# The starter's palette box (top left + 8), dragged into the program area.
read px py <<<"$(awk -v ox="$X" -v oy="$Y" '$0 ~ / palette [0-9]+ id 6000001 at / {n=NF; p=sprintf("%d %d", ox+$(n-3)+8, oy+$(n-2)+8)} END {print p}' "$work/window.out")"
xdotool mousemove $px $py; sleep 0.2; xdotool mousedown 1; sleep 0.2
for f in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $((px + (X + 520 - px) * f / 10)) $((py + (Y + 400 - py) * f / 10)); sleep 0.05; done
sleep 0.2; xdotool mouseup 1; sleep 0.6
import -window root "$work/editor-dragged.png" 2>/dev/null
[ -n "$keep" ] && cp "$work/editor-dragged.png" "$keep/editor-dragged.png"
touch "$work/window.done"
# The surface is where the layout says: the Evènements dot left of its category's name, and the dropped
# starter's fill under the drop point (both the category's colour, 255 191 0).
has() {  # image x y w h (root pixels): the colour is there
  convert "$1" -crop "$4x$5+$2+$3" -format %c histogram:info:- 2>/dev/null | grep -qi "#FFBF00"
}
read cx cy <<<"$(awk '/category 1 "/ {n=NF; print $(n-1), $n; exit}' "$work/window.out")"
has "$work/editor-dragged.png" $X $((Y + cy - 6)) "$cx" 12 || { echo "FAIL: no Evènements dot left of ($cx, $cy)"; fail=1; }
has "$work/editor-dragged.png" $((X + 525)) $((Y + 405)) 40 30 || { echo "FAIL: no starter fill under the drop"; fail=1; }
wait $apid
apid=
n1=$(grep -c '^.*\] block [0-9]* id ' "$work/window.out")
[ "$n1" -ge 1 ] || { echo "FAIL: no dump"; tail -5 "$work/window.out"; fail=1; }
nfix=$(grep -o 'blocks open ev3#1 [0-9]* blocks' "$work/window.out" | awk '{print $4}')
ndump=$(grep -o 'blocks program [0-9]* blocks' "$work/window.out" | awk '{print $3}')
[ "$ndump" = "$((nfix + 1))" ] || { echo "FAIL: the dragged starter is not in the program ($nfix then $ndump)"; fail=1; }
[ $fail -eq 0 ] && echo "export roads checked in the main scene"
exit $fail
