#!/bin/bash
# The harness's own outputs: a car driven by Python, the LED matrix grid, a recorded tone measured by sox.
# check.sh BINDIR SRCDIR
set -u
bin=$1 src=$2 here=$src/tests/components/q
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Car: held for 19 steps after Run, then the speed along z rises and never drops by more than 1 %.
"$bin/vantor-device" "$src/tests/components/scenes/car.json" --python car="$here/harness/drive.py" --steps 300 \
  --trace "car:eng.Transform.position,car:eng.RigidBody.velocity" > "$work/car.txt" || fail "car run"
/usr/bin/python3 - "$work/car.txt" <<'PY' || fail "car trace"
import re, sys
rows = [l.split(" ", 2) for l in open(sys.argv[1]).read().splitlines()[1:]]
vals = [[float(x) for x in re.findall(r"-?[0-9.]+(?:e-?[0-9]+)?", r[2])] for r in rows]
p0 = vals[0][:3]
for i in range(19):
    moved = max(abs(a - b) for a, b in zip(vals[i][:3], p0))
    assert moved <= 1e-4, ("moved while held", i + 1, moved)
vz = [v[5] for v in vals]
for i in range(40, 300):
    assert vz[i] >= vz[i - 1] * 0.99, ("speed dropped", i + 1, vz[i - 1], vz[i])
assert vz[-1] > 3, vz[-1]
PY

# Matrix: show("A") lights the golden grid.
"$bin/vantor-device" "$here/scenes/matrix.json" --python robot="$here/harness/showa.py" --steps 10 --every 10 \
  --leds robot/m > "$work/leds.txt" || fail "matrix run"
printf 'leds 10\n.##..\n#..#.\n####.\n#..#.\n#..#.\n' > "$work/want.txt"
diff "$work/want.txt" "$work/leds.txt" || fail "matrix grid"

# Block programs run by the VM on the parts: the matrix shows "A" and the LED is lit; a throttle block drives the car.
"$bin/vantor-device" "$here/scenes/matrix.json" --blocks robot="$here/blocks/matrix_a.ics" --steps 10 --every 10 \
  --leds robot/m --trace robot/m/userled:subledonecolor.stat > "$work/bleds.txt" || fail "matrix blocks run"
printf 'step t robot/m/userled:subledonecolor.stat\n10 0.2 true\n' | cat - "$work/want.txt" > "$work/bwant.txt"
diff "$work/bwant.txt" "$work/bleds.txt" || fail "matrix blocks grid"
"$bin/vantor-device" "$src/tests/components/scenes/car.json" --blocks car="$here/blocks/car_go.ics" --steps 100 \
  --trace "car:eng.RigidBody.velocity,car:subbasicvehicle.accel" > "$work/bcar.txt" || fail "car blocks run"
/usr/bin/python3 - "$work/bcar.txt" <<'PY' || fail "car blocks trace"
import sys
rows = [l.split() for l in open(sys.argv[1]).read().splitlines()[1:]]
assert all(r[5] == "100" for r in rows), "throttle block not applied"
assert all(abs(float(r[4])) <= 1e-4 for r in rows[:19]), "moved while held"
assert float(rows[-1][4]) > 1, rows[-1]
PY

# Wheel powers 0, 0, 50, 0 from blocks: one lock on each wheel while running (the dump at the last step).
"$bin/vantor-device" "$here/scenes/robot2.json" --blocks robot="$here/blocks/wheel_locks.ics" --steps 20 \
  --dump robot --dump-at 20 > "$work/wdump.txt" 2>/dev/null || fail "wheel blocks run"
/usr/bin/python3 - "$work/wdump.txt" <<'PY' || fail "wheel locks"
import sys
locks, at = {}, None
for line in open(sys.argv[1]).read().splitlines():
    if not line.startswith(" "):
        at = line
    elif line == "  eng.FixedJoint":
        locks[at] = locks.get(at, 0) + 1
assert locks == {"robot/left": 1, "robot/right": 1}, locks
PY

# The RGB block cuts its slots: 33.9 % red is 84 (python3: round(33 / 100 * 255)).
"$bin/vantor-device" "$here/scenes/leds.json" --blocks robot="$here/blocks/rgb_339.ics" --steps 5 --every 5 \
  --trace robot/rgb:subledrgb.ledcolor > "$work/rgb.txt" || fail "rgb blocks run"
want=$(/usr/bin/python3 -c "print(round(33 / 100 * 255), 0, 255, 255)")
grep -qx "5 0.1 $want" "$work/rgb.txt" || fail "rgb block colour: $(tail -1 "$work/rgb.txt"), want $want"

# A block-interface part: its program declares two categories and three blocks (the golden catalogue), and
# the VM runs its block ("mode" 1, "arg1" the slot, "gotonext") which lights the device's LED.
"$bin/vantor-device" "$here/scenes/iface.json" --catalogue robot > "$work/icat.txt" || fail "interface catalogue run"
printf '%s\n' 'Mes blocs#2000#FF0000' 'Autres#2001#FF00' '--' 'regular#2000#20000001#{V:0} pour la lampe#F06080#FFFFFF' \
  'value#2001#20000002#Dix#706025#E6BF4C' 'bvalue#2001#20000003#Vrai#706025#E6BF4C' > "$work/icat_want.txt"
diff "$work/icat_want.txt" "$work/icat.txt" || fail "interface catalogue"
"$bin/vantor-device" "$here/scenes/iface.json" --trace robot/lamp:subledonecolor.stat --steps 5 --every 5 \
  | grep -q '^5 0.1 false$' || fail "the LED is lit without the block"
"$bin/vantor-device" "$here/scenes/iface.json" --blocks robot="$here/blocks/iface_lamp.ics" --steps 5 --every 5 \
  --trace robot/lamp:subledonecolor.stat | grep -q '^5 0.1 true$' || fail "the interface block did not light the LED"

# Tone: 2 s of 440 Hz through the disk driver; sox measures it.
"$bin/vantor-device" "$here/scenes/buzzer.json" --python robot="$here/harness/tone.py" --steps 100 \
  --audio-out "$work/x.raw" > /dev/null || fail "tone run"
sox -t raw -r 44100 -e floating-point -b 32 -c 2 "$work/x.raw" -c 1 "$work/x.wav" || fail "sox convert"
freq=$(sox "$work/x.wav" -n stat 2>&1 | awk '/Rough   frequency/ {print $3}')
[ -n "$freq" ] || fail "no frequency"
[ "$freq" -ge 437 ] && [ "$freq" -le 443 ] || fail "tone at $freq Hz"
# Off-screen picture during the run: the RGB LED green, the one-colour LED red, the matrix lit for "A".
"$bin/vantor-device" "$here/scenes/shots.json" --python robot="$here/harness/shots.py" --steps 20 \
  --shot 15="$work/shot.png" > /dev/null 2>&1 || fail "picture run"
/usr/bin/python3 - "$here/harness/pngpixels.py" "$work/shot.png" <<'PY' || fail "picture"
import subprocess, sys
out = subprocess.run([sys.executable, sys.argv[1], sys.argv[2], "215,48", "424,48", "310,37"], capture_output=True,
                     text=True, check=True).stdout.split("\n")
green, red, led = ([int(v) for v in l.split()] for l in out[:3])
assert green[1] > 200 and green[0] < 80 and green[2] < 80, green
assert red[0] > 200 and red[1] < 100, red
assert led[0] > 200 and led[1] < 60, led
PY
echo "ok: car, matrix, blocks, tone at $freq Hz, picture"
