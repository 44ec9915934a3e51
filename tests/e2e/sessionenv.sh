# Sourced by the multi-user session checks: a fresh local service on a free port, accounts for the teacher
# and the pupils, the app run headless under one of them, the teacher's session code.
#   session_env BIN_DIR NAME...   work folder $work, free port $port, an account and credential file per NAME
#   session_ev3car                the shipped EV3 car made global content of the service (browse Voiture_EV3)
#   session_service [ARGS...]     starts the service on $port ($spid) and waits for it
#   run_vantor NAME ARGS...       the app headless with NAME's account, in the foreground
#   start_vantor NAME OUT ARGS... the same in the background, its pid in $vpid: its lines stamped into OUT,
#                                 its log into OUT's .err
#   session_code FILE PID         the code the teacher's script printed ("session master 6 code X"), in $code
#   stamped FILE                  stdin's lines to FILE, each after the wall clock time it was read at
#   session_pids+=(PID)           processes ended on exit
#   session_size                  the app's window size (320x200)
. "$(dirname "${BASH_SOURCE[0]}")/../inorder.sh"
session_pids=()
session_size=${session_size:-320x200}
session_cleanup() {
  local p
  for p in "${session_pids[@]}" ${spid:-}; do kill "$p" 2>/dev/null; done
  # SESSION_KEEP=1 keeps the work folder (logs, outputs) to look at.
  [ -n "${work:-}" ] && { [ -n "${SESSION_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"; }
}
trap session_cleanup EXIT

session_env() {
  bin=$1; shift
  work=$(mktemp -d)
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local pw n
  pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
  for n in "$@"; do
    printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "$n" >/dev/null ||
      { echo "FAIL: account $n"; exit 1; }
    (umask 077; printf '%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
  done
  export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=${LP_NUM_THREADS:-2}
}

session_ev3car() {
  local examples
  examples=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../data/examples" && pwd)
  VANTOR_SERVER=http://127.0.0.1:9 "$bin/vantor" --headless --devices "$examples/ev3car.json" \
    --export-device "$work/ev3car.vdev" --device-name "[FR]Voiture EV3[EN]EV3 car" --category Robots \
    >/dev/null 2>"$work/export.err" || { cat "$work/export.err"; echo "FAIL: the EV3 car did not export"; exit 1; }
  "$bin/vantor-server" --data-dir "$work/server" --import-global "$work/ev3car.vdev" >/dev/null ||
    { echo "FAIL: the EV3 car was not imported"; exit 1; }
}

session_service() {
  "$bin/vantor-server" --port "$port" --data-dir "$work/server" "$@" >"$work/server.log" 2>&1 &
  spid=$!
  local i
  for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && return 0; sleep 0.1; done
  echo "FAIL: the service did not start"; cat "$work/server.log"; exit 1
}

run_vantor() {
  local n=$1; shift
  VANTOR_CREDENTIAL_FILE="$work/cred-$n" "$bin/vantor" --headless --size "$session_size" --data-dir "$work/app-$n" --scene main "$@"
}

start_vantor() {
  local n=$1 out=$2; shift 2
  (export VANTOR_CREDENTIAL_FILE="$work/cred-$n"
   exec "$bin/vantor" --headless --size "$session_size" --data-dir "$work/app-$n" --scene main "$@") \
    > >(stamped "$out") 2> >(stamped "${out%.out}.err") &
  vpid=$!
  session_pids+=($vpid)
}

session_code() {
  local i
  code=
  for i in $(seq 900); do
    code=$(sed -n 's/.*session master 6 code \([A-Z]*\) .*/\1/p' "$1" 2>/dev/null | head -1)
    [ -n "$code" ] && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the teacher's session did not open"; tail -n 20 "$1"; exit 1
}

stamped() {
  /usr/bin/python3 -u -c '
import sys, time
with open(sys.argv[1], "w", buffering=1) as out:
    for line in sys.stdin:
        out.write("%.3f %s" % (time.time(), line))' "$1"
}
