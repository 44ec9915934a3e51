#!/usr/bin/env bash
# A pupil in a real window on a private X server, used with xdotool as a pupil would: the class code typed
# on the sign-in screen, "g:zoe" and the password (typed from a file) in the menu's box, the scene editor
# the group allows, the Load list showing the teacher's "maze" scenes and no other, the scene opened, the
# robot's program edited in player mode and Play pressed, which stores the pupil's solution. Then the
# teacher, headless, opens the pupil's work from the results line: the challenge loads and the robot runs
# the pupil's program. The service is read back by an independent client; root-window screenshots are
# written for review (KEEP_DIR).
# usage: admin_pupil_xvfb.sh BIN_DIR SOURCE_DIR [KEEP_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
here=$src/tests/admin
needs="/usr/bin/python3"
. "$src/tests/menu/xvfb_start.sh"
. "$src/tests/inorder.sh"
fail=0
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account t1 >/dev/null || { echo "FAIL: account"; exit 1; }
(umask 077; printf 't1\n%s\n' "$pw" > "$work/cred")
# The shipped robots, as tools/start.sh imports them into a fresh data folder.
bash "$src/tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null || { echo "FAIL: the shipped devices"; exit 1; }
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port"
export VANTOR_SERVER=$url SDL_AUDIODRIVER=dummy
client() { /usr/bin/python3 "$here/vclient.py" teacher "$url" "$work/cred" "$@"; }

# The teacher's side, set up headless and by the client: three scenes with a robot, the pupil g:zoe,
# the group g that sees "maze" scenes and may use the scene editor, the class code.
VANTOR_CREDENTIAL_FILE="$work/cred" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app-t" --scene main \
  --script "$here/scripts/pupilscenes.vsc" >"$work/scenes.out" 2>&1 || { echo "FAIL: the teacher's scenes"; cat "$work/scenes.out"; exit 1; }
