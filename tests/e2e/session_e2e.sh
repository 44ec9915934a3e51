#!/usr/bin/env bash
# A teacher and a pupil on one machine against a fresh local service: the teacher's Run opens a session
# on the service's relay and shows its code, the pupil starts with that code, joins slot 1, and its Up key
# shows in the teacher's key row of slot 1 only, then is released; the teacher sees the pupil's name, and
# the slot as left once the pupil's program has ended. With "webrtc" the teacher chooses to run without a
# server: the two processes meet as WebRTC peers signalled through the service (host candidates only).
# usage: session_e2e.sh BIN_DIR [webrtc]
set -u
mode=${2:-relay}
here=$(cd "$(dirname "$0")" && pwd)
session_size=640x400
. "$here/sessionenv.sh"
session_env "$1" teacher pupil
teacher=$here/session/teacher.vsc pupil=$here/session/pupil.vsc debuglog=
if [ "$mode" = webrtc ]; then
  export VANTOR_STUN=
  sed -e 's/^answer OK$/answer "Fonctionner sans serveur"/' -e 's/^print remote$/&\nprint mylog/' -e 's/^realtime 12 watch keys$/wait peers 9 max 90 slot 1\n&/' \
    "$teacher" > "$work/teacher.vsc"
  sed -e 's/^wait session 5 max 60$/&\nwait peers 9 max 60\nprint peers/' -e 's/^realtime 6$/realtime 12/' "$pupil" > "$work/pupil.vsc"
  teacher=$work/teacher.vsc pupil=$work/pupil.vsc debuglog=--debug-log
fi
session_service
start_vantor teacher "$work/teacher.out" $debuglog --script "$teacher"
tpid=$vpid
session_code "$work/teacher.out" $tpid
echo "session code $code"
start_vantor pupil "$work/pupil.out" --mode 1 --session-code "$code" --script "$pupil"
ppid_=$vpid
wait $ppid_; prc=$?
wait $tpid; trc=$?
sleep 0.5
fail=0
[ $prc -eq 0 ] || { echo "FAIL: pupil exit $prc"; tail -n 20 "$work/pupil.out" "$work/pupil.err"; fail=1; }
[ $trc -eq 0 ] || { echo "FAIL: teacher exit $trc"; tail -n 20 "$work/teacher.out" "$work/teacher.err"; fail=1; }
up=01000000000000000000000000000000000000000
zero=00000000000000000000000000000000000000000
in_order pupil "$work/pupil.out" "session client 5 slot 1" || fail=1
if [ "$mode" = webrtc ]; then
  in_order pupil "$work/pupil.out" "peer 1 phase 9 step -1 open 1" || fail=1
  # The teacher's debug log panel: its first line, then the peers' phase writes.
  in_order teacher "$work/teacher.out" "mylog mydebug started" "mylog 8\*[0-9]*\*1\*1" "mylog 8\*[0-9]*\*1\*9" || fail=1
fi
# Slot 1's row goes up and back down; slot 2's never moves.
in_order teacher "$work/teacher.out" "session master 6 code $code slots 2 relay" "keys 1 $up" "keys 1 $zero" \
  "member 1 .* status 1 name [^-]" "member 1 .* status 0 " || fail=1
if grep -q "keys 2 [01]*1" "$work/teacher.out"; then echo "FAIL: slot 2 got keys"; fail=1; fi
grep -h "member\|remote sent" "$work/teacher.out" "$work/pupil.out"
[ $fail -eq 0 ] && echo ok || { echo "--- pupil"; cat "$work/pupil.out" "$work/pupil.err" | tail -n 30; echo "--- teacher log"; tail -n 15 "$work/teacher.err"; }
exit $fail
