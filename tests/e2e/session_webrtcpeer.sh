#!/usr/bin/env bash
# The teacher's WebRTC side against a pupil written apart from ours (tests/e2e/session/webrtcpupil.py, on
# aiortc): the teacher runs without a server, the pupil joins with the code, takes its peer slot and walks
# the phases through the local service. It then receives the teacher's data frames on the channel: at rest
# the poses it reads stand where the teacher prints the bodies (within 0.05), and not where the scene put
# them. Its key frames show in the teacher's row of its slot; Up held drives its car and not the other
# pupil's car, which has the same program, and a key frame it sends for the other slot is dropped.
# usage: session_webrtcpeer.sh BIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sessionenv.sh"
session_env "$1" teacher pupil
session_ev3car
session_service
export VANTOR_STUN=

cat > "$work/teacher.vsc" <<VSC
wait idle
browse Voiture_EV3
wait idle
blockprog ev3#1 $here/session/upab500.ics
select ev3#1
toolbox name 0 ev3 (REMOTE:1)
browse Voiture_EV3
wait idle
blockprog ev3#1 $here/session/upab500.ics
select ev3#1
toolbox position 0 -0.3
toolbox name 0 other (REMOTE:2)
deselect
run
answer "Fonctionner sans serveur"
wait session 6 max 60
print session
answer Continuer
wait peers 9 max 90 slot 1
print bodies ev3_(REMOTE:1)
print bodies other_(REMOTE:2)
realtime 24 watch keys
print bodies ev3_(REMOTE:1)
print bodies other_(REMOTE:2)
realtime 12 watch keys
VSC
start_vantor teacher "$work/teacher.out" --script "$work/teacher.vsc"
tpid=$vpid
session_code "$work/teacher.out" $tpid
# The pupil holds Up for 2 s, 3 s after its channel opened, then sends Up for the other pupil's slot, which
# the teacher must drop, and prints what it received every second; at last it closes its connection while
# holding Up, which the teacher must hear (its row released).
{
  printf 'wait open 90\nsleep 1\nprint poses\nsleep 2\nkey up down\nsleep 2\nkey up up\nsleep 1\nforge 2 up\n'
  for i in $(seq 24); do printf 'sleep 1\nprint poses\nprint remote\n'; done
  printf 'key up down\nsleep 1\n'
} | /usr/bin/python3 -u "$here/session/webrtcpupil.py" "$VANTOR_SERVER" "$work/cred-pupil" "$code" Zoe \
  > "$work/pupil.out" 2> "$work/pupil.err" &
ppid_=$!
session_pids+=($ppid_)
wait $tpid; trc=$?
wait $ppid_; prc=$?
fail=0
[ $prc -eq 0 ] || { echo "FAIL: pupil exit $prc"; tail -n 20 "$work/pupil.out" "$work/pupil.err"; fail=1; }
[ $trc -eq 0 ] || { echo "FAIL: teacher exit $trc"; tail -n 20 "$work/teacher.out" "$work/teacher.err"; fail=1; }
in_order -F pupil "$work/pupil.out" "joined slot 1 server \$webrtc\$" "phase 9" "channel open" || fail=1
/usr/bin/python3 - "$work/teacher.out" "$work/pupil.out" <<'PY' || fail=1
import math, re, sys
def lines(path):
    return open(path, encoding="utf-8", errors="replace").read().splitlines()
teacher, pupil = lines(sys.argv[1]), lines(sys.argv[2])
bad = False
def fail(text):
    global bad
    print("FAIL: " + text)
    bad = True
# The teacher's prints of both cars: [(time, {car: [(name, x, y, z)]})], the car named by its line's frame.
prints, cur = [], None
for l in teacher:
    m = re.match(r"([\d.]+) \[frame (\d+)[^\]]*\] body (\S+) ([-\d.]+) ([-\d.]+) ([-\d.]+)$", l)
    if not m:
        cur = None
        continue
    if cur is None:
        cur = (float(m.group(1)), [])
        prints.append(cur)
    cur[1].append((m.group(3), float(m.group(4)), float(m.group(5)), float(m.group(6))))
if len(prints) != 2 or any(len(p[1]) % 2 for p in prints):
    fail("the teacher did not print both cars twice"); sys.exit(1)
def cars(p):
    n = len(p[1]) // 2
    return p[1][:n], p[1][n:]
