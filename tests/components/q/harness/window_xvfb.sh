#!/usr/bin/env bash
# The parts in a real window on a private X server, each device's program in its scene file, checked on
# root-window screenshots: the matrix reads "A", the one-colour LED shines red and the RGB LED green; a car
# driven by its program crosses the view.
# usage: window_xvfb.sh BIN_DIR SRC_DIR [KEEP_DIR]
set -u
bin=$1 src=$2 keep=${3:-}
here=$src/tests/components/q
needs="convert"
. "$src/tests/menu/xvfb_start.sh"
keepshots() { [ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/ 2>/dev/null; true; }
fail() { echo "FAIL: $*"; keepshots; exit 1; }
look() { local f=$1; shift; convert "$f" rgb:- | /usr/bin/python3 "$here/harness/window_look.py" "$f" 1024 $X $Y "$@"; }
app() {
  SDL_AUDIODRIVER=dummy "$bin/vantor" --size 960x600 --devices "$1" --run --data-dir "$work/app" >"$work/out.txt" 2>&1 &
  apid=$!
  win=$(xvfb_window Vantor) || { cat "$work/out.txt"; fail "no window for $1"; }
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
}
stopapp() { kill $apid 2>/dev/null; wait $apid 2>/dev/null; apid=; }

# The LEDs and the matrix, once the program has run.
app "$here/scenes/window.json"
want=$'.##..\n#..#.\n####.\n#..#.\n#..#.'
got= green= red=
# The program's three calls land over a few frames: wait until the picture shows all of them.
for i in $(seq 150); do
  import -window root "$work/leds.png"
  got=$(look "$work/leds.png" grid)
  green=$(look "$work/leds.png" pixel 313 296)
  red=$(look "$work/leds.png" pixel 646 296)
  isgreen=$(echo "$green" | awk '{ print ($2 > 200 && $1 < 100 && $3 < 100) }')
  isred=$(echo "$red" | awk '{ print ($1 > 200 && $2 < 100) }')
  [ "$got" = "$want" ] && [ "$isgreen" = 1 ] && [ "$isred" = 1 ] && break
  sleep 0.2
done
[ "$got" = "$want" ] || fail "the matrix reads"$'\n'"$got"
[ "$isgreen" = 1 ] || fail "the RGB LED is not green ($green)"
[ "$isred" = 1 ] || fail "the one-colour LED is not lit red ($red)"
stopapp

# The car: seen at rest on the left, then gone further left (it drives along +z, to the left of this view).
app "$here/scenes/window_car.json"
for i in $(seq 150); do
  import -window root "$work/car0.png"
  read -r n0 x0 <<<"$(look "$work/car0.png" red 0 0 420 330)"
  [ "$n0" -gt 300 ] && break
  sleep 0.2
done
[ "$n0" -gt 300 ] || fail "no car in view ($n0 red pixels)"
moved=
for i in $(seq 150); do
  import -window root "$work/car1.png"
  read -r n1 x1 <<<"$(look "$work/car1.png" red 0 0 420 330)"
  if [ "$n1" -lt $((n0 / 2)) ] || [ "$x1" -lt $((x0 - 40)) ]; then moved=1; break; fi
  sleep 0.2
done
[ -n "$moved" ] || fail "the car did not move ($n0 at $x0, then $n1 at $x1)"
stopapp

# A two-wheel robot carrying a light, an I/O port, a red sphere and a blue cable between two of its
# terminals. The cable freezes once its ends have kept their distance for a second; then the program
# drives the robot off and the frozen tube follows its end across the view, still frozen.
app "$here/scenes/window_parts.json"
for i in $(seq 300); do grep -q "cable 0 frozen" "$work/out.txt" && break; sleep 0.1; done
grep -q "cable 0 frozen" "$work/out.txt" || { cat "$work/out.txt"; fail "the cable never froze"; }
import -window root "$work/parts0.png"
read -r b0 bx0 <<<"$(look "$work/parts0.png" blue 0 280 960 320)"
read -r s0 sx0 <<<"$(look "$work/parts0.png" dimred 0 280 960 320)"
[ "$b0" -gt 20 ] || fail "no cable in view ($b0 blue pixels)"
[ "$s0" -gt 20 ] || fail "no red sphere in view ($s0 red pixels)"
moved=
for i in $(seq 150); do
  import -window root "$work/parts1.png"
  read -r b1 bx1 <<<"$(look "$work/parts1.png" blue 0 280 960 320)"
  read -r s1 sx1 <<<"$(look "$work/parts1.png" dimred 0 280 960 320)"
  dx=$(( bx1 - bx0 )); dx=${dx#-}
  if [ "$b1" -gt 20 ] && [ "$s1" -gt 20 ] && [ "$dx" -gt 60 ]; then moved=1; break; fi
  sleep 0.2
done
[ -n "$moved" ] || fail "the robot did not drive off (cable $b0 at x $bx0, then $b1 at x $bx1)"
grep -q "cable 0 thawed" "$work/out.txt" && fail "the cable thawed while its device drove"
# The tube went with the robot: it moved as far as the sphere on the same body did.
d=$(( (bx1 - bx0) - (sx1 - sx0) )); d=${d#-}
[ "$d" -lt 40 ] || fail "the cable moved $((bx1 - bx0)) px but the robot $((sx1 - sx0)) px"
stopapp
keepshots
echo "ok: matrix \"A\", LEDs red and green, the car drove off (red pixels $n0 at x $x0, then $n1 at x $x1);" \
  "the frozen cable followed its robot ($bx0 -> $bx1, sphere $sx0 -> $sx1)"
