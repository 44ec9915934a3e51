#!/usr/bin/env bash
# A pupil's program stored and opened, headless, against a fresh local service: in player mode the pupil
# picks the car, stops the run, types a new program and presses Play; the service holds the solution and
# the teacher opening the pupil's work from the results line finds the car holding that program.
# usage: admin_pupilplay_e2e.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
here=$src/tests/admin
. "$src/tests/inorder.sh"
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$here/adminservice.sh"
admin_account t1 "$work/cred"
bash "$src/tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null || { echo "FAIL: the shipped devices"; exit 1; }
admin_serve
export VANTOR_SERVER=$url SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
admin_pupilclass
fail=0
(umask 077; sed "s|@PW@|$zpw|" "$here/scripts/pupilplay.vsc" > "$work/pupilplay.vsc")
VANTOR_CREDENTIAL_FILE="$work/cred" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app-p" --scene main \
  --script "$work/pupilplay.vsc" >"$work/pupil.out" 2>&1 || { echo "FAIL: the pupil's run"; cat "$work/pupil.out"; fail=1; }
rm -f "$work/pupilplay.vsc"
in_order -F pupil "$work/pupil.out" \
  "pupil signed in" \
  "scene loaded" \
  "player started" \
  "clicked ev3#1" \
  "editor pass" \
  'editor print("zoe")' || fail=1
admin_client 'J*@ID@' > "$work/back"
grep -q '\^maze1\^' "$work/back" || { echo "FAIL: no result of maze1 for g:zoe"; cat "$work/back"; fail=1; }
VANTOR_CREDENTIAL_FILE="$work/cred" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app-t" --scene pupils \
  --script "$here/scripts/results.vsc" >"$work/results.out" 2>&1 || { echo "FAIL: the teacher's results"; fail=1; }
in_order -F results "$work/results.out" \
  "line 1 result -|-|maze1|" \
  "open maze1 of g:zoe" \
  "pupil solution installed" \
  'program ev3#1 print("zoe")' || fail=1
for f in "$work/pupil.out" "$work/results.out" "$work/server.log"; do
  grep -q -- "$zpw" "$f" && { echo "FAIL: the pupil's password in $(basename "$f")"; fail=1; }
done
exit $fail
