#!/usr/bin/env bash
# A pupil on a lossy link: between the pupil and the relay a proxy loses a fifth of the teacher's data frames
# and a fifth of the pupil's key frames (the first frame of every change of the keys among them). The
# pupil's car, which the teacher's program drives on the pupil's Up, still stands on the pupil's screen
# where the teacher's did at most 1.1 s before, and every change of the pupil's keys shows in the teacher's
# row of its slot within 1.1 s (the pupil sends its keys again every second). Neither process falls over.
# usage: session_loss.sh BIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sessionenv.sh"
session_env "$1" teacher pupil
session_ev3car
session_service
/usr/bin/python3 -u "$here/session/lossyproxy.py" "$port" "$work/proxy.log" 0.2 > "$work/proxy.out" 2>"$work/proxy.err" &
session_pids+=($!)
for i in $(seq 100); do grep -q '^listening' "$work/proxy.out" && break; sleep 0.1; done
proxy=$(sed -n 's/^listening //p' "$work/proxy.out")
[ -n "$proxy" ] || { echo "FAIL: the proxy did not start"; cat "$work/proxy.err"; exit 1; }

car='ev3_(REMOTE:1)'
# The teacher meets the relay directly; the address given to pupils is the proxy's.
{
  cat <<VSC
wait idle
browse Voiture_EV3
wait idle
blockprog ev3#1 $here/session/upab500.ics
select ev3#1
toolbox name 0 ev3 (REMOTE:1)
deselect
run
answer OK 127.0.0.1:$port/relay*127.0.0.1:$proxy/relay
wait session 6 max 60
print session
answer Continuer
VSC
  for i in $(seq 480); do printf 'realtime 0.25 watch keys\nprint bodies %s\n' "$car"; done
} > "$work/teacher.vsc"
{
  printf 'wait session 5 max 120\nprint session\n'
  body() { for i in $(seq "$1"); do printf 'realtime 0.25\nprint bodies %s\n' "$car"; done; }
  # Up held 1.5 s twice (the car runs about 2 m a second, on a ground about 10 m long): a change whose first
  # frame is lost arrives with the keys sent again a second later, so each hold outlasts that second.
  body 12
  printf 'key Up down\nframes 1\nprint keystats\n'
  body 6
  printf 'key Up up\nframes 1\nprint keystats\n'
  body 10
  printf 'key Up down\nframes 1\nprint keystats\n'
  body 6
  printf 'key Up up\nframes 1\nprint keystats\n'
  body 20
  printf 'print remote\n'
} > "$work/pupil.vsc"

start_vantor teacher "$work/teacher.out" --script "$work/teacher.vsc"
tpid=$vpid
session_code "$work/teacher.out" $tpid
start_vantor pupil "$work/pupil.out" --mode 1 --session-code "$code" --script "$work/pupil.vsc"
ppid_=$vpid
wait $ppid_; prc=$?
sleep 2
fail=0
kill -0 $tpid 2>/dev/null || { echo "FAIL: the teacher's process ended"; tail -n 20 "$work/teacher.err"; fail=1; }
kill $tpid 2>/dev/null; wait $tpid 2>/dev/null
sleep 0.5
[ $prc -eq 0 ] || { echo "FAIL: pupil exit $prc"; tail -n 20 "$work/pupil.out" "$work/pupil.err"; fail=1; }
/usr/bin/python3 - "$work/teacher.out" "$work/pupil.out" "$work/proxy.log" <<'PY' || fail=1
import re, sys
def lines(path):
    return open(path, encoding="utf-8", errors="replace").read().splitlines()
def poses(path):
    # Each print of the car: wall time and its bodies' positions in order.
    groups = {}
    for l in lines(path):
        m = re.match(r"([\d.]+) \[frame (\d+)[^\]]*\] body \S+ ([-\d.]+) ([-\d.]+) ([-\d.]+)$", l)
        if m: groups.setdefault(int(m.group(2)), (float(m.group(1)), []))[1].append(tuple(map(float, m.groups()[2:])))
    return [v for _, v in sorted(groups.items())]
