#!/usr/bin/env bash
# A teacher's and a pupil's window side by side on one private X server (1920x600), against a fresh local
# service, every step of the pupil a user's event: the teacher places the shipped EV3 car as the pupil's
# device (its block program drives on Up), runs the scene and opens a session on the service's relay; the
# pupil types the code and a name in the start menu and presses Play. Then Up held in the pupil's window
# (xdotool) drives the car on the teacher's machine and the pupil's copy follows. Root screenshots before
# and after Up: the car's region changed in both halves, the teacher's window shows its session icon and
# the pupil's name box by the car, and at rest the pupil's car stands where the teacher's does.
# usage: session_xvfb.sh BIN_DIR [PNG_OUT_DIR]
set -u
bin=$1
keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../xvfb.sh"
xvfb_need Xvfb xdotool import convert /usr/bin/python3
xvfb_workdir
tpid= ppid_=
cleanup() { for p in $tpid $ppid_; do kill "$p" 2>/dev/null; done; xvfb_cleanup; }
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
wait session 6 max 200
print session
answer Continuer
realtime 400 watch lesson,keys,members,sessionui
VSC
echo "realtime 400 watch lesson,session,members,sessionui" > "$work/pupil.vsc"
tlog=$work/teacher.out plog=$work/pupil.out
# The lines an app printed last: from its last "scene" line on, without the frame prefix.
cur() { tac "$1" | sed '/\] scene /q' | tac | sed 's/^\[frame [0-9]* t=[0-9.]*\] //'; }
now() { cur "$1" | grep -a "^$2" | tail -1; }
waitnow() {  # waitnow LOG REGEX [SECONDS]
  local i
  for i in $(seq $((${3:-20} * 10))); do cur "$1" | grep -aEq "^($2)" && return 0; sleep 0.1; done
  return 1
}
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }  # X Y WIDTH HEIGHT
clickat() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.3; }
click() {  # click LOG WHAT: on the place the app printed for WHAT, once shown
  waitnow "$1" "$2 " 20 || { echo "FAIL: no $2 on the screen"; return 1; }
  clickat $(now "$1" "$2 " | awk '{print $(NF-1), $NF}')
}
shot() { import -window root "$work/$1.png" 2>/dev/null; [ -n "$keep" ] && mkdir -p "$keep" && cp "$work/$1.png" "$keep/session-$1.png"; }
VANTOR_CREDENTIAL_FILE="$work/cred-teacher" "$bin/vantor" --size 940x560 --data-dir "$work/app-t" --scene main \
  --script "$work/teacher.vsc" >"$tlog" 2>&1 &
tpid=$!
code=
# On a loaded machine the run's hold-back of physics takes long in wall time: the session opens later.
for i in $(seq 2400); do
  code=$(sed -n 's/.*session master 6 code \([A-Z]*\) .*/\1/p' "$tlog" | head -1)
  [ -n "$code" ] && break
  kill -0 $tpid 2>/dev/null || break
  sleep 0.1
done
[ -n "$code" ] || { echo "FAIL: the teacher's session did not open"; tail -n 30 "$tlog"; exit 1; }
twin=$(xvfb_window '^Vantor$' 30) || { echo "FAIL: no teacher window"; exit 1; }
xdotool windowmove "$twin" 0 0
VANTOR_CREDENTIAL_FILE="$work/cred-pupil" "$bin/vantor" --size 940x560 --data-dir "$work/app-p" --scene menu \
  --script "$work/pupil.vsc" >"$plog" 2>&1 &
ppid_=$!
pwin=
for i in $(seq 300); do
  pwin=$(xdotool search --name '^Vantor$' 2>/dev/null | grep -vx "$twin" | head -1)
  [ -n "$pwin" ] && break
  sleep 0.1
