#!/usr/bin/env bash
# The shipped example scenes as a class meets them, against a fresh local service (free port, empty data
# folder, the shipped content imported as tools/start.sh imports it): a teacher's account, a group whose
# scene list names the example scenes and two pupils added with vantor-scene; each pupil signs in on the
# teacher's session as the menu does. The first opens every example scene from the player's load dialog and
# solves the first rover course with a steering program (four steps announced and reported, 4/4 stored by the
# service for that pupil and scene); the second's program never drives: the course is lost after two minutes
# and nothing is reported.
# usage: examplescenes_e2e.sh BIN_DIR
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
[ -n "${KEEP:-}" ] && trap '[ -n "${spid:-}" ] && kill $spid' EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account teacher >/dev/null ||
  { echo "FAIL: account"; exit 1; }
(umask 077; printf 'teacher\n%s\n' "$pw" > "$work/cred")
bash "$here/../../tools/import-global-devices.sh" "$bin" "$work/server" >"$work/import.out" 2>&1 ||
  { echo "FAIL: the shipped content was not imported"; cat "$work/import.out"; exit 1; }
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy VANTOR_CREDENTIAL_FILE="$work/cred"
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
fail=0
"$bin/vantor-scene" group g1 "Parcours rover;Atterrissage;Lancement;Deux trains;Tutoriel" >"$work/group.out" || { echo "FAIL: group"; cat "$work/group.out"; exit 1; }
for p in ann bob; do
  "$bin/vantor-scene" pupil "g1:$p" "code-$p" >"$work/pupil-$p.out" || { echo "FAIL: pupil $p"; cat "$work/pupil-$p.out"; exit 1; }
  grep -qx "pupil [0-9][0-9]* g1:$p" "$work/pupil-$p.out" || { echo "FAIL: pupil $p line"; cat "$work/pupil-$p.out"; fail=1; }
