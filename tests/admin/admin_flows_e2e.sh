#!/usr/bin/env bash
# The groups, sharing, publishing and results flows as teachers use them, headless, against a fresh local
# service; an independent client (vclient.py) reads the service back and plays the pupil.
# usage: admin_flows_e2e.sh BIN_DIR SCRIPT_DIR
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
scripts=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
for t in t1 t2; do
  pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account $t >/dev/null || { echo "FAIL: account"; exit 1; }
  (umask 077; printf '%s\n%s\n' $t "$pw" > "$work/cred-$t")
done
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port"
export VANTOR_SERVER=$url SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
# The mail links land in a file instead of a mail program (percent-encoded, as a mail program gets them).
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/mail"\n' "$work" > "$work/opener"
chmod +x "$work/opener"
export VANTOR_URL_OPENER="$work/opener"
cp "$scripts/groups.csv" "$work/"
fail=0
# run TEACHER SCENE SCRIPT [ARGS]: the app headless; output in SCRIPT.out.
run() {
  local t=$1 scene=$2 s=$3
  shift 3
  sed "s|@OUT@|$work|g; s|@TOKEN@|${token:-}|g" "$scripts/$s.vsc" > "$work/$s.vsc"
  VANTOR_CREDENTIAL_FILE="$work/cred-$t" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app-$t" \
    --scene "$scene" --script "$work/$s.vsc" "$@" >"$work/$s.out" 2>"$work/$s.err"
  local rc=$?
  [ $rc = 0 ] || { echo "FAIL: $s exited $rc"; cat "$work/$s.out" "$work/$s.err"; fail=1; }
}
client() { /usr/bin/python3 "$here/vclient.py" teacher "$url" "$work/cred-$1" "${@:2}"; }

run t1 main main
client t1 'R*@ID@' > "$work/scenes"
maze=$(grep -o 'maze1%[^;]*' "$work/scenes" | awk -F% '{print $4}')
race=$(grep -o 'race%[^;]*' "$work/scenes" | awk -F% '{print $4}')
[ -n "$maze" ] && [ -n "$race" ] || { echo "FAIL: the teacher's scenes were not saved"; cat "$work/scenes"; exit 1; }
rover=$(client t1 'B*@ID@' | grep -o 'Rover%[^;]*' | awk -F% '{print $4}')
[ -n "$rover" ] || { echo "FAIL: the teacher's device was not published"; exit 1; }

# Groups.
run t1 groups groups
in_order -F groups "$work/groups.out" \
  "line 1 new ||off|off" \
  "box Opération réalisée avec succès | OK" \
  "line 0 group g|maze|on|off val=0 del=1" \
  "box Ce nom existe déjà | OK" \
  "box Ces caractères ne sont pas permis : ^ | OK" \
  "line 0 group g|maze;race|on|on" \
  "import Élève" \
  "line 0 group Eleve|maze|off|off" \
  "line 1 group cm1||off|off" \
  "box Effacer définitivement le groupe cm1 ? | Oui | Non" || fail=1
client t1 '6*@ID@' > "$work/groups"
grep -q '\^g\^maze;race\^1\^1' "$work/groups" && grep -q '\^Eleve\^maze\^0\^0' "$work/groups" && ! grep -q cm1 "$work/groups" ||
  { echo "FAIL: the service holds other groups"; cat "$work/groups"; fail=1; }

# Sharing between two teachers.
run t1 setup share
token=$(grep -o 'box Code de partage : [A-Z2-9]*' "$work/share.out" | awk '{print $NF}')
[ ${#token} = 20 ] || { echo "FAIL: no sharing token"; cat "$work/share.out"; fail=1; }
grep -qx "mailto:?subject=vantor%20sharing%20code%20(maze1)&body=$token" "$work/mail" || { echo "FAIL: mail link"; cat "$work/mail"; fail=1; }
run t2 setup sharein
in_order -F sharein "$work/sharein.out" \
  "box Le code est erronné | OK" \
  "box Scène importée | OK" \
  "box Le code est erronné | OK" || fail=1
client t2 'R*@ID@' | grep -q 'maze1%' || { echo "FAIL: the shared scene is not the second teacher's"; fail=1; }

# Publishing.
run t1 shop shop
in_order -F shop "$work/shop.out" "shop de\$$rover;se\$$maze;su\$$race" "item editable device:Rover" "item editable scene:maze1" \
  "item usable only scene:race" || fail=1
code=$(grep -o 'box Code SKU de publication : [0-9A-V]*' "$work/shop.out" | awk '{print $NF}')
t1id=$(client t1 '@ID@')
plain=$(/usr/bin/python3 "$here/vclient.py" unscramble "$code")
[ "$plain" = "vS:$t1id:de\$$rover;se\$$maze;su\$$race" ] || { echo "FAIL: the publishing code reads \"$plain\""; fail=1; }
grep -qx "mailto:?subject=vantor%20Store%20sku%20publish%20code&body=$code" "$work/mail" || { echo "FAIL: publishing mail link"; fail=1; }

# A pupil's result and work.
ppw=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 10)
printf 't*@ID@*g:zoe*%s\n' "$ppw" | client t1 > "$work/add"
ccode=$(client t1 'e*@ID@' | cut -c6-)
printf '%s\n' "$ppw" | /usr/bin/python3 "$here/vclient.py" pupil "$url" "$ccode" "$t1id" g:zoe "$maze" > "$work/pupil"
grep -c '^\*OKI' "$work/pupil" | grep -qx 2 || { echo "FAIL: the pupil's solution was not saved"; cat "$work/pupil"; fail=1; }
# The group made on the groups screen ("g": maze;race) decides what its pupil sees.
grep -qx "scenes maze1 race" "$work/pupil" || { echo "FAIL: the pupil of group g sees other scenes"; cat "$work/pupil"; fail=1; }
run t1 pupils results
in_order -F results "$work/results.out" \
  "line 0 pupil g:zoe|pw(10)|-|-|-|- val=0 del=1" \
  "line 1 result -|-|maze1|" \
  "open maze1 of g:zoe" \
  "scene loaded" \
  "device Cube#1 0.000 2.000 0.000" || fail=1
grep -Eq "line 1 result -\|-\|maze1\|[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9:]{8}\|1\|2 " "$work/results.out" ||
  { echo "FAIL: the result line"; fail=1; }
# Delete all on the groups screen: every group of the teacher goes, one delete each; another teacher's stay.
client t2 '7*@ID@*other*maze*0*0' | grep -q '^\*OKI' || { echo "FAIL: the second teacher's group"; fail=1; }
run t1 groups groupsall
in_order -F groupsall "$work/groupsall.out" \
  "line 0 group Eleve|maze|off|off" \
  "line 1 group g|maze;race|on|on" \
  "box Tout effacer? | Annuler | Oui" \
  "line 1 group g|maze;race|on|on" \
  "box Tout effacer? | Annuler | Oui" \
  "box Opération réalisée avec succès | OK" \
  "line 0 empty" \
  "line 1 new ||off|off" || fail=1
[ "$(client t1 '6*@ID@')" = "*OKI*" ] || { echo "FAIL: the first teacher's groups remain: $(client t1 '6*@ID@')"; fail=1; }
client t2 '6*@ID@' | grep -q '\^other\^maze\^0\^0' || { echo "FAIL: the second teacher's group went too"; fail=1; }
for f in "$work"/*.out "$work"/*.err "$work/server.log"; do
  grep -q -- "$ppw" "$f" && { echo "FAIL: the pupil's password in $f"; fail=1; }
done
exit $fail
