#!/usr/bin/env bash
# A pupil in a real window on a private X server, used with xdotool as a pupil would: the class code typed
# on the sign-in screen, "g:zoe" and the password (typed from a file) in the menu's box, the scene editor
# the group allows, the Load list showing the teacher's "maze" scenes and no other, the scene opened in
# player mode, the car picked where the window shows it, its run stopped, a new Python program typed and
# Play pressed, which stores the pupil's solution. Then the teacher, headless, opens the pupil's work from
# the results line: the challenge loads and the car holds the pupil's program. The service is read back by
# an independent client; root-window screenshots are written for review (KEEP_DIR).
# usage: admin_pupil_xvfb.sh BIN_DIR SOURCE_DIR [KEEP_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
here=$src/tests/admin
needs="/usr/bin/python3"
. "$src/tests/menu/xvfb_start.sh"
. "$src/tests/inorder.sh"
. "$here/adminservice.sh"
. "$here/adminwindow.sh"
admin_account t1 "$work/cred"
# The shipped robots, as tools/start.sh imports them into a fresh data folder.
bash "$src/tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null || { echo "FAIL: the shipped devices"; exit 1; }
admin_serve
export VANTOR_SERVER=$url SDL_AUDIODRIVER=dummy
admin_pupilclass

admin_launch 1024x640
step() { after "$1" "${3:-200}" || { echo "FAIL: $2 (no line \"$1\")"; fail=1; }; }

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
# The editor lies in the program area, left of the split (half the window), not over the scene.
grep "^control pythonprog " "$work/out.txt" | tail -1 | awk '{exit !($3 >= 0 && $3 + $5 <= 514)}' ||
  { echo "FAIL: the Python editor is not in the program area: $(grep "^control pythonprog " "$work/out.txt" | tail -1)"; fail=1; }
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
admin_client 'J*@ID@' > "$work/back"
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
[ $fail -eq 0 ] && echo "pupil window checks passed" || { grep -v "^control" "$work/pupil.out" | tail -40; }
exit $fail
