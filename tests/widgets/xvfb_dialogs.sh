#!/usr/bin/env bash
# The gallery's dialogs in a real window under a virtual X server, driven by xdotool: the message box (typing
# into both fields, the second masked, Enter), the file dialog in server-list mode (a row chosen, Select) and
# the colour picker (a press in its chart, OK), each with a root-window screenshot checked where the
# printed layout of its parts says.
# usage: xvfb_dialogs.sh VANTOR_BINARY [SCREENSHOT_DIR]
set -u
bin=$1
shots=${2:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import /usr/bin/python3
xvfb_workdir
xvfb_start || exit 1
SDL_AUDIODRIVER=dummy "$bin" --ui-gallery --size 800x600 >"$work/out.txt" 2>"$work/err.txt" &
apid=$!
for i in $(seq 300); do grep -q "^layout LogPanel" "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
grep -q "^layout LogPanel" "$work/out.txt" || { echo "FAIL: no layout printed"; cat "$work/err.txt"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# The last printed rectangle of an object, in root coordinates (a pop-up prints again as it grows).
rect() { awk -v n="$1" -v ox="$X" -v oy="$Y" '$1=="layout" && $2==n {r=sprintf("%d %d %d %d", ox+$3, oy+$4, $5, $6)} END {print r}' "$work/out.txt"; }
centre() { read -r x y w h <<<"$(rect "$1")"; echo "$((x + w / 2)) $((y + h / 2))"; }
click() { xdotool mousemove $1 $2; sleep 0.1; xdotool click 1; sleep 0.2; }
fail=0
waitfor() { for i in $(seq 100); do grep -q "$1" "$work/out.txt" && return 0; sleep 0.1; done; return 1; }
expect() { waitfor "^$1\$" || { echo "FAIL: no line \"$1\""; fail=1; }; }
# Waits until a dialog's part has stopped moving (two samples apart print the same rectangle).
settled() {
  waitfor "^layout Dialog/$1 " || { echo "FAIL: no dialog part $1"; fail=1; return 1; }
  local a b
  for i in $(seq 50); do a=$(rect "Dialog/$1"); sleep 0.2; b=$(rect "Dialog/$1"); [ "$a" = "$b" ] && return 0; done
  return 0
}
# Pixel checks on a root screenshot: NAME "x y" "r g b" [tolerance], and "ink NAME x y w h" (a rect holding
# dark text pixels).
check() {
  /usr/bin/python3 - "$1" "${@:2}" <<'PY' || fail=1
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
args = sys.argv[2:]
bad = 0
while args:
    if args[0] == "ink":
        name, (x, y, w, h) = args[1], map(int, args[2].split())
        dark = sum(1 for yy in range(y, y + h) for xx in range(x, x + w) if sum(im.getpixel((xx, yy))) < 300)
        if dark < 8:
            print("FAIL: no ink in %s (%d %d %d %d)" % (name, x, y, w, h)); bad = 1
        args = args[3:]
    else:
        name, p, want = args[0], tuple(map(int, args[1].split())), tuple(map(int, args[2].split()))
        c = im.getpixel(p)
        if not all(abs(a - b) <= 40 for a, b in zip(c, want)):
            print("FAIL: %s at %s is %s, want %s" % (name, p, c, want)); bad = 1
        args = args[3:]
sys.exit(bad)
PY
}
shot() {
  import -window root "$work/$1.png" 2>/dev/null
  [ -n "$shots" ] && cp "$work/$1.png" "$shots/$1.png"
}

# Message box: the first field has the keyboard; Tab moves to the masked one; Enter presses OK.
click $(centre MessageBoxButton)
settled MessageBox/Box
xdotool type --delay 120 "Zoé"; sleep 0.2
xdotool key Tab; sleep 0.2
xdotool type --delay 120 "secret"; sleep 0.5
shot messagebox
read -r bx by bw bh <<<"$(rect Dialog/MessageBox/Title_Bar)"
read -r fx fy fw fh <<<"$(rect Dialog/MessageBox/Field_1)"
read -r ox oy ow oh <<<"$(rect Dialog/MessageBox/Button_0)"
check "$work/messagebox.png" "title bar" "$((bx + bw - 20)) $((by + bh / 2))" "41 120 219" \
  "masked field face" "$((fx + fw - 6)) $((fy + fh / 2))" "255 255 255" \
  ink "field 0" "$(rect Dialog/MessageBox/Field_0)" ink "field 1 bullets" "$fx $fy $((fw / 2)) $fh" \
  ink "OK label" "$ox $oy $ow $oh" \
  "gallery dimmed by the cover" "$((X + 400)) $((Y + 595))" "180 180 182"
xdotool key Return; sleep 0.3
expect "event MessageBox closed=OK fields=2"
grep -q "^event PasswordField" "$work/out.txt" && { echo "FAIL: typing reached the gallery behind the box"; fail=1; }

# File dialog in server-list mode: the first row, then Select.
click $(centre FileDialogButton)
settled FileDialog/Select
shot filedialog
read -r rx ry rw rh <<<"$(rect Dialog/FileDialog/List/Row_0)"
check "$work/filedialog.png" ink "first row's name" "$rx $ry $((rw / 2)) $rh" ink "Select label" "$(rect Dialog/FileDialog/Select)"
click $((rx + 20)) $((ry + rh / 2))
click $(centre Dialog/FileDialog/Select)
expect "event FileDialog path=Scène 1"

# Colour picker: a press near the chart's lower right corner (saturated, dark), OK reports another colour.
click $(centre ColorPickerButton)
settled ColorPicker/OK
read -r cx cy cw ch <<<"$(rect Dialog/ColorPicker/Chart)"
click $((cx + cw - 6)) $((cy + ch / 2))
sleep 0.3
shot colorpicker
read -r sx sy sw sh <<<"$(rect Dialog/ColorPicker/Chart)"
# The chart at the start colour's hue (0, 128, 255): its top right is that hue saturated, its bottom black.
check "$work/colorpicker.png" "chart top right" "$((sx + sw - 3)) $((sy + 3))" "0 128 255" \
  "chart bottom" "$((sx + sw / 2)) $((sy + sh - 2))" "0 0 0" ink "OK label" "$(rect Dialog/ColorPicker/OK)"
click $(centre Dialog/ColorPicker/OK)
waitfor "^event ColorPicker color=" || { echo "FAIL: no colour confirmed"; fail=1; }
grep -q "^event ColorPicker color=0080FFFF$" "$work/out.txt" && { echo "FAIL: the press in the chart changed nothing"; fail=1; }
[ $fail = 0 ] && echo "xvfb dialogs: ok"
exit $fail
