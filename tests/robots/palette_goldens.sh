#!/usr/bin/env bash
# Every ready robot's palette (as the device harness's catalogue prints it), help pairs and start program in
# French, English and Spanish against the reviewed texts of goldens/ (ROBOT.LANG.txt).
# usage: palette_goldens.sh BIN_DIR SOURCE_DIR [--update]
set -u
bin=$1
src=$2
update=${3:-}
fail=0
for robot in mbot minibot dash codey tello aandd; do
  for lang in fr en sp; do
    out=$( { "$bin/vantor-device" "$src/data/examples/$robot.json" --catalogue "$robot" --lang "$lang" &&
             echo "==" && "$bin/vantor-device" "$src/data/examples/$robot.json" --pyhelp "$robot" --lang "$lang"; } 2>&1)
    golden="$src/tests/robots/goldens/$robot.$lang.txt"
    if [ "$update" = "--update" ]; then
      printf '%s\n' "$out" >"$golden"
    elif ! diff <(printf '%s\n' "$out") "$golden" >/dev/null; then
      echo "FAIL: $robot in $lang differs from its golden:"
      diff <(printf '%s\n' "$out") "$golden" | head -20
      fail=1
    fi
  done
done
[ $fail -eq 0 ] && echo "robot palettes match their goldens"
exit $fail
