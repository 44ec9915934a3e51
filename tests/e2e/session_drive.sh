#!/usr/bin/env bash
# A pupil's program drives its car on the teacher's machine as far as the teacher's own key would. First the
# teacher alone: the shipped EV3 car with a block program that drives on Up, Up held for 2 s of game time
# once physics runs (the run holds physics back for its first seconds). The car covers about 2.5 m a
# second: a longer hold would take it off the edge of the ground, 10 m away.
# Then a session on the service's relay with that car, without a program, as the pupil's device (blocks
# allowed): the pupil stops the run, gives its copy that program, runs it (the program goes to the teacher)
# and holds Up. On the teacher the car covers the distance of the
# solo run for the game time the key was held there (within 30 %), and at rest every body of the pupil's copy
# stands where the teacher's does, body by body.
# With "teacherprogram" the car keeps the teacher's program and the pupil may not program it: the pupil's
# Stop stops that program on the teacher's machine and the pupil's Run starts it again.
# usage: session_drive.sh BIN_DIR [teacherprogram]
set -u
bin=$1 mode=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
tpid= ppid_= spid=
cleanup() { for p in $tpid $ppid_ $spid; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
for n in teacher pupil; do
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "$n" >/dev/null ||
    { echo "FAIL: account $n"; exit 1; }
  (umask 077; printf '%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
done
bash "$here/../../tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null ||
  { echo "FAIL: the shipped devices were not imported"; exit 1; }
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
run_vantor() {  # NAME ARGS...: the app headless with NAME's account
  local n=$1; shift
  VANTOR_CREDENTIAL_FILE="$work/cred-$n" "$bin/vantor" --headless --size 640x400 --data-dir "$work/app-$n" --scene main "$@"
}

cat > "$work/alone.vsc" <<VSC
wait idle
browse Voiture_EV3
blockprog ev3#1 $here/session/upab500.ics
deselect
run
wait idle
seconds 1
print bodies ev3#1
key Up down
seconds 2
key Up up
seconds 2
print bodies ev3#1
VSC
run_vantor teacher --script "$work/alone.vsc" >"$work/alone.out" 2>"$work/alone.err" ||
  { echo "FAIL: the solo run"; tail -n 20 "$work/alone.out" "$work/alone.err"; exit 1; }

if [ "$mode" = teacherprogram ]; then
  teacherprog="blockprog ev3#1 $here/session/upab500.ics" rights= pupilprog=
else
  teacherprog="blockprog ev3#1 clear" pupilprog="blockprog ev3_(REMOTE:1) $here/session/upab500.ics"
  rights="clickui objecttoolbox/tab4/button
clickui objecttoolbox/panel4/Blocs"
fi
cat > "$work/teacher.vsc" <<VSC
wait idle
browse Voiture_EV3
wait idle
$teacherprog
click ev3#1
wait idle
$rights
select ev3#1
toolbox name 0 ev3 (REMOTE:1)
deselect
run
answer OK
wait session 6 max 60
print session
answer Continuer
realtime 40 watch keys,members
print bodies ev3_(REMOTE:1)
realtime 25
VSC
cat > "$work/pupil.vsc" <<VSC
wait session 5 max 60
print session
realtime 3
stop
realtime 1
$pupilprog
run
realtime 6
key Up down
realtime 2
key Up up
VSC
# The pupil's copy at rest, every 2 s: one of them is near the time the teacher prints its car.
for i in $(seq 15); do printf 'realtime 2\nprint bodies ev3_(REMOTE:1)\n' >> "$work/pupil.vsc"; done
run_vantor teacher --script "$work/teacher.vsc" >"$work/teacher.out" 2>"$work/teacher.err" &
tpid=$!
code=
for i in $(seq 900); do
  code=$(sed -n 's/.*session master 6 code \([A-Z]*\) .*/\1/p' "$work/teacher.out" | head -1)
  [ -n "$code" ] && break
  kill -0 $tpid 2>/dev/null || break
  sleep 0.1
done
[ -n "$code" ] || { echo "FAIL: the teacher's session did not open"; tail -n 20 "$work/teacher.out" "$work/teacher.err"; exit 1; }
run_vantor pupil --mode 1 --session-code "$code" --script "$work/pupil.vsc" >"$work/pupil.out" 2>"$work/pupil.err" &
ppid_=$!
wait $ppid_; prc=$?; ppid_=
wait $tpid; trc=$?; tpid=
fail=0
[ $prc -eq 0 ] || { echo "FAIL: pupil exit $prc"; tail -n 20 "$work/pupil.out" "$work/pupil.err"; fail=1; }
[ $trc -eq 0 ] || { echo "FAIL: teacher exit $trc"; tail -n 20 "$work/teacher.out" "$work/teacher.err"; fail=1; }
/usr/bin/python3 - "$work/alone.out" "$work/teacher.out" "$work/pupil.out" <<'PY' || fail=1
import re, sys
def lines(path):
    return open(path, encoding="utf-8", errors="replace").read().splitlines()
def bodies(path):
    # Each print of the car: its bodies' positions in order.
    groups = {}
    for l in lines(path):
        m = re.match(r"\[frame (\d+)[^\]]*\] body \S+ ([-\d.]+) ([-\d.]+) ([-\d.]+)$", l)
        if m: groups.setdefault(int(m.group(1)), []).append(tuple(map(float, m.groups()[1:])))
    return [v for _, v in sorted(groups.items())]
def dist(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5
alone = bodies(sys.argv[1])
if len(alone) != 2: print("FAIL: the solo run printed no car"); sys.exit(1)
# The solo pace means something only once the bodies move: physics on before the first print.
on = [int(m.group(1)) for l in lines(sys.argv[1]) for m in [re.match(r"\[frame (\d+)[^\]]*\] physics on$", l)] if m]
first = min(int(re.match(r"\[frame (\d+)", l).group(1)) for l in lines(sys.argv[1]) if re.search(r"\] body ", l))
if not on or on[0] > first: print("FAIL: the solo car was measured before physics ran"); sys.exit(1)
speed = dist(alone[0][0], alone[1][0]) / 2.0
print(f"solo: {speed:.3f} m per second of Up")
if speed < 0.05: print("FAIL: the car does not drive on its own"); sys.exit(1)
# Game time on the teacher from the first frame its row of slot 1 showed Up to the first without it.
t_on = t_off = None
for l in lines(sys.argv[2]):
    m = re.match(r"\[frame \d+ t=([\d.]+)\] keys 1 (\d+)$", l)
    if not m: continue
    up = m.group(2)[1] == "1"
    if up and t_on is None: t_on = float(m.group(1))
    if not up and t_on is not None and t_off is None: t_off = float(m.group(1))
if t_on is None or t_off is None: print("FAIL: the pupil's Up never reached the teacher's row"); sys.exit(1)
held = t_off - t_on
if not any(re.search(r"member 1 .* status 3 ", l) for l in lines(sys.argv[2])):
    print("FAIL: the pupil's run never reached the teacher"); sys.exit(1)
teacher, pupil = bodies(sys.argv[2]), bodies(sys.argv[3])
if len(teacher) != 1 or not pupil: print("FAIL: poses missing"); sys.exit(1)
# The solo run starts from the same place as the session's car.
moved = dist(alone[0][0], teacher[0][0])
print(f"session: Up held {held:.2f} s of game time, the car moved {moved:.3f} m (solo pace {speed * held:.3f} m)")
if not 0.7 * speed * held <= moved <= 1.3 * speed * held:
    print("FAIL: the pupil's program did not drive the car as far as the teacher's key does"); sys.exit(1)
gap = min(max(dist(a, b) for a, b in zip(teacher[0], p)) for p in pupil)
print(f"the pupil's bodies stand within {gap:.3f} m of the teacher's")
if any(len(p) != len(teacher[0]) for p in pupil) or gap > 0.05:
    print("FAIL: the pupil's copy does not stand where the teacher's car does"); sys.exit(1)
PY
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; tail -n 25 "$work/teacher.out" "$work/teacher.err"; echo "--- pupil"; tail -n 25 "$work/pupil.out"; }
exit $fail
