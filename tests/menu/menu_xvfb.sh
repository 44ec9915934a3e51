#!/usr/bin/env bash
# The start menu in a real window on a private X server, clicked with xdotool: it starts in the language
# the launch screen kept, the scene editor opens the main scene, and the main scene's Quit comes back to
# the menu. Root-window screenshots are checked for the menu's panels, and the
# menu's two against reviewed references (tests/xvfb.sh xvfb_compare).
# usage: menu_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$1
keep=${2:-}
needs="/usr/bin/python3 convert compare identify"
. "$(dirname "$0")/xvfb_start.sh"
fail=0
waitfor() { for i in $(seq 200); do grep -q "$1" "$work/out.txt" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
expect() { waitfor "^$1\$" || { echo "FAIL: no line \"$1\""; fail=1; }; }
start() {
  SDL_AUDIODRIVER=dummy "$bin/vantor" --scene menu --size 960x600 --data-dir "$work/app" >"$work/out.txt" 2>"$work/err.txt" &
  apid=$!
  waitfor "^menu start" || { echo "FAIL: no menu"; cat "$work/err.txt"; exit 1; }
  win=$(xvfb_window Vantor)
  [ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
  sleep 1
}
# A point of the 1024-wide reference layout (origin at the centre) in root coordinates.
at() { awk -v x="$1" -v y="$2" -v ox="$X" -v oy="$Y" -v w="$WIDTH" -v h="$HEIGHT" \
  'BEGIN { s = w / 1024; printf "%d %d", ox + w / 2 + x * s, oy + h / 2 - y * s }'; }
click() { xdotool mousemove $1 $2; sleep 0.2; xdotool click 1; sleep 0.4; }

start
import -window root "$work/menu.png"
kill $apid; wait $apid 2>/dev/null; apid=
# The language the launch screen kept (English) is the menu's at the next start.
mkdir -p "$work/app" && printf '\001\000\000\000' >"$work/app/vntlang.bin"
start
import -window root "$work/menu-en.png"
# Against the reviewed references (the menu in French, then in English).
refs="$(dirname "$0")/references"
xvfb_compare "$work/menu.png" "$refs/window-menu.png" || fail=1
xvfb_compare "$work/menu-en.png" "$refs/window-menu-en.png" || fail=1
# Scene editor (centre -330,120): the main scene opens; its Quit (toolbar, seventh button) comes back.
click $(at -330 120)
expect "menu scene editor"
waitfor "^banner" || { echo "FAIL: the main scene did not open"; fail=1; }
sleep 1
import -window root "$work/main.png"
qx=$((X + (50 + 6 * 90) * WIDTH / 1024)); qy=$((Y + 22 * WIDTH / 1024))
n=$(grep -c "^menu start" "$work/out.txt")
click $qx $qy
for i in $(seq 200); do [ "$(grep -c "^menu start" "$work/out.txt")" -gt "$n" ] && break; sleep 0.1; done
[ "$(grep -c "^menu start" "$work/out.txt")" -gt "$n" ] || { echo "FAIL: Quit did not come back to the menu"; cat "$work/out.txt"; fail=1; }
sleep 0.5
import -window root "$work/back.png"
# The menu's panels (light grey on the blue background) show in the menu shots, not in the main scene.
/usr/bin/python3 - "$work" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY' || fail=1
import subprocess, sys
work, X, Y, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
s = W / 1024
# The scene-editor panel: 300 x 90 about (-330, 120) of the reference layout, inset a little.
x0, y0 = X + W / 2 + (-330 - 140) * s, Y + H / 2 - (120 + 40) * s
crop = f"{int(280 * s)}x{int(80 * s)}+{int(x0)}+{int(y0)}"
def panels(f):
    out = subprocess.run(["convert", f"{work}/{f}", "-crop", crop, "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True).stdout
    return float(out or 0)
bad = 0
for f, want in (("menu.png", True), ("menu-en.png", True), ("main.png", False), ("back.png", True)):
    m = panels(f)
    if (m > 0.85) != want:
        print(f"FAIL: {f}: scene-editor panel brightness {m:.2f}"); bad = 1
sys.exit(bad)
PY
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
[ $fail -eq 0 ] && echo "menu window checks passed"
exit $fail