done
[ -n "$pwin" ] || { echo "FAIL: no pupil window"; exit 1; }
xdotool windowmove "$pwin" 970 0
sleep 1
geometry "$pwin"
# The pupil's start menu: the code and a name typed, then Play.
waitnow "$plog" "scene menu" 30 || { echo "FAIL: the pupil's menu did not open"; tail -n 20 "$plog"; exit 1; }
click "$plog" "ui playpanel/muif" || exit 1
xdotool type --delay 30 "$code"
click "$plog" "ui playpanel/mualiasif" || exit 1
xdotool type --delay 30 "Zoe"
click "$plog" "ui playpanel/play" || exit 1
waitnow "$plog" "session client 5" 180 || { echo "FAIL: the pupil did not join"; tail -n 30 "$plog"; exit 1; }
waitnow "$tlog" "member 1 .* status 1 name Zoe" 30 || { echo "FAIL: the teacher never saw Zoe"; tail -n 30 "$tlog"; exit 1; }
sleep 3
shot before
tpose0=$(now "$tlog" "device ev3")
# Up held in the pupil's window: the teacher's car drives.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool windowfocus --sync "$pwin" 2>/dev/null || xdotool windowfocus "$pwin"
xdotool keydown Up; sleep 5; xdotool keyup Up
sleep 4
shot after
tpose1=$(now "$tlog" "device ev3") ppose1=$(now "$plog" "device ev3")
twhere=$(now "$tlog" "where ev3")
ticon=$(now "$tlog" "ui webicon")
fail=0
grep -aq "keys 1 01" "$tlog" || { echo "FAIL: the pupil's Up never reached the teacher's row"; fail=1; }
echo "teacher car: $tpose0 -> $tpose1; pupil car: $ppose1; teacher box at: $twhere; icon at: $ticon"
/usr/bin/python3 - "$work/before.png" "$work/after.png" "$tpose0" "$tpose1" "$ppose1" "$twhere" "$ticon" <<'PY' || fail=1
import subprocess, sys
before, after, t0, t1, p1, where, icon = sys.argv[1:8]
def rgb(path, x, y, w, h, scale=100):
    out = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-resize", f"{scale}%", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out) - 2, 3)]
bad = 0
# Both halves below the toolbar, a quarter of the size: the car moved in each.
for name, x0 in (("teacher", 0), ("pupil", 970)):
    a, b = rgb(before, x0, 60, 940, 480, 25), rgb(after, x0, 60, 940, 480, 25)
    changed = sum(1 for u, v in zip(a, b) if max(abs(i - j) for i, j in zip(u, v)) > 24)
    print(f"{name}: {changed} of {len(a)} pixels changed")
    if changed < 40:
        print(f"FAIL: the car did not move in the {name}'s window"); bad = 1
def pose(line):  # "device NAME X Y Z heading H" (the name may hold blanks)
    f = line.split()
    return tuple(map(float, f[-5:-2])) if len(f) >= 7 and f[-2] == "heading" else None
def point(line):  # "... X Y"
    f = line.split()
    return (int(float(f[-2])), int(float(f[-1]))) if len(f) >= 4 else None
a, b, c = pose(t0), pose(t1), pose(p1)
if not (a and b and c):
    print("FAIL: poses missing"); sys.exit(1)
moved = max(abs(u - v) for u, v in zip(a, b))
gap = max(abs(u - v) for u, v in zip(b, c))
print(f"teacher's car moved {moved:.3f}, the pupil's stands {gap:.3f} from it")
if moved < 0.3: print("FAIL: the teacher's car barely moved"); bad = 1
if gap > 0.05: print("FAIL: the pupil's car is not where the teacher's is"); bad = 1
# The pupil's name box (teal) at the car on the teacher's screen, where the overlay draws it.
if point(where):
    x, y = point(where)
    px = rgb(after, max(0, x + 5), max(0, y + 3), 90, 24)
    teal = sum(1 for r, g, b in px if g > r + 25 and b > r + 25 and abs(g - b) < 40)
    print(f"name box: {teal} of {len(px)} pixels teal")
    if teal < len(px) // 3: print("FAIL: no name box at the teacher's car"); bad = 1
else:
    print("FAIL: the teacher's car is off its screen"); bad = 1
# The session icon: its panel's top strip, teal, at its printed place.
if point(icon):
    x, y = point(icon)
    px = rgb(after, x - 60, y - 20, 120, 2)
    teal = sum(1 for r, g, b in px if g > r + 40 and b > r + 40)
    print(f"session icon: {teal} of {len(px)} pixels teal")
    if teal < len(px) * 2 // 3: print("FAIL: no session icon on the teacher's window"); bad = 1
else:
    print("FAIL: the teacher's session icon is not shown"); bad = 1
sys.exit(bad)
PY
if [ -n "$keep" ]; then cp "$tlog" "$keep/session-teacher.out"; cp "$plog" "$keep/session-pupil.out"; fi
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; grep -av "device\|where\|ui \|handle\|toolbox\|foreign\|lang\|blocks" "$tlog" | tail -n 25; echo "--- pupil"; grep -av "device\|where\|ui \|handle\|toolbox\|foreign\|lang\|blocks" "$plog" | tail -n 25; }
exit $fail