zpw=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 10)
printf 't*@ID@*g:zoe*%s\n' "$zpw" | client > "$work/add"
grep -q '^\*OKI' "$work/add" || { echo "FAIL: the pupil"; cat "$work/add"; exit 1; }
client '7*@ID@*g*maze*1*0' | grep -q '^\*OKI' || { echo "FAIL: the group"; exit 1; }
ccode=$(client 'e*@ID@' | cut -c6-)
[ ${#ccode} = 12 ] || { echo "FAIL: no class code"; exit 1; }

"$bin/vantor" --size 1024x640 --data-dir "$work/app" >"$work/out.txt" 2>"$work/err.txt" &
apid=$!
xvfb_waitline "$work/out.txt" "^control startbutton " 30 || { echo "FAIL: no launch screen"; cat "$work/err.txt"; exit 1; }
win=$(xvfb_window '^Vantor$')
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
sleep 1
click() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.4; }
# The middle of a control the screens print ("control NAME X Y W H", window pixels), its latest place.
control() {
  xvfb_waitline "$work/out.txt" "^control $1 " 20 || { echo "FAIL: no control $1"; fail=1; return 1; }
  grep "^control $1 " "$work/out.txt" | tail -1 | awk -v ox="$X" -v oy="$Y" '{printf "%d %d", ox + $3 + $5 / 2, oy + $4 + $6 / 2}'
}
mark=0
# A press first notes how far the output went: what it causes is looked for after that.
press() { local p; p=$(control "$1") && mark=$(wc -l < "$work/out.txt") && click $p; }
after() {
  local i
  for i in $(seq ${2:-200}); do tail -n +$((mark + 1)) "$work/out.txt" | grep -Eq "$1" && return 0; sleep 0.1; done
  return 1
}
step() { after "$1" "${3:-200}" || { echo "FAIL: $2 (no line \"$1\")"; fail=1; }; }
shot() {
  sleep 0.6
  import -window root "$work/$1.png"
}

# The class code typed on the sign-in screen, lower case and with blanks around, as a pupil may.
press startbutton
step "^control loginbutton " "no sign-in screen"
sleep 0.5
press connectioncode && xdotool type --delay 30 " $(printf '%s' "$ccode" | tr 'A-Z' 'a-z') "
sleep 0.3
shot pupil-code
press loginbutton
step "^menu start" "the class code did not sign in"
# The menu's box asks for the pupil; the name typed, the password from a file.
step "^pupil dialog" "no pupil box"
step "^control box.field.1 " "no pupil box fields"
sleep 0.5
press box.field.0 && xdotool type --delay 30 "g:zoe"
printf '%s' "$zpw" > "$work/zpw"
press box.field.1 && xdotool type --delay 30 --file "$work/zpw"
rm -f "$work/zpw"
shot pupil-box
press box.OK
step "^pupil signed in" "the pupil was not signed in"
sleep 0.5
shot pupil-menu
# The group's scene-editor right shows the entry; the Load list holds the group's scenes only.
press leveleditor
step "^control Load " "no main scene" 600
sleep 2
press Load
step "^file dialog load" "Load opened no list"
step "^control dialog.entry.maze1 " "maze1 is not listed"
sleep 0.5
shot pupil-list
grep "^control dialog.entry." "$work/out.txt" | awk '{print $2}' | sort -u > "$work/listed"
[ "$(cat "$work/listed")" = "dialog.entry.maze1" ] || { echo "FAIL: the pupil's list: $(tr '\n' ' ' < "$work/listed")"; fail=1; }
press dialog.entry.maze1
press dialog.Select
step "^scene loaded" "maze1 did not load" 600
sleep 1
shot pupil-scene
press Player
step "^control play " "no player toolbar"
# The scene starts for the player a moment later, which clears any pick made before.
step "^player started" "the scene did not start for the player" 400
sleep 1
shot pupil-player
# The car picked where the scene shows it: its Python program opens in the program area. The scene runs
# (the program, read-only while it runs); Stop ends it, and the pupil writes another one.
press device.ev3#1
step "^control pythonprog " "the car's Python editor did not open"
sleep 1
shot pupil-python
press stop
sleep 1
press pythonprog
xdotool key ctrl+a
xdotool type --delay 30 'print("zoe")'
sleep 1
shot pupil-typed
press play
sleep 3
shot pupil-run
kill $apid; wait $apid 2>/dev/null; apid=
cp "$work/out.txt" "$work/pupil.out"

# The service read back: the pupil's solution of maze1 is a result record under g:zoe.
client 'J*@ID@' > "$work/back"
grep -q 'maze1' "$work/back" || { echo "FAIL: no result of maze1 for g:zoe"; fail=1; }
# The teacher opens the pupil's work from the results line: the challenge, then the pupil's solution.
VANTOR_CREDENTIAL_FILE="$work/cred" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app-t" --scene pupils \
  --script "$here/scripts/results.vsc" >"$work/results.out" 2>&1 || { echo "FAIL: the teacher's results"; fail=1; }
in_order -F results "$work/results.out" \
  "line 0 pupil g:zoe|pw(10)|-|-|-|-" \
  "line 1 result -|-|maze1|" \
  "open maze1 of g:zoe" \
  "scene loaded" \
  "pupil solution installed" \
  'program ev3#1 print("zoe")' || fail=1
for f in "$work/pupil.out" "$work/err.txt" "$work/server.log" "$work/results.out"; do
  grep -q -- "$zpw" "$f" && { echo "FAIL: the pupil's password in $(basename "$f")"; fail=1; }
  grep -q -- "$ccode" "$f" && { echo "FAIL: the class code in $(basename "$f")"; fail=1; }
done
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$work"/*.out "$keep"/
[ $fail -eq 0 ] && echo "pupil window checks passed" || { grep -v "^control" "$work/pupil.out" | tail -40; }
exit $fail