(mine0, other0), (mine1, other1) = cars(prints[0]), cars(prints[1])
def dist(a, b): return math.dist(a[1:4], b[1:4])
moved = dist(mine0[0], mine1[0])
print(f"the pupil's car moved {moved:.2f} m, the other car {dist(other0[0], other1[0]):.3f} m")
if moved < 1.0: fail("Up held by the pupil did not drive its car")
# A car at rest creeps a few millimetres a second on the ground.
if max(dist(a, b) for a, b in zip(other0, other1)) > 0.25: fail("the other pupil's car moved")
# Slot 1's row shows Up after the pupil sent it, and comes back to zero; slot 2's never moves.
up, zero = "0" + "1" + "0" * 39, "0" * 41
rows = [(float(m.group(1)), m.group(2), m.group(3)) for l in teacher for m in [re.match(r"([\d.]+) .*\] keys (\d) (\d+)$", l)] if m]
sent = [float(l.split()[0]) for l in pupil if l.endswith("keys sent " + up)]
on = [t for t, s, r in rows if s == "1" and r == up]
if not sent or not on: fail("the pupil's Up never showed in the teacher's row of slot 1")
elif not any(t > on[0] and s == "1" and r == zero for t, s, r in rows): fail("slot 1's row was not released")
else: print(f"Up showed in slot 1's row {on[0] - sent[0]:.2f} s after the pupil sent it")
if not any(l.endswith("forged slot 2 " + up) for l in pupil): fail("the pupil sent no key frame for slot 2")
if any(s == "2" and r != zero for t, s, r in rows): fail("slot 2's row got keys")
# Its connection closed with Up held: the teacher's peer hears the close and releases the row.
closed = [float(l.split()[0]) for l in pupil if l.endswith(" closed")]
last_up = max((t for t, s, r in rows if s == "1" and r == up), default=None)
released = [t for t, s, r in rows if s == "1" and r == zero and last_up is not None and t > last_up]
if not closed or last_up is None or last_up < sent[-1] - 0.5: fail("the pupil's last Up did not reach the teacher")
elif not released: fail("the pupil closed its connection and the teacher still holds its Up")
else: print(f"the pupil closed its connection; its row released {released[0] - closed[0]:.2f} s after")
# The pupil's last data frame read after the teacher's second print: every body of each car at one of the
# poses of that car's record, taken as a world pose or as a pose in the frame of the record's first (the
# device's root: a part's piece is its pose in its parent's frame).
def rotate(q, v):
    x, y, z, w = q
    u = (x, y, z)
    c1 = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    c2 = (u[1] * c1[2] - u[2] * c1[1], u[2] * c1[0] - u[0] * c1[2], u[0] * c1[1] - u[1] * c1[0])
    return tuple(v[i] + 2 * (w * c1[i] + c2[i]) for i in range(3))
def places(nums):
    poses = [nums[i:i + 7] for i in range(0, len(nums) - 6, 7)]
    out = [tuple(p[:3]) for p in poses]
    if poses:
        root = poses[0]
        out += [tuple(root[i] + r for i, r in enumerate(rotate(root[3:7], p[:3]))) for p in poses[1:]]
    return out
t1 = prints[1][0]
after = [l for l in pupil if re.match(r"[\d.]+ poses \d", l) and float(l.split()[0]) > t1 + 0.2]
if len(after) < 2: fail("the pupil printed no poses after the teacher's last print"); sys.exit(1)
records = {}
for l in after[:2]:
    f = l.split()
    records[int(f[2])] = places([float(x) for x in f[3:]])
for k, car in ((0, mine1), (1, other1)):
    got = records.get(k, [])
    worst = max(min((math.dist(b[1:4], p) for p in got), default=9e9) for b in car)
    print(f"record {k}: {len(car)} bodies within {worst:.3f} m of the poses the pupil read")
    if worst > 0.05: fail(f"the pupil's poses of record {k} are not where the teacher's bodies stand")
before = [l for l in pupil if re.match(r"[\d.]+ poses 0 ", l)]
first = places([float(x) for x in before[0].split()[3:]])
if min(math.dist(mine1[0][1:4], p) for p in first) < 0.5: fail("the pupil's first poses already stood where the car ended")
sys.exit(1 if bad else 0)
PY
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; grep -v '\] keys ' "$work/teacher.out" | tail -n 20; tail -n 10 "$work/teacher.err"; echo "--- pupil"; tail -n 20 "$work/pupil.out" "$work/pupil.err"; }
exit $fail
