#!/usr/bin/env bash
# One pupil of three killed (kill -9) while it holds a key: the other two keep receiving the teacher's frames
# and their keys keep reaching the teacher; the dead pupil's key row is released within 1 s (the relay sends
# the teacher a key frame with every key up when a joined connection ends without leaving); its slot reads
# left and its device gets its initial program back within 10 s (the service's slot idle time, 8 s here, then
# the teacher's next status request); a new pupil then joins into that slot and drives it. Meanwhile a pupil
# cut off while holding a key (stopped: its connection stays open and silent) has its row released when its
# slot reads left, not only when the relay gives up on the connection.
# With "webrtc" the teacher runs without a server and the pupils are WebRTC peers: no close reaches the
# teacher from a killed or stopped pupil (its peer just stops answering), so its row is released once the
# teacher has heard nothing from it for 0.7 s (a pupil holding a key resends it every 0.2 s), the cut off
# pupil's too. In both modes a live pupil's key stays pressed for as long as it holds it.
# usage: session_kill.sh BIN_DIR [webrtc]
set -u
mode=${2:-relay}
here=$(cd "$(dirname "$0")" && pwd)
export LP_NUM_THREADS=1
. "$here/sessionenv.sh"
session_env "$1" teacher p1 p2 p3 p4 p5
session_ev3car
session_service --slot-idle 8
serveranswer=OK joined='wait session 5 max 120'
if [ "$mode" = webrtc ]; then
  export VANTOR_STUN=
  serveranswer='"Fonctionner sans serveur"' joined="$joined
wait peers 9 max 120"
fi

# The teacher's own car sends its poses in every data frame; the pupils' devices are cubes.
cat > "$work/teacher.vsc" <<VSC
wait idle
browse Voiture_EV3
wait idle
place cube -3 0.5 3
place cube 0 0.5 3
place cube 3 0.5 3
place cube 6 0.5 3
select Cube#1
toolbox name 0 Cube (REMOTE:1)
select Cube#2
toolbox name 0 Cube (REMOTE:2)
select Cube#3
toolbox name 0 Cube (REMOTE:3)
select Cube#4
toolbox name 0 Cube (REMOTE:4)
deselect
run
answer $serveranswer
wait session 6 max 60
print session
answer Continuer
realtime 240 watch keys,members
VSC
# Pupils 1 and 3 press their letter a second out of every two, and say what they received each second.
for k in 1 3; do
  letter=$([ $k = 1 ] && echo a || echo c)
  { printf '%s\nprint session\n' "$joined"
    for i in $(seq 120); do printf 'key %s down\nrealtime 1\nprint remote\nkey %s up\nrealtime 1\nprint remote\n' $letter $letter; done
  } > "$work/p$k.vsc"
done
for k in 2 5; do
  letter=$([ $k = 2 ] && echo b || echo e)
  printf '%s\nprint session\nrealtime 1\nkey %s down\nframes 1\nprint keystats\nrealtime 240\n' "$joined" $letter > "$work/p$k.vsc"
done
printf '%s\nprint session\nrealtime 2\nkey d down\nrealtime 2\nkey d up\nrealtime 2\nprint remote\n' "$joined" > "$work/p4.vsc"

start_vantor teacher "$work/teacher.out" --script "$work/teacher.vsc"
tpid=$vpid
session_code "$work/teacher.out" $tpid
declare -A pid
for k in 1 2 3 5; do
  start_vantor p$k "$work/p$k.out" --mode 1 --session-code "$code" --script "$work/p$k.vsc"
  pid[$k]=$vpid
  # One at a time into the slots, so pupil k takes slot k.
  for i in $(seq 600); do grep -q "session client [1-5]" "$work/p$k.out" 2>/dev/null && break; sleep 0.1; done
done
row() {  # the key row with only key index $1 pressed
  /usr/bin/python3 -c "print(''.join('1' if i == $1 else '0' for i in range(41)))"
}
for k in 2 5; do
  want="keys $([ $k = 2 ] && echo "2 $(row 6)" || echo "4 $(row 9)")"
  for i in $(seq 900); do grep -q "$want" "$work/teacher.out" && break; sleep 0.1; done
  grep -q "$want" "$work/teacher.out" || { echo "FAIL: pupil $k's key never reached the teacher"; tail -n 20 "$work/p$k.out" "$work/teacher.out"; exit 1; }
done
for k in 1 3; do grep -q "session client 5 slot $k\$" "$work/p$k.out" || { echo "FAIL: pupil $k not in slot $k"; tail -n 5 "$work/p$k.out"; exit 1; }; done
sleep 2
kill -9 "${pid[2]}"
kill -STOP "${pid[5]}"
killed=$(date +%s.%N)
{ wait "${pid[2]}"; } 2>/dev/null
echo "pupil 2 killed, pupil 5 cut off"
# The slot freed, a new pupil takes it.
for i in $(seq 300); do
  awk -v k="$killed" '$1 > k && / member 2 .* status 0 /' "$work/teacher.out" | grep -q . && break
  sleep 0.1
