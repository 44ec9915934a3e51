#!/usr/bin/env bash
# The editing side driven headless by a script: placement names, the toolbox moving and renaming a cube
# (palette separators dropped), undo steps, the language switch through all its steps, the mouse wheel
# zooming the camera. The printed lines are checked in order.
# usage: editing_e2e.sh BIN_DIR SCRIPT
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/vantor" --headless --data-dir "$work/app" --scene main --script "$script" >"$work/out.txt" 2>"$work/err.txt" \
  || { echo "FAIL: the script failed"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
order=("name Cube#1" "name Cube#2" "name Sphere#1" "selection Cube#2" "toolbox position 1.5 "
       "toolbox name BoxA" "name BoxA" "lang en" "lang ru" "lang jp" "lang fr" "camera 0.000 4.000 -8.000")
in_order -F script "$work/out.txt" "${order[@]}" || exit 1
# The wheel zoomed in: the camera came closer than 8 units from where it looked.
last=$(grep "camera " "$work/out.txt" | tail -1)
awk -v l="$last" 'BEGIN { split(l, p, " "); n = 0; for (i in p) if (p[i] == "camera") n = i; exit !(n && p[n + 3] > -8.0 + 0.05) }' || { echo "FAIL: no zoom ($last)"; exit 1; }
grep -q "undo [1-9]" "$work/out.txt" || { echo "FAIL: no undo steps"; exit 1; }
echo "editing script checks passed"
