#!/usr/bin/env bash
# The main scene's toolbox in a real window on a private X server, clicked and typed with xdotool: a cube
# placed from the Objects library shows the object panel and the toolbox; typing 1 (metre) into the x
# field and Return moves the cube away from the centre of the view. Root-window screenshots are checked,
# and compared with reviewed references.
# usage: toolbox_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$1
keep=${2:-}
needs="convert compare identify"
. "$(dirname "$0")/../menu/xvfb_start.sh"
SDL_AUDIODRIVER=dummy "$bin/vantor" --scene main --size 960x600 --data-dir "$work/app" >"$work/out.txt" 2>&1 &
apid=$!
for i in $(seq 300); do grep -q "^banner" "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/out.txt"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
sleep 1.5
s() { echo $(( $1 * WIDTH / 1024 )); }
click() { xdotool mousemove $1 $2; sleep 0.2; xdotool click 1; sleep 0.5; }
# Mean brightness of a window rectangle (reference pixels) in a shot.
mean() { convert "$work/$1" -crop "$(s $4)x$(s $5)+$((X + $(s $2)))+$((Y + $(s $3)))" -format "%[fx:mean]" info:; }
refs="$(dirname "$0")/references"
# settle SHOT REF: root screenshots until the window matches its reviewed reference, up to 15 s: the view
# frames a placed object over several frames, which a loaded machine draws slowly.
settle() {
  local i
  for i in $(seq 30); do
    xdotool mousemove $((X + WIDTH - 10)) $((Y + HEIGHT - 10)); sleep 0.5
    import -window root "$work/$1"
    xvfb_compare "$work/$1" "$2" >/dev/null && return 0
  done
  return 0
}
fail=0
# Objects (eighth toolbar button), then the library's first item, the cube.
click $((X + $(s $((50 + 7 * 90))))) $((Y + $(s 22)))
click $((X + $(s 754))) $((Y + $(s 219)))
settle placed.png "$refs/window-toolbox-placed.png"
# The toolbox (left, under the object panel) shows light fields; the cube sits at the centre.
tb=$(mean placed.png 100 270 200 120)
awk -v m="$tb" 'BEGIN { exit !(m > 0.8) }' || { echo "FAIL: no toolbox ($tb)"; fail=1; }
c0=$(mean placed.png 492 320 40 30)
# The position x field: type 1 (metre) and Return.
click $((X + $(s 137))) $((Y + $(s 320)))
xdotool key ctrl+a; xdotool type "1"; xdotool key Return; sleep 0.5
settle moved.png "$refs/window-toolbox-moved.png"
c1=$(mean moved.png 492 320 40 30)
awk -v a="$c0" -v b="$c1" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d > 0.05) }' \
  || { echo "FAIL: the cube did not move ($c0 -> $c1)"; fail=1; }
# Against the reviewed references: the placed cube with its panels, and moved by the typed x.
xvfb_compare "$work/placed.png" "$refs/window-toolbox-placed.png" || fail=1
xvfb_compare "$work/moved.png" "$refs/window-toolbox-moved.png" || fail=1
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
[ $fail -eq 0 ] && echo "toolbox window checks passed"
exit $fail