done
"$bin/vantor-scene" pupil "g1:ann" "again" >"$work/again.out" && { echo "FAIL: a pupil added twice"; fail=1; }
grep -q "^refused: \*NO11\*" "$work/again.out" || { echo "FAIL: the refusal is not printed"; cat "$work/again.out"; fail=1; }
# runone NAME PUPIL SCRIPT: the app signed in as the teacher, then the pupil; exit code in NAME.rc.
runone() {
  { printf 'wait idle\npupil g1:%s code-%s\n' "$2" "$2"; cat "$here/examples/$3"; } >"$work/$1.vsc"
  cp "$here"/examples/*.py "$work/"
  "$bin/vantor" --headless --size 640x400 --data-dir "$work/app-$1" --scene main --script "$work/$1.vsc" \
    >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.rc"
}
pids=()
runone open ann open.vsc & pids+=($!)
runone solve ann solve.vsc & pids+=($!)
runone idle bob idle.vsc & pids+=($!)
runone land ann land.vsc & pids+=($!)
runone rocket ann rocket.vsc & pids+=($!)
runone trains ann trains.vsc & pids+=($!)
runone early bob early.vsc & pids+=($!)
wait "${pids[@]}"
for n in open solve idle land rocket trains early; do
  rc=$(cat "$work/$n.rc" 2>/dev/null || echo none)
  [ "$rc" = 0 ] || { echo "FAIL: $n exited $rc"; tail -40 "$work/$n.out"; tail -20 "$work/$n.err"; fail=1; }
done
in_order open "$work/open.out" "pupil signed in [0-9]" "scene Parcours rover 1" "scene loaded" \
  "custom mars2gateway.numCheckpoint 0" "custom mars2gateway.distance_next_checkpoint [1-9]" "scene loaded" \
  "custom mars3gateway.distance_next_checkpoint [1-9]" || fail=1
for s in "Parcours rover 2" "Atterrissage sur Mars" "Lancement de fusée" "Deux trains" "Tutoriel premiers blocs"; do
  grep -q "scene $s\$" "$work/open.out" || { echo "FAIL: $s is not listed"; fail=1; }
done
# Each of the other three loads with its content: the gateways reset what a program left and read the scene.
in_order open "$work/open.out" "custom marsgateway.etat_capteur_Altitude 40" "custom marsgateway.Start_sim false" \
  "custom rocket1gateway.Altitude_fusee 10\.0" "custom rocket1gateway.start_sim false" \
  "custom mgateway.marche_train_a false" "custom mgateway.train_a_en_gare false" || fail=1
in_order -F solve "$work/solve.out" "challenge steps 4" "announce Niveau 1 terminé" "report 1/4" \
  "announce Niveau 2 terminé" "report 2/4" "announce Niveau 3 terminé" "report 3/4" "announce Défi terminé !" \
  "report 4/4" "challenge 4 4 aborted=0" || fail=1
in_order -F idle "$work/idle.out" "challenge steps 4" "lost Temps écoulé" "challenge 0 0 aborted=1" || fail=1
grep -q "report " "$work/idle.out" && { echo "FAIL: the idle pupil reported"; fail=1; }
# The landing: the welcome box opens, its OK closes it; the cable let go, then the rover still for 2 s.
in_order -F land "$work/land.out" "challenge steps 2" "custom marsgateway.affichageencours true" \
  "custom marsgateway.affichageencours false" "announce Niveau 1 terminé" "report 1/2" "announce Défi terminé !" \
  "report 2/2" "custom marsgateway.skycrane_destroyed false" "custom marsgateway.rover_destroyed false" \
  "challenge 2 2 aborted=0" || fail=1
in_order -F rocket "$work/rocket.out" "challenge steps 3" "report 1/3" "report 2/3" "announce Défi terminé !" \
  "report 3/3" "custom rocket1gateway.timeup true" "challenge 3 3 aborted=0" || fail=1
in_order -F trains "$work/trains.out" "challenge steps 2" "announce Niveau 1 terminé" "report 1/2" \
  "announce Défi terminé !" "report 2/2" "custom mgateway.etat_deraillement_train_a false" \
  "custom mgateway.etat_capteur_locomotive_colision false" "challenge 2 2 aborted=0" || fail=1
# Launched before the countdown is over: lost at once.
in_order early "$work/early.out" "challenge steps 3" "lost Lancement trop tôt" "challenge [0-9] [0-9] aborted=1" || fail=1
grep -q "report 2/3" "$work/early.out" && { echo "FAIL: the early launch went on"; fail=1; }
# Without the course's bundle on the service the scene opens all the same, and its Manager keeps waiting
# for the content: no challenge is set up, nothing is reported.
mv "$work/server/bundles/rover1_2_android.bin" "$work/rover1.bin"
runone nobundle bob nobundle.vsc
rc=$(cat "$work/nobundle.rc" 2>/dev/null || echo none)
[ "$rc" = 0 ] || { echo "FAIL: nobundle exited $rc"; tail -40 "$work/nobundle.out"; tail -20 "$work/nobundle.err"; fail=1; }
in_order nobundle "$work/nobundle.out" "scene loaded" "challenge 0 0 aborted=0" || fail=1
grep -q "challenge steps\|report " "$work/nobundle.out" && { echo "FAIL: the challenge started without its content"; fail=1; }
mv "$work/rover1.bin" "$work/server/bundles/rover1_2_android.bin"
# What the service holds: 4/4 for the first pupil on that scene, no level for the second.
/usr/bin/python3 - "$work/server/vantor.db" "$(cut -d' ' -f2 "$work/pupil-ann.out")" "$(cut -d' ' -f2 "$work/pupil-bob.out")" <<'PY' || fail=1
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
cols = [r[1] for r in db.execute("PRAGMA table_info(solutions)")]
rows = db.execute("SELECT * FROM solutions").fetchall()
def of(pupil):
    return [dict(zip(cols, r)) for r in rows if str(r[cols.index("pupil")]) == pupil]
ann, bob = of(sys.argv[2]), of(sys.argv[3])
levels = {str(r["scene"]): r["level"] for r in ann}
for name, level in (("Parcours rover 1", "4/4"), ("Atterrissage sur Mars", "2/2"), ("Lancement de fusée", "3/3"),
                    ("Deux trains", "2/2")):
    scene = db.execute("SELECT id FROM items WHERE name = ?", (name,)).fetchone()[0]
    assert levels.get(str(scene)) == level, (name, levels)
scene = db.execute("SELECT id FROM items WHERE name = 'Parcours rover 1'").fetchone()[0]
# Play stores each pupil's solution; the idle pupil's holds no level, as nothing was reported.
assert all(r["level"] == "" for r in bob), bob
print("stored: pupil", sys.argv[2], "scene", scene, "4/4")
PY
[ $fail -eq 0 ] && echo "example scenes passed"
exit $fail
