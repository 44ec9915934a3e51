#!/usr/bin/env bash
# A device made in a real window and used in the main scene, every step a click or typing of xdotool at
# the places the app prints: against a fresh service, the main scene's Quit opens the start menu, "Editeur
# de systèmes" the device editor; a body and two wheels under it are placed, the device is saved through
# the file dialog, Quit (abandoning nothing: it was saved) leads back to the menu, "Editeur de scènes" to
# the main scene, whose Devices browser offers the device under "Mes systèmes"; its tile places it.
# Root-window screenshots are kept: the editor with its tree, the save dialog, the placed device.
# usage: flow_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$(cd "$1" && pwd)
keep=${2:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import /usr/bin/python3
xvfb_workdir
xvfb_start 1280x800x24 || exit 1
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account t-flow >/dev/null ||
  { echo "FAIL: no account"; exit 1; }
(umask 077; printf 't-flow\n%s\n' "$pw" >"$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
echo "realtime 600 watch lesson" >"$work/watch.vsc"
log=$work/app.log
VANTOR_SERVER="http://127.0.0.1:$port" VANTOR_CREDENTIAL_FILE="$work/cred" SDL_AUDIODRIVER=dummy \
  "$bin/vantor" --scene main --size 1200x760 --data-dir "$work/app" --script "$work/watch.vsc" >"$log" 2>"$work/err.txt" &
apid=$!
trap 'kill $apid $spid 2>/dev/null; [ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$log" "$keep"/ 2>/dev/null; xvfb_cleanup' EXIT
win=$(xvfb_window '^Vantor$' 90) || { echo "FAIL: no window"; cat "$work/err.txt"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
failed=()
bad() { echo "FAIL $1"; failed+=("$1"); }
# Lines after the frame prefix.
lines() { sed 's/^\[frame [0-9]* t=[0-9.]*\] //' "$log"; }
mark() { lines | wc -l; }
# waitfor REGEX [SECONDS [FROM]]: a printed line matching REGEX, after line FROM.
waitfor() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    lines | tail -n +$((${3:-0} + 1)) | grep -aEq "^($1)" && return 0
    sleep 0.1
  done
  return 1
}
# The window point of the last "ui WHAT X Y" line, or the centre of the last "control WHAT X Y W H".
xy() {
  lines | grep -a "^ui $1 " | tail -1 | awk '{print $(NF-1), $NF}' | grep . ||
    lines | grep -a "^control $1 " | tail -1 | awk '{printf "%d %d\n", $3 + $5 / 2, $4 + $6 / 2}' | grep . ||
    lines | grep -a "^cell $1 " | tail -1 | awk '{print $(NF-1), $NF}'
}
click() {
  local p
  p=$(xy "$1")
  [ -n "$p" ] || { bad "no $1 on the screen"; return 1; }
  set -- $p
  xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.5
}
shot() { import -window root "$work/$1.png" 2>/dev/null; }

waitfor "ui toolbar/Quit " 60 || { echo "FAIL: no main scene"; tail -30 "$work/err.txt"; exit 1; }
sleep 2
click "toolbar/Quit"
waitfor "ui deviceeditorpanel/deviceeditor " 60 || bad "Quit did not open the start menu"
sleep 1
click "deviceeditorpanel/deviceeditor"
waitfor "control preview:body.body " 60 || bad "the device editor did not open"
sleep 1
click "preview:body.body"
waitfor "placed body.body parent -1" 10 || bad "no body placed"
waitfor "control tree:0 " 10
click "tree:0"
click "libraries"
waitfor "control library:1 " 10
click "library:1"
waitfor "control preview:wheel.wheel " 10 || bad "no joints library"
n=$(mark)
click "preview:wheel.wheel"
waitfor "placed wheel.wheel parent 0" 10 "$n" || bad "the first wheel is not under the body"
n=$(mark)
click "preview:wheel.wheel"
waitfor "placed wheel.wheel parent 0" 10 "$n" || bad "the second wheel is not under the body"
waitfor "control tree:2 " 10 || bad "the tree does not list three parts"
sleep 1
shot editor
click "Save"
waitfor "control dialog:Name " 20 || bad "no save dialog"
sleep 2
click "dialog:Name"
xdotool type --delay 80 "Rover3"
sleep 0.5
shot savedialog
n=$(mark)
click "dialog:Select"
waitfor "banner 1" 30 "$n" || bad "the device was not saved"
sleep 3
# On a loaded machine the save's banners may still hold the editor's interaction off, or the warning still
# be opening, when a click comes: the user clicks again, and so does the check.
n=$(mark)
for try in 1 2 3; do
  waitfor "control box:Oui " 1 "$n" || click "Quit"
  if waitfor "control box:Oui " 20 "$n"; then
    sleep 1
    [ "$try" = 1 ] && shot quitbox
    click "box:Oui"
  fi
  waitfor "ui sceneeditorpanel/leveleditor " 30 "$n" && break
done
waitfor "ui sceneeditorpanel/leveleditor " 1 "$n" || {
  bad "Quit did not come back to the start menu"
  lines | grep -av "^control \|^ui \|^cell \|^item " | tail -40
  exit 1
}
sleep 1
n=$(mark)
click "sceneeditorpanel/leveleditor"
waitfor "ui toolbar/Devices " 60 "$n" || bad "the main scene did not open"
waitfor "banner 0" 30 "$n"
sleep 3
click "toolbar/Devices"
waitfor "cell Mes_systèmes " 20 || bad "no Mes systèmes in the browser"
sleep 1
click "Mes_systèmes"
waitfor "cell Rover3 " 20 || bad "the saved device is not offered"
sleep 1
n=$(mark)
click "Rover3"
waitfor "banner 4 Chargement du système" 20 "$n" || bad "no download"
waitfor "banner 0" 30 "$n" || bad "the device did not load"
waitfor "device Nouveau système#1 " 30 "$n" || bad "the device is not in the main scene"
sleep 2
shot placed
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$log" "$keep"/
kill $apid 2>/dev/null
if [ ${#failed[@]} -gt 0 ]; then
  echo "--- app"; lines | grep -av "^control \|^ui \|^cell \|^item " | tail -40
  exit 1
fi
echo "device editor flow window checks passed"
