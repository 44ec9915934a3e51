#!/usr/bin/env bash
# Three fixture devices driven headless by a script: a wheel click selects its device, gizmos cycle, the
# toolbox moves it, clone, delete and undo, the Python editor's completion ("pri", Down, Return) and an
# error on line 3 (console and highlight), player mode (a device picked, manual mode, Play and Stop from the
# player toolbar), and fr -> en -> ru -> jp. The printed lines are
# checked in order; the screenshots are compared with the reviewed references (ImageMagick, at most 2% of
# the pixels off by more than 10%).
# usage: devices_e2e.sh BIN_DIR SOURCE_DIR [KEEP_DIR]
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
src=$2
keep=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e "s|DATA/|$src/data/|g" -e "s|OUT/|$work/|g" "$src/tests/editing/scripts/devices.vsc" >"$work/devices.vsc"
"$bin/vantor" --headless --size 1024x640 --data-dir "$work/app" --scene main --script "$work/devices.vsc" \
  >"$work/out.txt" 2>"$work/err.txt" || { echo "FAIL: the script failed"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$work/out.txt" "$keep"/
order=("name robot#1" "name robot#2" "name robot#3" "selection robot#2" "gizmo move" "gizmo rotate"
       "gizmo scale" "gizmo universal" "gizmo move" "toolbox position 0.0000 0.0600 0.5"
       "name robot#4" "selection robot#4" "undo " "name robot#4" "editor pass|print(\"\")"
       "editor pass|print(\"\")|c = zz" "{ERR, line3}" "highlight 2" "mode player" "player toolbar run 0 split 0.01 ios 0"
       "selection robot#2" "player toolbar manual python* run 0 split 0.50 ios 0"
       "player toolbar manual* python run 0 split 0.50 ios 1" "player toolbar manual* python run 1 split 0.50 ios 1"
       "player toolbar manual* python run 0 split 0.50 ios 1" "mode edit"
       "lang en" "clone 1 Clone " "lang ru" "clone 1 Клонировать" "lang jp" "clone 1 複製" "lang fr" "clone 1 Cloner")
in_order -F script "$work/out.txt" "${order[@]}" || exit 1
fail=0
for shot in devices python player; do
  ref="$src/tests/editing/references/$shot.png"
  [ -f "$ref" ] || { echo "FAIL: no reference $ref"; fail=1; continue; }
  off=$(compare -metric AE -fuzz 10% "$work/$shot.png" "$ref" null: 2>&1)
  total=$(identify -format "%[fx:w*h]" "$ref")
  awk -v o="$off" -v t="$total" 'BEGIN { exit !(o + 0 <= 0.02 * t) }' \
    || { echo "FAIL: $shot.png differs from its reference in $off of $total pixels"; fail=1; }
done
[ $fail -eq 0 ] && echo "device script checks passed"
exit $fail
