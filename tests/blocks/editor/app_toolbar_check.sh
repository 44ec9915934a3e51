#!/usr/bin/env bash
# The app's block editor on the shipped EV3 car (whose program starts at the top of the program area): every
# program block lies below the editor's toolbar rows, the last of which holds the file and send buttons.
# usage: app_toolbar_check.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/s.vsc" <<VSC
wait idle
blocks open ev3#1
frames 30
blocks buttons
blocks layout
VSC
SDL_AUDIODRIVER=dummy HOME=$work "$bin/vantor" --headless --size 1280x800 --data-dir "$work/d" --scene main \
  --devices "$src/data/examples/ev3car.json" --script "$work/s.vsc" >"$work/out" 2>&1 ||
  { echo "FAIL: the script"; tail -5 "$work/out"; exit 1; }
# Bottom of the lowest shown toolbar button and top of the highest program block, window pixels from the top.
bottom=$(awk '/blocks button .* shown at/ {n=NF; b=$(n-2)+$n; if (b>m) m=b} END {print m+0}' "$work/out")
top=$(awk '/ program [0-9]+ at / {for (i=1;i<=NF;i++) if ($i=="at") {y=$(i+2); if (t=="" || y<t) t=y}} END {print t}' "$work/out")
[ "$bottom" -gt 0 ] && [ -n "$top" ] || { echo "FAIL: no buttons or no program blocks"; cat "$work/out"; exit 1; }
[ "$top" -ge "$bottom" ] || { echo "FAIL: a program block at y $top lies under the toolbar (its bottom at $bottom)"; exit 1; }
echo "program from y $top, toolbar to y $bottom"