done
start_vantor p4 "$work/p4.out" --mode 1 --session-code "$code" --script "$work/p4.vsc"
p4=$vpid
wait $p4; rc4=$?
sleep 3
fail=0
[ $rc4 -eq 0 ] || { echo "FAIL: pupil 4 exit $rc4"; tail -n 10 "$work/p4.out" "$work/p4.err"; fail=1; }
for p in $tpid ${pid[1]} ${pid[3]}; do kill -0 $p 2>/dev/null || { echo "FAIL: process $p ended"; fail=1; }; done
for p in $tpid ${pid[1]} ${pid[3]}; do kill $p 2>/dev/null; wait $p 2>/dev/null; done
{ kill -9 "${pid[5]}"; wait "${pid[5]}"; } 2>/dev/null
sleep 0.5
/usr/bin/python3 - "$work" "$killed" <<'PY' || fail=1
import re, sys
work, killed = sys.argv[1], float(sys.argv[2])
def lines(name):
    return open(f"{work}/{name}", encoding="utf-8", errors="replace").read().splitlines()
def stamped(name, pattern):
    out = []
    for l in lines(name):
        m = re.match(r"([\d.]+) (?:\[[^\]]*\] )?" + pattern, l)
        if m: out.append((float(m.group(1)),) + m.groups()[1:])
    return out
def row(i): return ''.join('1' if j == i else '0' for j in range(41))
zero = '0' * 41
bad = False
def fail(text):
    global bad
    print("FAIL: " + text)
    bad = True
keys = {s: stamped("teacher.out", rf"keys {s} (\d+)$") for s in (1, 2, 3, 4)}
def after(s, want, t0):
    return next((t for t, r in keys[s] if t >= t0 and r == want), None)
# The dead pupil's row is released.
t = after(2, zero, killed)
print(f"slot 2's row released {t - killed:.2f} s after the kill" if t else "slot 2's row never released")
if not any(r == row(6) and t0 < killed for t0, r in keys[2]): fail("slot 2 never held b before the kill")
if t is None or t - killed > 1.0: fail("the dead pupil's keys were not released within 1 s")
# Its slot reads left and its device's initial program is put back.
left = stamped("teacher.out", r"member 2 .* status (\d+) ")
gone = next((t for t, s in left if t >= killed and s == "0"), None)
print(f"slot 2 left {gone - killed:.2f} s after the kill" if gone else "slot 2 never left")
if gone is None or gone - killed > 10: fail("the dead pupil's slot did not read left within 10 s")
put = [t for t, in stamped("teacher.err", r"session: slot 2 left$") if t >= killed]
if not put or put[0] - killed > 10: fail("the teacher did not put slot 2's initial program back within 10 s")
# The pupil cut off: its row is released once its slot reads left.
t = after(4, zero, killed)
cut = next((t for t, s in stamped("teacher.out", r"member 4 .* status (\d+) ") if t >= killed and s == "0"), None)
print(f"slot 4 (cut off) left {cut - killed:.2f} s and its row released {t - killed:.2f} s after it stopped" if t and cut
      else "slot 4 not left or its row not released")
if cut is None or cut - killed > 10: fail("the cut off pupil's slot did not read left within 10 s")
if t is None or t - killed > 10: fail("the cut off pupil's keys were not released with its slot")
# The other two kept receiving and driving.
for k, letter in ((1, 5), (3, 7)):
    rec = stamped(f"p{k}.out", r"remote sent \d+ received (\d+) ")
    before = [int(n) for t, n in rec if t < killed]
    late = [int(n) for t, n in rec if t > killed + 8]
    if not before or not late or late[-1] <= before[-1] + 50:
        fail(f"pupil {k} stopped receiving ({before[-1:]} then {late[-1:]})")
    else:
        print(f"pupil {k} received {before[-1]} frames before the kill, {late[-1]} at the end")
    if not [t for t, r in keys[k] if t > killed + 2 and r == row(letter)] or not after(k, zero, killed + 2):
        fail(f"pupil {k}'s key no longer reached the teacher after the kill")
    # A live pupil's keys are never taken for a dead one's (without a relay the teacher says when it does).
    if stamped("teacher.err", rf"webrtc: nothing from the pupil of slot {k} "):
        fail(f"pupil {k}'s keys were released while it was there")
# The new pupil took slot 2 and drives its device.
if not stamped("p4.out", r"session client 5 slot 2$"): fail("the fourth pupil did not get slot 2")
t4 = after(2, row(8), gone or killed)
if t4 is None: fail("the fourth pupil's key did not reach slot 2's row")
if not any(t > (gone or killed) and s == "1" for t, s in left): fail("the teacher does not show the fourth pupil in slot 2")
sys.exit(1 if bad else 0)
PY
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; tail -n 30 "$work/teacher.out"; tail -n 10 "$work/teacher.err"; for k in 1 3 4; do echo "--- pupil $k"; tail -n 5 "$work/p$k.out"; done; }
exit $fail