def gap(a, b):
    return max(sum((x - y) ** 2 for x, y in zip(p, q)) ** 0.5 for p, q in zip(a, b))
teacher, pupil = poses(sys.argv[1]), poses(sys.argv[2])
log = [l.split() for l in lines(sys.argv[3])]
bad = False
def fail(text):
    global bad
    print("FAIL: " + text)
    bad = True

data = [f for f in log if f[1] == "data"]
keys = [f for f in log if f[1] == "key"]
lost = sum(f[2] == "drop" for f in data)
print(f"data frames: {len(data)}, {lost} lost; key frames: {len(keys)}, {sum(f[2] == 'drop' for f in keys)} lost")
if len(data) < 100 or not 0.12 <= lost / len(data) <= 0.28: fail("the proxy did not lose about a fifth of the data frames")

# Poses: every print on the pupil matches where the teacher's car was at some time of the 1.1 s before it
# (its path between two prints a quarter second apart taken as straight, and a quarter second more either
# side for the two processes' print times).
def along(p, q0, q1):
    # The nearest point of the path from q0 to q1, by the first body's place along it.
    a, b, c = p[0], q0[0], q1[0]
    dd = sum((y - x) ** 2 for x, y in zip(b, c))
    k = 0 if dd == 0 else max(0, min(1, sum((x - y) * (z - y) for x, y, z in zip(a, b, c)) / dd))
    return gap(p, [tuple(y + k * (z - y) for y, z in zip(u, v)) for u, v in zip(q0, q1)])
if not teacher or not pupil: fail("no poses printed")
moved = max(gap(teacher[0][1], t[1]) for t in teacher) if teacher else 0
print(f"the teacher's car moved up to {moved:.3f} m")
if moved < 0.5: fail("the car did not drive on the teacher's machine")
start = pupil[0][0] + 1.5 if pupil else 0
worst = 0
for t, p in pupil:
    if t < start: continue
    near = [along(p, q0, q1) for (s0, q0), (s1, q1) in zip(teacher, teacher[1:])
            if s1 >= t - 1.35 and s0 <= t + 0.25 and len(q0) == len(p) == len(q1)]
    d = min(near) if near else 1e9
    worst = max(worst, d)
    if d > 0.05: fail(f"at {t:.2f} the pupil's car stood {d:.3f} m from the teacher's of the last 1.1 s")
print(f"pupil's poses within {worst:.3f} m of the teacher's of the last 1.1 s")

# Keys: each change the pupil made shows in the teacher's row 1 within 1.1 s.
changes = []
for l in lines(sys.argv[2]):
    m = re.match(r"([\d.]+) \[[^\]]*\] keystats (\d+)", l)
    if m: changes.append((float(m.group(1)), m.group(2)))
rows = []
for l in lines(sys.argv[1]):
    m = re.match(r"([\d.]+) \[[^\]]*\] keys 1 (\d+)$", l)
    if m: rows.append((float(m.group(1)), m.group(2)))
repaired = 0
if len(changes) != 4: fail("the pupil did not press and release Up twice")
for t, row in changes:
    seen = [s for s, r in rows if s >= t and r == row]
    late = seen[0] - t if seen else 1e9
    print(f"keys {row[:5]}... reached the teacher after {late:.2f} s")
    if late > 1.1: fail("a change of the pupil's keys took longer than 1.1 s")
    first = [f for f in keys if float(f[0]) >= t - 0.1 and f[4] == row]
    repaired += bool(first) and first[0][2] == "drop" and first[0][5] == "change"
# The first frame of a change lost on the way: only the pupil's sending again repairs it.
print(f"{repaired} of the changes lost their first key frame")
if not repaired: fail("no change lost its first key frame")
sys.exit(1 if bad else 0)
PY
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; grep -v ' body ' "$work/teacher.out" | tail -n 20; tail -n 10 "$work/teacher.err"; echo "--- pupil"; grep -v ' body ' "$work/pupil.out" | tail -n 15; tail -n 10 "$work/pupil.err" "$work/proxy.err"; }
exit $fail
