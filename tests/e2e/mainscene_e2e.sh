#!/usr/bin/env bash
# The main scene as a user runs it, against a fresh local service (free port, empty data folder, an account
# for each script): every script of scripts/ runs headless, several at once, and must exit 0; the lines
# of the main flows come in order. With NAME, only that one (a script of scripts/, "arm" for the device file,
# "badblocks" for a refused block program file): CI runs each as its own test.
# usage: mainscene_e2e.sh BIN_DIR SCRIPT_DIR [NAME]
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
scripts=$2
only=${3:-}
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
# One account per script, so that the scripts run side by side without seeing each other's scenes.
names=()
for s in "$scripts"/*.vsc; do names+=("$(basename "$s" .vsc)"); done
names+=(arm badblocks)
if [ -n "$only" ]; then
  printf '%s\n' "${names[@]}" | grep -qx -- "$only" || { echo "FAIL: no script $only"; exit 2; }
  names=("$only")
fi
has() { printf '%s\n' "${names[@]}" | grep -qx -- "$1"; }
for n in "${names[@]}"; do
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "t-$n" >/dev/null ||
    { echo "FAIL: account t-$n"; exit 1; }
  (umask 077; printf 't-%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
done
# The shipped robots, as tools/start.sh imports them into a fresh data folder.
bash "$(dirname "$0")/../../tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null ||
  { echo "FAIL: the shipped devices were not imported"; exit 1; }
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
# Side by side, each on a small off-screen image with two rendering threads: the checks read the scene's
# state, not its pixels (the window check does).
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
jobs_max=${MAINSCENE_JOBS:-4}
# runone NAME ARGS...: the app with NAME's account and data folder; its exit code lands in NAME.rc.
runone() {
  local n=$1
  shift
  VANTOR_CREDENTIAL_FILE="$work/cred-$n" "$bin/vantor" --headless --size 640x400 --data-dir "$work/app-$n" --scene main "$@" \
    >"$work/$n.out" 2>"$work/$n.err"
  echo $? >"$work/$n.rc"
}
# The service runs as a job too: only the scripts' jobs are counted and waited for.
pids=()
running() { local n=0 p; for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done; echo $n; }
throttle() { while [ "$(running)" -ge "$jobs_max" ]; do wait -n; done; }
for n in "${names[@]}"; do
  throttle
  case $n in
    # A device file added at start: its device is named, picked with the pointer and its I/O panel opened.
    arm) runone arm --devices "$scripts/../../components/scenes/arm.json" --script "$scripts/devicefile/arm.vsc" & ;;
    # A file that is no block program is refused with its reason; the script stops there with 1.
    badblocks)
      printf 'wait idle\npublish Rover\nplace Rover\nwait idle\nblockprog Rover#1 %s\n' "$scripts/basic.vsc" >"$work/badblocks.vsc"
      runone badblocks --script "$work/badblocks.vsc" & ;;
    *) runone "$n" --script "$scripts/$n.vsc" & ;;
  esac
  pids+=($!)
done
wait "${pids[@]}"
fail=0
for n in "${names[@]}"; do
  [ "$n" = badblocks ] && continue
  rc=$(cat "$work/$n.rc" 2>/dev/null || echo none)
  if [ "$rc" != 0 ]; then
    echo "FAIL: $n exited $rc"; cat "$work/$n.out" "$work/$n.err"; fail=1
  fi
done
if has help; then
  in_order -F help "$work/help.out" "help button 1 panel 0 mode 0 phase 0" "help button 1 panel 1 mode 0 phase 0" \
    "help button 0 panel 0 mode 1 phase 0" "help button 0 panel 0 mode 1 phase 1" "help button 0 panel 0 mode 1 phase 2" \
    "help button 1 panel 0 mode 0 phase 2" || fail=1
fi
if has arm; then
  grep -q "name Mon Robot n°2#1" "$work/arm.out" || { echo "FAIL: devicefile/arm: the device is not named"; fail=1; }
fi
if has badblocks; then
  rc=$(cat "$work/badblocks.rc" 2>/dev/null || echo none)
  if [ "$rc" != 1 ] || ! grep -q "expect failed at line 5: not a block program" "$work/badblocks.out"; then
    echo "FAIL: a bad block program file gave $rc"; cat "$work/badblocks.out" "$work/badblocks.err"; fail=1
  fi
fi
# The basic flow's lines, in this order.
order=("banner 4 Chargement de la liste des systèmes" "banner 0" "placed \[FR\]Cube\[EN\]Cube#1"
       "physics on" "device Cube#1" "file dialog save" "banner 1" "file dialog load" "scene loaded"
       "colour Cube#1 255 0 0 255" "text 3D text#1 Bonjour")
has basic && { in_order basic "$work/basic.out" "${order[@]}" || fail=1; }
# The Manager's challenge: its steps, both announcements and the chronometers, twice (before and after the load).
morder=("placed Manager#1" "challenge steps 2" "announce Niveau 1 terminé" "announce Défi terminé !"
        "challenge 2 2 aborted=0" "chrono 1 2: 00:00:" "challenge 0 0 aborted=0" "scene loaded" "challenge steps 2"
        "announce Défi terminé !" "custom mars2gateway.numCheckpoint 2" "custom mars2gateway.affichageencours true"
        "custom mars2gateway.affichemoi Bonjour" "custom mars2gateway.numCheckpoint 0.1")
has manager && { in_order manager "$work/manager.out" "${morder[@]}" || fail=1; }
# A Manager's tutorial met in player mode: each step opens, its button or Play is pressed with the pointer.
torder=("tuto open speaker Bienvenue !" "tuto layout green" "tuto 1 speaker" "tuto event 1" "tuto close"
        "tuto open menu Appuie sur Play" "tuto layout arrow" "tuto layout target" "tuto 1 menu" "tuto event 100"
        "tuto open speaker Bravo" "tuto 1 speaker" "tuto event 1" "tuto open blocker" "tuto 1 blocker")
has tutorial && { in_order tutorial "$work/tutorial.out" "${torder[@]}" || fail=1; }
# The server device: placed from the library, then from the browser, and both downloaded again on load.
! has customdevice || in_order customdevice "$work/customdevice.out" "published Rover" "banner 4 Chargement du système" \
  "device Rover#1" "placed Rover#2" "banner 1" "scene loaded" "device Rover#1" "device Rover#2" || fail=1
# The program saved, changed, then loaded back over the change.
! has programs || in_order -F programs "$work/programs.out" 'banner 4 Chargement de la liste des programmes' 'banner 1' \
  'program Rover#1 print("two")' 'file dialog load' 'banner 0' 'program Rover#1 print("one")' || fail=1
# The block program set from a file runs, is saved, emptied and loaded back.
! has blockprograms || in_order -F blockprograms "$work/blockprograms.out" 'blocks Rover#1 12' 'blocks Rover#1 12 running' 'banner 1' \
  'blocks Rover#1 0' 'file dialog load' 'blocks Rover#1 12' || fail=1
# Another simulation asked for during a run: stopped, loaded by name, the player back with its devices.
! has loadanother || in_order loadanother "$work/loadanother.out" "file dialog load" "scene loaded" "physics on" \
  "banner 4 Chargement de la scène another2" "scene loaded" "device Sphere#1" "device Sphere#2" || fail=1
# The shipped robot from the browser: the car comes with its block program and drives off when run.
! has globalcar || in_order globalcar "$work/globalcar.out" "placed ev3#1" "blocks ev3#1 7" "physics on" \
  "blocks ev3#1 7 running" || fail=1
# where NAME DEVICE: the device's first and last printed positions.
where() { grep -o "device $2 .*" "$work/$1.out" | sed -n '1p;$p' | cut -d' ' -f3-; }
if has globalcar; then
  read -r x0 y0 z0 x1 y1 z1 <<<"$(where globalcar 'ev3#1' | tr '\n' ' ')"
  /usr/bin/python3 -c "import sys; sys.exit(0 if (($x1-$x0)**2 + ($z1-$z0)**2) ** 0.5 > 0.05 else 1)" 2>/dev/null ||
    { echo "FAIL: globalcar: the car did not drive ($x0 $z0 -> $x1 $z1)"; fail=1; }
fi
# The four-motor car: ahead along z on its first run, to its right along x on the sideways one after Reset.
if has globalvized; then
  mapfile -t vz < <(grep -o "device Vized#1 .*" "$work/globalvized.out" | cut -d' ' -f3-)
  /usr/bin/python3 - "${vz[@]}" <<'PY' || { echo "FAIL: globalvized: the car did not drive as programmed: ${vz[*]}"; fail=1; }
import sys
p = [list(map(float, a.split())) for a in sys.argv[1:]]
ok = len(p) == 4 and p[1][2] - p[0][2] > 2 and abs(p[1][0] - p[0][0]) < 0.3 and p[3][0] - p[2][0] > 0.8 \
    and abs(p[3][2] - p[2][2]) < 0.5
sys.exit(0 if ok else 1)
PY
fi
# The car's block program: five blocks, running, ahead along z.
if has globalvizedblocks; then
  grep -q "blocks Vized#1 5 running" "$work/globalvizedblocks.out" || { echo "FAIL: globalvizedblocks: the block program did not run"; fail=1; }
  read -r x0 y0 z0 x1 y1 z1 <<<"$(where globalvizedblocks 'Vized#1' | tr '\n' ' ')"
  /usr/bin/python3 -c "import sys; sys.exit(0 if $z1 - $z0 > 2 and abs($x1 - $x0) < 0.3 else 1)" 2>/dev/null ||
    { echo "FAIL: globalvizedblocks: the car did not drive ahead ($x0 $z0 -> $x1 $z1)"; fail=1; }
fi
# The walkers' block programs: three blocks, running, ahead along z.
for kb in globalmantisblocks:Mantis globalbeetleblocks:Beetle; do
  n=${kb%%:*} d=${kb#*:}#1
  has "$n" || continue
  grep -q "blocks $d 3 running" "$work/$n.out" || { echo "FAIL: $n: the block program did not run"; fail=1; }
  read -r x0 y0 z0 x1 y1 z1 <<<"$(where "$n" "$d" | tr '\n' ' ')"
  /usr/bin/python3 -c "import sys; sys.exit(0 if $z1 - $z0 > 1 else 1)" 2>/dev/null ||
    { echo "FAIL: $n: the walker did not walk ahead ($x0 $z0 -> $x1 $z1)"; fail=1; }
done
# The two-sided walker: ahead along z on its feet.
if has globalmantis; then
  read -r x0 y0 z0 x1 y1 z1 <<<"$(where globalmantis 'Mantis#1' | tr '\n' ' ')"
  /usr/bin/python3 -c "import sys; sys.exit(0 if $z1 - $z0 > 1 and abs($x1 - $x0) < 0.5 else 1)" 2>/dev/null ||
    { echo "FAIL: globalmantis: the walker did not walk ahead ($x0 $z0 -> $x1 $z1)"; fail=1; }
fi
# The view saved with the scene comes back on load, however the user moved the camera meanwhile.
mapfile -t cams < <(grep -o "camera .*" "$work/pick.out" 2>/dev/null)
if has pick && { [ ${#cams[@]} -ne 3 ] || [ "${cams[0]}" != "${cams[2]}" ] || [ "${cams[0]}" = "${cams[1]}" ]; }; then
  echo "FAIL: pick: the saved view is not back after the load: ${cams[*]}"; fail=1
fi
# Physics came on only after the 10 s hold-back.
if has basic; then
  t=$(grep -m1 "physics on" "$work/basic.out" | sed 's/.*t=\([0-9.]*\)\].*/\1/')
  /usr/bin/python3 -c "import sys; sys.exit(0 if float('$t') >= 10.0 else 1)" || { echo "FAIL: physics on at $t"; fail=1; }
fi
[ $fail -eq 0 ] && echo "main scene scripts passed"
[ $fail -eq 0 ] || ! has basic || cat "$work/basic.out"
exit $fail
