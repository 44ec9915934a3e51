#!/usr/bin/env bash
# The main scene as a user runs it, against a fresh local service (free port, empty data folder, one
# account): every script of scripts/ runs headless and must exit 0; basic.vsc's lines come in order.
# usage: mainscene_e2e.sh BIN_DIR SCRIPT_DIR
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
scripts=$2
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account tester >/dev/null || { echo "FAIL: account"; exit 1; }
(umask 077; printf 'tester\n%s\n' "$pw" > "$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
fail=0
for s in "$scripts"/*.vsc; do
  name=$(basename "$s" .vsc)
  "$bin/vantor" --headless --data-dir "$work/app-$name" --scene main --script "$s" >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL: $name exited $rc"; cat "$work/$name.out" "$work/$name.err"; fail=1
  fi
done
# A device file added at start: its device is named, picked with the pointer and its I/O panel opened.
"$bin/vantor" --headless --data-dir "$work/app-arm" --scene main --devices "$scripts/../../components/scenes/arm.json" \
  --script "$scripts/devicefile/arm.vsc" >"$work/arm.out" 2>"$work/arm.err" ||
  { echo "FAIL: devicefile/arm exited $?"; cat "$work/arm.out" "$work/arm.err"; fail=1; }
grep -q "name Mon Robot n°2#1" "$work/arm.out" || { echo "FAIL: devicefile/arm: the device is not named"; fail=1; }
# The basic flow's lines, in this order.
order=("banner 4 Chargement de la liste des systèmes" "banner 0" "placed \[FR\]Cube\[EN\]Cube#1"
       "physics on" "device Cube#1" "file dialog save" "banner 1" "file dialog load" "scene loaded"
       "colour Cube#1 255 0 0 255" "text 3D text#1 Bonjour")
in_order basic "$work/basic.out" "${order[@]}" || fail=1
# The server device: placed from the library, then from the browser, and both downloaded again on load.
in_order customdevice "$work/customdevice.out" "published Rover" "banner 4 Chargement du système" \
  "device Rover#1" "placed Rover#2" "banner 1" "scene loaded" "device Rover#1" "device Rover#2" || fail=1
# The program saved, changed, then loaded back over the change.
in_order -F programs "$work/programs.out" 'banner 4 Chargement de la liste des programmes' 'banner 1' \
  'program Rover#1 print("two")' 'file dialog load' 'banner 0' 'program Rover#1 print("one")' || fail=1
# The block program set from a file runs, is saved, emptied and loaded back.
in_order -F blockprograms "$work/blockprograms.out" 'blocks Rover#1 12' 'blocks Rover#1 12 running' 'banner 1' \
  'blocks Rover#1 0' 'file dialog load' 'blocks Rover#1 12' || fail=1
# A file that is no block program is refused with its reason; the script stops there with 1.
printf 'wait idle\npublish Rover\nplace Rover\nwait idle\nblockprog Rover#1 %s\n' "$scripts/basic.vsc" >"$work/badblocks.vsc"
"$bin/vantor" --headless --data-dir "$work/app-badblocks" --scene main --script "$work/badblocks.vsc" >"$work/badblocks.out" 2>&1
rc=$?
if [ $rc -ne 1 ] || ! grep -q "expect failed at line 5: not a block program" "$work/badblocks.out"; then
  echo "FAIL: a bad block program file gave $rc"; cat "$work/badblocks.out"; fail=1
fi
# Physics came on only after the 10 s hold-back.
t=$(grep -m1 "physics on" "$work/basic.out" | sed 's/.*t=\([0-9.]*\)\].*/\1/')
/usr/bin/python3 -c "import sys; sys.exit(0 if float('$t') >= 10.0 else 1)" || { echo "FAIL: physics on at $t"; fail=1; }
[ $fail -eq 0 ] && echo "main scene scripts passed"
[ $fail -eq 0 ] || cat "$work/basic.out"
exit $fail
