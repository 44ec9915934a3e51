#!/usr/bin/env bash
# The device editor's scripts against a fresh local service (free port, empty data folder, an account
# each): save, list, load and delete devices; the stored device is read back from the service's database
# by an independent reader (oracle.py). With NAME, only scripts/NAME.vsc.
# usage: storage_e2e.sh BIN_DIR SCRIPT_DIR [NAME]
set -u
bin=$(cd "$1" && pwd)
scripts=$(cd "$2" && pwd)
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; [ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
names=()
for s in "$scripts"/*.vsc; do names+=("$(basename "$s" .vsc)"); done
if [ -n "$only" ]; then
  printf '%s\n' "${names[@]}" | grep -qx -- "$only" || { echo "FAIL: no script $only"; exit 2; }
  names=("$only")
fi
for n in "${names[@]}"; do
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "t-$n" >/dev/null ||
    { echo "FAIL: account t-$n"; exit 1; }
  (umask 077; printf 't-%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
done
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=${LP_NUM_THREADS:-2}
fail=0
python3 "$here/oracle.py" png "$work/icon.png"
for n in "${names[@]}"; do
  (cd "$work" && VANTOR_CREDENTIAL_FILE="$work/cred-$n" "$bin/vantor" --headless --size 640x400 --data-dir "$work/app-$n" \
    --scene deviceeditor --script "$scripts/$n.vsc" >"$work/$n.out" 2>"$work/$n.err")
  rc=$?
  if [ $rc != 0 ]; then echo "FAIL: $n exited $rc"; grep -v "^\[.*\] control " "$work/$n.out"; tail -20 "$work/$n.err"; fail=1; continue; fi
  # NAME.main: the main scene's script, run next with the same account (what the editor saved is offered there).
  if [ -f "$scripts/$n.main" ]; then
    (cd "$work" && VANTOR_CREDENTIAL_FILE="$work/cred-$n" "$bin/vantor" --headless --size 640x400 --data-dir "$work/app-$n" \
      --scene main --script "$scripts/$n.main" >>"$work/$n.out" 2>>"$work/$n.err")
    rc=$?
    if [ $rc != 0 ]; then echo "FAIL: $n (main scene) exited $rc"; grep -v "^\[.*\] control " "$work/$n.out" | tail -20; tail -20 "$work/$n.err"; fail=1; continue; fi
  fi
  # Lines each script must print, in order (scripts/NAME.lines), then the database oracle (NAME.oracle).
  if [ -f "$scripts/$n.lines" ]; then
    python3 - "$work/$n.out" "$scripts/$n.lines" <<'PY' || { echo "FAIL: $n lines"; grep -v "^\[.*\] control " "$work/$n.out"; fail=1; }
import re, sys
out = [re.sub(r"^\[frame \d+ t=[0-9.]+\] ", "", l.rstrip("\n")) for l in open(sys.argv[1])]
at = 0
for want in (l.rstrip("\n") for l in open(sys.argv[2])):
    if not want or want.startswith("#"):
        continue
    while at < len(out) and out[at] != want:
        at += 1
    if at == len(out):
        print("missing (in order): " + want)
        sys.exit(1)
    at += 1
PY
  fi
  if [ -f "$scripts/$n.oracle" ]; then
    # NAME.oracle: NAME CATEGORY ICON PART... (CATEGORY "-" for none)
    read -r dname dcat dicon dparts <"$scripts/$n.oracle"
    [ "$dcat" = - ] && dcat=
    python3 "$here/oracle.py" check "$work/server/vantor.db" "t-$n" "$dname" "$dcat" "$dicon" $dparts ||
      { echo "FAIL: $n oracle"; fail=1; }
  fi
done
[ $fail -eq 0 ] && echo "device editor storage scripts passed"
exit $fail
