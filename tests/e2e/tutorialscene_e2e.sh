#!/usr/bin/env bash
# The shipped first blocks tutorial to its end against a fresh local service (free port, empty data folder,
# the shipped content imported): a pupil of a class whose scene list names it opens it in player mode and
# answers each step with pointer events (tutorial/tutorialscene.vsc). The block lesson's window must hold
# both blocks it is cut around, and the print block ends hooked under the start block. A second run leaves
# the tutorial: Stop clicked over the lesson, then the tutorial's quit control (tutorial/tutorialquit.vsc).
# usage: tutorialscene_e2e.sh BIN_DIR
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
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
"$bin/vantor-scene" group g1 "Tutoriel" >"$work/group.out" && "$bin/vantor-scene" pupil g1:ann code-ann >"$work/pupil.out" ||
  { echo "FAIL: class"; cat "$work/group.out" "$work/pupil.out"; exit 1; }
{ printf 'wait idle\npupil g1:ann code-ann\n'; cat "$here/tutorial/tutorialscene.vsc"; } >"$work/tuto.vsc"
"$bin/vantor" --headless --size 1280x800 --data-dir "$work/app" --scene main --script "$work/tuto.vsc" \
  >"$work/tuto.out" 2>"$work/tuto.err" || { echo "FAIL: the run"; tail -40 "$work/tuto.out"; tail -20 "$work/tuto.err"; exit 1; }
"$bin/vantor" --headless --size 1280x800 --data-dir "$work/app2" --scene main --script "$here/tutorial/tutorialquit.vsc" \
  >"$work/quit.out" 2>"$work/quit.err" || { echo "FAIL: the quit run"; tail -40 "$work/quit.out"; tail -20 "$work/quit.err"; exit 1; }
fail=0
# The click's line and the welcome it brings back come in either order.
in_order -F quit "$work/quit.out" "tuto open lesson" "tuto 1 lesson" "clicked playtoolbox/stop" "tuto quit" "tuto close" \
  "tuto 0 none" "player none" || fail=1
in_order -F quit "$work/quit.out" "tuto 1 lesson" "tuto open speaker Bienvenue" "tuto quit" || fail=1
in_order -F tutorial "$work/tuto.out" "pupil signed in" "tuto open speaker Bienvenue" "tuto event 1" \
  "tuto open menu Appuie sur Play" "tuto event 100" "tuto open lesson Ouvre les blocs de Pilote" "tuto layout block 0" \
  "tuto open speaker Bravo" "blocks dragged 1" "block 1 id fff0003 before 0/1" "tuto event 1" "tuto close" \
  "tuto 0 none" || fail=1
# The lesson's window from its layout lines, the blocks where the block editor drew them (its own layout
# lines): each block lies between the panels around it, and the lesson names the same rectangles.
sed 's/^\[[^]]*\] //' "$work/tuto.out" | awk '
  /^tuto open lesson/ { on = 1; next }
  /^tuto open / { on = 0 }
  on && $2 == "layout" && $3 ~ /^panel/ { x[$3] = $4; y[$3] = $5; w[$3] = $6; h[$3] = $7 }
  on && $2 == "layout" && $3 == "block" { t[$4] = $5 " " $6 " " $7 " " $8 }
  on && $1 == "program" && $3 == "at" { k = "block" $2; x[k] = $4; y[k] = $5; w[k] = $6; h[k] = $7 }
  END {
    if (!("panel0" in x) || !("block0" in x) || !("block1" in x)) { print "FAIL: no lesson layout"; exit 1 }
    bad = 0
    for (b = 0; b <= 1; ++b) {
      k = "block" b
      if (y[k] < y["panel0"] + h["panel0"] || y[k] + h[k] > y["panel1"] || x[k] < x["panel2"] + w["panel2"] ||
          x[k] + w[k] > x["panel3"]) {
        printf "FAIL: block %d at %d %d %d %d is not inside the window\n", b, x[k], y[k], w[k], h[k]; bad = 1
      }
      split(t[b], r, " ")
      if ((r[1] - x[k])^2 > 4 || (r[2] - y[k])^2 > 4 || (r[3] - w[k])^2 > 4 || (r[4] - h[k])^2 > 4) {
        printf "FAIL: the lesson puts block %d at %s, the editor drew it at %d %d %d %d\n", b, t[b], x[k], y[k], w[k], h[k]; bad = 1
      }
    }
    exit bad
  }' || fail=1
# The menu step's arrow bobs: its bar lies within 20 units (25 pixels) of the arrow's start along it, and two
# prints a few steps apart find it at different places.
sed 's/^\[[^]]*\] //' "$work/tuto.out" | awk '
  /^tuto 1 menu/ { on = 1; next }
  /^tuto [0-9] / { on = 0 }
  on && $2 == "layout" && $3 == "arrow" { ax = $4; ay = $5 }
  on && $2 == "layout" && $3 == "arrowbar" { n++; d[n] = ($4 - ax) " " ($5 - ay); if (($4 - ax)^2 + ($5 - ay)^2 > 26^2) far = 1 }
  END {
    if (n < 2) { print "FAIL: the menu arrow has no bobbing bar"; exit 1 }
    if (far) { print "FAIL: the bar bobs further than 20 units from the arrow"; exit 1 }
    if (d[1] == d[2]) { print "FAIL: the bar stays at " d[1] " from the arrow"; exit 1 }
  }' || fail=1
[ $fail -eq 0 ] || tail -20 "$work/tuto.err"
[ $fail -eq 0 ] && echo "tutorial scene passed"
exit $fail
