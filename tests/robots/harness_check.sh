#!/usr/bin/env bash
# The device harness on the shipped ready robots: the mBot's palette in English as the catalogue prints it, and
# the probe's readings of a Python program's effect (the wall 51 cm ahead, no line, the right LED red, both
# wheels at 100 degrees a second).
# usage: harness_check.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$bin/vantor-device" "$src/data/examples/mbot.json" --catalogue mbot --lang en >"$work/cat.txt" || fail "catalogue"
diff "$src/tests/robots/expected_mbot_catalogue_en.txt" "$work/cat.txt" || fail "the mBot's English palette"
printf 'import mbot\nmbot.mot(50, 50)\nmbot.rightled(100, 0, 0)\nwhile True:\n    pass\n' >"$work/p.py"
"$bin/vantor-device" "$src/data/examples/mbot.json" --python mbot="$work/p.py" --steps 3 --probe mbot >"$work/probe.txt" ||
  fail "probe run"
want="step=3 us=51 rightline=True leftline=True rightled=1,0,0 leftled=0,0,0 rightwheel=100 leftwheel=100"
grep -qx "$want" "$work/probe.txt" || { cat "$work/probe.txt"; fail "probe readings"; }
# A held joystick: the drone's up-down stick full up raises its altitude goal by 0.1 unit a step.
printf 'import tello\ntello.takeoff()\nwhile True:\n    pass\n' >"$work/t.py"
"$bin/vantor-device" "$src/data/examples/tello.json" --python tello="$work/t.py" --steps 100 --probe tello \
  --joystick tello:updown=0,1 >"$work/tello.txt" || fail "joystick run"
grep -q "^step=100 .* goal=0,20,0,0 " "$work/tello.txt" || { tail -1 "$work/tello.txt"; fail "joystick held"; }
echo "robot harness check passed"
