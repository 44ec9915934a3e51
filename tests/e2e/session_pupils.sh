#!/usr/bin/env bash
# A full class: the teacher's scene has eight pupils' devices, eight pupil processes join with the code on
# the local service's relay, each gets its own slot, and each one's key (pupil k holds the k-th letter)
# shows in the teacher's row of that slot only; the teacher sees the eight names; a ninth pupil is told the
# session is full.
# usage: session_pupils.sh BIN_DIR
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}" ${spid:-}; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
for n in teacher p1 p2 p3 p4 p5 p6 p7 p8 p9; do
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "$n" >/dev/null ||
    { echo "FAIL: account $n"; exit 1; }
  (umask 077; printf '%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
done
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=1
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
VANTOR_CREDENTIAL_FILE="$work/cred-teacher" "$bin/vantor" --headless --size 320x200 --data-dir "$work/app-t" \
  --scene main --script "$work/teacher.vsc" >"$work/teacher.out" 2>"$work/teacher.err" &
tpid=$!
pids+=($tpid)
code=
for i in $(seq 900); do
  code=$(sed -n 's/.*session master 6 code \([A-Z]*\) .*/\1/p' "$work/teacher.out" | head -1)
  [ -n "$code" ] && break
  kill -0 $tpid 2>/dev/null || break
  sleep 0.1
done
[ -n "$code" ] || { echo "FAIL: the teacher's session did not open"; tail -n 20 "$work/teacher.out" "$work/teacher.err"; exit 1; }
letters=(x a b c d e f g h)
for k in 1 2 3 4 5 6 7 8; do
  printf 'wait session 5 max 90\nprint session\nrealtime 10\nkey %s down\nrealtime 4\nkey %s up\nrealtime 6\n' \
    "${letters[$k]}" "${letters[$k]}" > "$work/pupil$k.vsc"
  VANTOR_CREDENTIAL_FILE="$work/cred-p$k" "$bin/vantor" --headless --size 320x200 --data-dir "$work/app-$k" \
    --scene main --mode 1 --session-code "$code" --script "$work/pupil$k.vsc" >"$work/pupil$k.out" 2>&1 &
  pids+=($!)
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
VANTOR_CREDENTIAL_FILE="$work/cred-p9" "$bin/vantor" --headless --size 320x200 --data-dir "$work/app-9" \
  --scene main --mode 1 --session-code "$code" --script "$work/pupil9.vsc" >"$work/pupil9.out" 2>&1 &
p9=$!
pids+=($p9)
for i in $(seq 300); do grep -q "maximum d'utilisateurs" "$work/pupil9.out" && break; sleep 0.1; done
grep -q "le nombre maximum d'utilisateurs est déjà atteint" "$work/pupil9.out" || { echo "FAIL: the ninth pupil was not told"; tail -n 5 "$work/pupil9.out"; fail=1; }
kill $p9 2>/dev/null
for k in 1 2 3 4 5 6 7 8; do wait "${pids[$k]}" || { echo "FAIL: pupil $k exit"; fail=1; }; done
kill $tpid 2>/dev/null; wait $tpid 2>/dev/null
for k in 1 2 3 4 5 6 7 8; do
  # Row k: only the k-th letter (index 4 + k), never another's key.
  want=$(/usr/bin/python3 -c "print(''.join('1' if i == 4 + $k else '0' for i in range(41)))")
  grep -q "keys $k $want" "$work/teacher.out" || { echo "FAIL: slot $k never got its key"; fail=1; }
  if grep "keys $k " "$work/teacher.out" | grep -v "keys $k $want" | grep -q "keys $k [01]*1"; then
    echo "FAIL: slot $k got another key"; fail=1
  fi
  grep -q "member $k .* status 1 name [^-]" "$work/teacher.out" || { echo "FAIL: no name for slot $k"; fail=1; }
done
[ $fail -eq 0 ] && echo ok || { echo "--- teacher"; grep -v '^\[frame [0-9]* t=[0-9.]*\] keys' "$work/teacher.out" | tail -n 30; }
exit $fail
