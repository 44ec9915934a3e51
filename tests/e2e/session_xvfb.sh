#!/usr/bin/env bash
# A teacher's and a pupil's window side by side on one private X server, against a fresh local service: the
# teacher places the shipped EV3 car as the pupil's device (its block program drives on Up), runs the scene
# and opens a session on the service's relay; the pupil's window joins with the code. Up held in the pupil's
# window (xdotool) reaches the teacher's key row of slot 1, the car drives on the teacher's machine and
# the pupil's copy follows: the car's region changes in both halves of the root screenshots, the teacher's
# printed pose moves and the pupil's follows it.
# usage: session_xvfb.sh BIN_DIR [PNG_OUT_DIR]
set -u
bin=$1
keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../xvfb.sh"
xvfb_need Xvfb xdotool import convert /usr/bin/python3
xvfb_workdir
tpid= ppid_= spid=
cleanup() { for p in $tpid $ppid_ $spid; do kill "$p" 2>/dev/null; done; [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null; }
trap cleanup EXIT
xvfb_start 1920x600x24 || exit 1
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
for n in teacher pupil; do
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "$n" >/dev/null ||
    { echo "FAIL: account $n"; exit 1; }
  (umask 077; printf '%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
done
# The shipped robots, as tools/start.sh imports them into a fresh data folder.
bash "$here/../../tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null ||
  { echo "FAIL: the shipped devices were not imported"; exit 1; }
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
cat > "$work/teacher.vsc" <<VSC
wait idle
browse Voiture_EV3
blockprog ev3#1 $here/session/upab500.ics
select ev3#1
toolbox name 0 ev3 (REMOTE:1)
deselect
run
answer OK
wait session 6 max 60
print session
answer Continuer
print bodies ev3_(REMOTE:1)
realtime 60 watch keys,members
print bodies ev3_(REMOTE:1)
VSC
cat > "$work/pupil.vsc" <<VSC
wait session 5 max 60
print session
realtime 20
print bodies ev3_(REMOTE:1)
realtime 35
print bodies ev3_(REMOTE:1)
VSC
VANTOR_CREDENTIAL_FILE="$work/cred-teacher" "$bin/vantor" --size 940x560 --data-dir "$work/app-t" --scene main \
  --script "$work/teacher.vsc" >"$work/teacher.out" 2>&1 &
tpid=$!
code=
for i in $(seq 900); do
  code=$(sed -n 's/.*session master 6 code \([A-Z]*\) .*/\1/p' "$work/teacher.out" | head -1)
  [ -n "$code" ] && break
  kill -0 $tpid 2>/dev/null || break
  sleep 0.1
done
[ -n "$code" ] || { echo "FAIL: the teacher's session did not open"; tail -n 30 "$work/teacher.out"; exit 1; }
twin=
for i in $(seq 100); do
  twin=$(xdotool search --onlyvisible --name Vantor 2>/dev/null | head -1)
  [ -n "$twin" ] && break
  sleep 0.1
done
[ -n "$twin" ] || { echo "FAIL: no teacher window"; exit 1; }
xdotool windowmove "$twin" 0 0
VANTOR_CREDENTIAL_FILE="$work/cred-pupil" "$bin/vantor" --size 940x560 --data-dir "$work/app-p" --scene main \
  --mode 1 --session-code "$code" --script "$work/pupil.vsc" >"$work/pupil.out" 2>&1 &
ppid_=$!
for i in $(seq 600); do grep -q "session client 5" "$work/pupil.out" && break; sleep 0.1; done
grep -q "session client 5" "$work/pupil.out" || { echo "FAIL: the pupil did not join"; tail -n 30 "$work/pupil.out"; exit 1; }
pwin=
for i in $(seq 100); do
  pwin=$(xdotool search --onlyvisible --name Vantor 2>/dev/null | grep -vx "$twin" | head -1)
  [ -n "$pwin" ] && break
  sleep 0.1
done
[ -n "$pwin" ] || { echo "FAIL: no pupil window"; exit 1; }
xdotool windowmove "$pwin" 970 0
sleep 2
eval "$(xdotool getwindowgeometry --shell "$pwin")"  # X Y WIDTH HEIGHT
import -window root "$work/joined.png" 2>/dev/null
# The pupil runs its program as a player does: Stop, then Run (the player's first two buttons). The teacher
# fetches it and runs it on the pupil's car.
xdotool mousemove $((X + 92)) $((Y + 20)); sleep 0.3; xdotool click 1; sleep 1
xdotool mousemove $((X + 36)) $((Y + 20)); sleep 0.3; xdotool click 1
for i in $(seq 150); do grep -q "member 1 .* status 3" "$work/teacher.out" && break; sleep 0.1; done
sleep 3
import -window root "$work/before.png" 2>/dev/null
# Up held in the pupil's window: the teacher's car drives.
xdotool mousemove 1440 300
xdotool windowfocus --sync "$pwin" 2>/dev/null || xdotool windowfocus "$pwin"
xdotool keydown Up; sleep 5; xdotool keyup Up
sleep 4
import -window root "$work/after.png" 2>/dev/null
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work/joined.png" "$work/before.png" "$work/after.png" "$keep/"
fail=0
grep -q "keys 1 01" "$work/teacher.out" || { echo "FAIL: the pupil's Up never reached the teacher's row"; fail=1; }
/usr/bin/python3 - "$work/before.png" "$work/after.png" <<'PY' || fail=1
import subprocess, sys
def px(path, x0, x1):
    # Greyscale, a quarter of the size: enough to see the car move, small enough to read quickly.
    out = subprocess.run(["convert", path, "-crop", f"{x1-x0}x500+{x0}+30", "+repage", "-resize", "25%", "-colorspace",
                          "Gray", "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
    return out
bad = 0
for name, x0, x1 in (("teacher", 0, 940), ("pupil", 970, 1910)):
    a, b = px(sys.argv[1], x0, x1), px(sys.argv[2], x0, x1)
    changed = sum(1 for u, v in zip(a, b) if abs(u - v) > 24)
    print(f"{name}: {changed} of {len(a)} pixels changed")
    if changed < 40:
        print(f"FAIL: the car did not move in the {name}'s window"); bad = 1
sys.exit(bad)
PY
wait $tpid; trc=$?; tpid=
wait $ppid_; prc=$?; ppid_=
[ $trc -eq 0 ] || { echo "FAIL: teacher exit $trc"; tail -n 20 "$work/teacher.out"; fail=1; }
[ $prc -eq 0 ] || { echo "FAIL: pupil exit $prc"; tail -n 20 "$work/pupil.out"; fail=1; }
# At rest after the drive the pupil's car stands where the teacher's does.
/usr/bin/python3 - "$work/teacher.out" "$work/pupil.out" <<'PY' || fail=1
import re, sys
def poses(path):
    # The mean of the car's bodies at each print.
    groups = {}
    for m in re.finditer(r"\[frame (\d+)[^\]]*\] body .* ([-\d.]+) ([-\d.]+) ([-\d.]+)$",
                         open(path, encoding="utf-8", errors="replace").read(), re.M):
        groups.setdefault(int(m.group(1)), []).append(tuple(map(float, m.groups()[1:])))
    return [tuple(sum(c) / len(v) for c in zip(*v)) for _, v in sorted(groups.items())]
t, p = poses(sys.argv[1]), poses(sys.argv[2])
print("teacher", t, "pupil", p)
if len(t) < 2 or len(p) < 2:
    print("FAIL: poses missing"); sys.exit(1)
moved = max(abs(a - b) for a, b in zip(t[0], t[-1]))
gap = max(abs(a - b) for a, b in zip(t[-1], p[-1]))
if moved < 0.3: print(f"FAIL: the teacher's car moved {moved:.3f}"); sys.exit(1)
if gap > 0.05: print(f"FAIL: the pupil's car is {gap:.3f} from the teacher's"); sys.exit(1)
PY
[ -n "$keep" ] && cp "$work/teacher.out" "$work/pupil.out" "$keep/"
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; tail -n 25 "$work/teacher.out"; echo "--- pupil"; tail -n 25 "$work/pupil.out"; }
exit $fail
