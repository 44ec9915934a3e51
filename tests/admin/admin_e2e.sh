#!/usr/bin/env bash
# The pupils screen as a teacher uses it, headless, against a fresh local service: the script's lines come
# in order, the exports hold what the table showed, and no pupil's password reaches the output.
# usage: admin_e2e.sh BIN_DIR SCRIPT_DIR
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
scripts=$2
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account t1 >/dev/null || { echo "FAIL: account"; exit 1; }
(umask 077; printf 't1\n%s\n' "$pw" > "$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
cp "$scripts/pupils.csv" "$scripts/pupils-dup.csv" "$work/"
sed "s|@OUT@|$work|g" "$scripts/pupils.vsc" > "$work/pupils.vsc"
VANTOR_CREDENTIAL_FILE="$work/cred" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app" --scene pupils \
  --script "$work/pupils.vsc" >"$work/out" 2>"$work/err"
rc=$?
fail=0
[ $rc = 0 ] || { echo "FAIL: the script exited $rc"; fail=1; }
codes=$(grep -Eo "code [A-Z2-9]{12}$" "$work/out" | awk '{print $2}')
[ "$(printf '%s\n' $codes | sort -u | wc -l)" = 2 ] || { echo "FAIL: the class code shown, then a new one: $codes"; fail=1; }
in_order -F pupils "$work/out" \
  "line 0 pupil g:zoe|pw(4)|-|-|-|- val=0 del=1" \
  "box Ce nom existe déjà | OK" \
  "box Ces caractères ne sont pas permis : * | OK" \
  "line 0 pupil g:zoe|pw(7)" \
  "line 0 empty" \
  "box Echec : Ce nom existe déjà | OK" \
  "import Léa" \
  "line 0 pupil Lea|pw(8)" \
  "line 2 pupil g:ann|pw(3)" \
  "import a1" \
  "import g:zoe" \
  "box Echec : Ce nom existe déjà | OK" \
  "line 2 pupil a1|pw(2)" \
  "box Effacer définitivement l'utilisateur Lea ? | Oui | Non" \
  "box Tout effacer? | Annuler | Oui" || fail=1
# After deleting all: one empty line and the new one.
grep "^\[frame [0-9]* t=[0-9.]*\] line " "$work/out" | tail -2 | grep -q "line 0 empty" || { echo "FAIL: the table is not empty after deleting all"; fail=1; }
# The exports: one line per pupil, and the results file's header (no results yet).
[ "$(wc -l < "$work/list.txt")" = 5 ] || { echo "FAIL: list export"; cat "$work/list.txt"; fail=1; }
grep -qx "g:zoe;newpass" "$work/list.txt" || { echo "FAIL: list export lacks g:zoe"; fail=1; }
grep -q "^b1;" "$work/list.txt" && { echo "FAIL: the import went on after its refusal"; fail=1; }
grep -qx "Lea;[0-9]\{8\}" "$work/list.txt" || { echo "FAIL: imported name not cleaned or no random password"; fail=1; }
head -1 "$work/results.csv" | grep -q "^DEFI;UTILISATEUR" || { echo "FAIL: results export"; fail=1; }
# Pupils' passwords never in the output or the logs.
for secret in café newpass pw1 x1 z1; do
  if grep -q -- "$secret" "$work/out" "$work/err" "$work/server.log"; then echo "FAIL: a password ($secret) leaked"; fail=1; fi
done
[ $fail = 0 ] || { echo "--- output"; cat "$work/out" "$work/err"; }
exit $fail
