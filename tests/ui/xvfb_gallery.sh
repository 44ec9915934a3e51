#!/usr/bin/env bash
# The gallery in a real window under a virtual X server, driven by xdotool: toggle, slider, typing, the
# clipboard both ways (xclip), and a root-window screenshot checked against the printed layout.
# usage: xvfb_gallery.sh VANTOR_BINARY [SCREENSHOT_OUT]
set -u
bin=$1
shot=${2:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool xclip import /usr/bin/python3
xvfb_workdir
xvfb_start || exit 1
SDL_AUDIODRIVER=dummy "$bin" --ui-gallery --size 800x600 >"$work/out.txt" 2>"$work/err.txt" &
apid=$!
for i in $(seq 300); do grep -q "^layout LogPanel" "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
grep -q "^layout LogPanel" "$work/out.txt" || { echo "FAIL: no layout printed"; cat "$work/err.txt"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# Centre of a gallery object in root coordinates.
centre() { awk -v n="$1" -v ox="$X" -v oy="$Y" '$1=="layout" && $2==n {printf "%d %d", ox+$3+$5/2, oy+$4+$6/2}' "$work/out.txt"; }
rect() { awk -v n="$1" -v ox="$X" -v oy="$Y" '$1=="layout" && $2==n {printf "%d %d %d %d", ox+$3, oy+$4, $5, $6}' "$work/out.txt"; }
click() { xdotool mousemove $1 $2; sleep 0.1; xdotool click 1; sleep 0.2; }
fail=0
# Waits up to 5 s for a printed line (the app runs its frames at its own pace).
waitfor() { for i in $(seq 100); do grep -q "$1" "$work/out.txt" && return 0; sleep 0.1; done; return 1; }
expect() { waitfor "^$1\$" || { echo "FAIL: no line \"$1\""; fail=1; }; }

click $(centre Toggle)
expect "event Toggle isOn=1"
read sx sy sw sh <<<"$(rect Slider)"
xdotool mousemove $((sx + 8)) $((sy + sh / 2)); sleep 0.1
xdotool mousedown 1; sleep 0.1
for f in 2 3 4 5 6; do xdotool mousemove $((sx + 8 + (sw - 16) * f * 3 / 24)) $((sy + sh / 2)); sleep 0.05; done
xdotool mouseup 1; sleep 0.2
waitfor "^event Slider value=0\.[5-9]" || { echo "FAIL: slider did not move"; fail=1; }
click $(centre InputField)
xdotool type --delay 250 "Zoé"; sleep 0.3
expect "event InputField text=Zoé"
xdotool key ctrl+a; sleep 0.1; xdotool key ctrl+c; sleep 0.3
got=""
for i in $(seq 20); do got=$(timeout 3 xclip -o -selection clipboard 2>/dev/null); [ "$got" = "Zoé" ] && break; sleep 0.2; done
[ "$got" = "Zoé" ] || { echo "FAIL: clipboard has \"$got\""; fail=1; }
printf 'collé' | xclip -i -selection clipboard; sleep 0.2
click $(centre MultiLine)
xdotool key ctrl+v; sleep 0.3
expect "event MultiLine text=collé"
sleep 0.3
import -window root "$work/root.png" 2>/dev/null
[ -n "$shot" ] && cp "$work/root.png" "$shot"
# Colours where the layout says: the toggle's check mark is the accent blue, the button face white, the
# background between controls the panel grey.
/usr/bin/python3 - "$work/root.png" "$(rect Toggle)" "$(rect Button)" "$X" "$Y" <<'PY' || fail=1
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
tx, ty, tw, th = map(int, sys.argv[2].split())
bx, by, bw, bh = map(int, sys.argv[3].split())
ox, oy = int(sys.argv[4]), int(sys.argv[5])
def near(c, want, tol=40): return all(abs(a - b) <= tol for a, b in zip(c, want))
checks = [("toggle check mark", (tx + th // 2 + 1, ty + th // 2), (41, 120, 219)),
          ("button face", (bx + 10, by + bh // 2), (255, 255, 255)),
          ("panel background", (ox + 400, oy + 595), (240, 240, 242))]
bad = 0
for name, p, want in checks:
    c = im.getpixel(p)
    if not near(c, want):
        print("FAIL: %s at %s is %s, want %s" % (name, p, c, want)); bad = 1
sys.exit(bad)
PY
[ $fail = 0 ] && echo "xvfb gallery: ok"
exit $fail
