#!/usr/bin/env bash
# A full class: the teacher's scene has eight pupils' devices, eight pupil processes join with the code on
# the local service's relay, each gets its own slot, and each one's key (pupil k holds the k-th letter)
# shows in the teacher's row of that slot only; the teacher sees the eight names; a ninth pupil is told the
# session is full.
# usage: session_pupils.sh BIN_DIR
set -u
export LP_NUM_THREADS=1
. "$(dirname "$0")/sessionenv.sh"
session_env "$1" teacher p1 p2 p3 p4 p5 p6 p7 p8 p9
session_service
{
  echo "wait idle"
  for k in 1 2 3 4 5 6 7 8; do echo "place cube $((k * 2 - 9)) 0.5 0"; done
  for k in 1 2 3 4 5 6 7 8; do echo "select Cube#$k"; echo "toolbox name 0 Cube (REMOTE:$k)"; done
  echo "deselect"
  echo "run"
  echo "answer OK"
  echo "wait session 6 max 60"
  echo "print session"
  echo "realtime 60 watch keys,members"
} > "$work/teacher.vsc"
start_vantor teacher "$work/teacher.out" --script "$work/teacher.vsc"
tpid=$vpid
pids=($tpid)
session_code "$work/teacher.out" $tpid
letters=(x a b c d e f g h)
for k in 1 2 3 4 5 6 7 8; do
  printf 'wait session 5 max 90\nprint session\nrealtime 10\nkey %s down\nrealtime 4\nkey %s up\nrealtime 6\n' \
    "${letters[$k]}" "${letters[$k]}" > "$work/pupil$k.vsc"
  start_vantor p$k "$work/pupil$k.out" --mode 1 --session-code "$code" --script "$work/pupil$k.vsc"
  pids+=($vpid)
  # One at a time into the slots, so pupil k takes slot k.
  for i in $(seq 300); do grep -q "session client [1-5]" "$work/pupil$k.out" 2>/dev/null && break; sleep 0.1; done
done
fail=0
for k in 1 2 3 4 5 6 7 8; do
  for i in $(seq 900); do grep -q "session client 5 slot" "$work/pupil$k.out" && break; sleep 0.1; done
  grep -q "session client 5 slot $k\$" "$work/pupil$k.out" || { echo "FAIL: pupil $k not in slot $k"; tail -n 5 "$work/pupil$k.out"; fail=1; }
done
# A ninth is refused: the session is full.
printf 'realtime 20\n' > "$work/pupil9.vsc"
start_vantor p9 "$work/pupil9.out" --mode 1 --session-code "$code" --script "$work/pupil9.vsc"
p9=$vpid
for i in $(seq 300); do grep -q "maximum d'utilisateurs" "$work/pupil9.out" && break; sleep 0.1; done
grep -q "le nombre maximum d'utilisateurs est déjà atteint" "$work/pupil9.out" || { echo "FAIL: the ninth pupil was not told"; tail -n 5 "$work/pupil9.out"; fail=1; }
kill $p9 2>/dev/null
for k in 1 2 3 4 5 6 7 8; do wait "${pids[$k]}" || { echo "FAIL: pupil $k exit"; fail=1; }; done
kill $tpid 2>/dev/null; wait $tpid 2>/dev/null
sleep 0.5
for k in 1 2 3 4 5 6 7 8; do
  # Row k: only the k-th letter (index 4 + k), never another's key.
  want=$(/usr/bin/python3 -c "print(''.join('1' if i == 4 + $k else '0' for i in range(41)))")
  grep -q "keys $k $want" "$work/teacher.out" || { echo "FAIL: slot $k never got its key"; fail=1; }
  if grep "keys $k " "$work/teacher.out" | grep -v "keys $k $want" | grep -q "keys $k [01]*1"; then
    echo "FAIL: slot $k got another key"; fail=1
  fi
  grep -q "member $k .* status 1 name [^-]" "$work/teacher.out" || { echo "FAIL: no name for slot $k"; fail=1; }
done
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; grep -v '\] keys ' "$work/teacher.out" | tail -n 30; }
exit $fail
