#!/usr/bin/env bash
# A headless run draws the screen only when something reads it; what a run prints (every device's pose, the
# bodies of the first and last car, the console) must not depend on that. The shipped car and a file of 50
# of them run each twice, drawing every frame and drawing nothing, and their outputs must be the same.
# usage: drawing_same.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
/usr/bin/python3 "$src/tests/e2e/manycars.py" 50 "$work/cars50.json" || exit 1
# Past the scene's ten-second hold-back, then ten seconds of the cars' programs (frames of 50 ms keep the
# drawn run short; both runs use the same frames).
cat >"$work/run.vsc" <<'VSC'
frames 220
run
frames 200
print
print bodies ev3#1
print console
VSC
for file in "$src/data/examples/ev3car.json" "$work/cars50.json"; do
  name=$(basename "$file" .json)
  for mode in lazy every; do
    opt=()
    [ "$mode" = every ] && opt=(--draw-every-frame)
    mkdir -p "$work/$name-$mode"
    "$bin/vantor" --headless "${opt[@]}" --frame-time 0.05 --size 320x200 --data-dir "$work/$name-$mode" --scene main \
      --devices "$file" --script "$work/run.vsc" >"$work/$name-$mode.out" 2>"$work/$name-$mode.err" ||
      { echo "FAIL: $name ($mode) exited $?"; cat "$work/$name-$mode.err"; exit 1; }
  done
  # The cars drove: the first one is no longer where the file put it.
  first=$(grep -m1 ' device ev3#1 ' "$work/$name-lazy.out" | awk '{print $(NF-2), $NF}')
  case "$first" in
    ""|"0.000 0.000"|"-13.500 -6.000") echo "FAIL: $name: the first car did not move ($first)"; cat "$work/$name-lazy.out"; exit 1 ;;
  esac
  n=$(grep -c ' device ev3#' "$work/$name-lazy.out")
  if ! diff "$work/$name-every.out" "$work/$name-lazy.out"; then
    echo "FAIL: $name: the run without drawing printed other results (< drawn every frame, > drawn when read)"
    exit 1
  fi
  echo "$name: $n devices, the same results drawn every frame and drawn when read (first car at $first)"
done
echo PASS
