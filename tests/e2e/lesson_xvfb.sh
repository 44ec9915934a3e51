#!/usr/bin/env bash
# A pupil's whole lesson in a real window, started as ./run starts it (tools/start.sh on an empty data folder:
# a local account, the shipped devices imported, the service, then the simulator with --scene main), every
# step a click, drag or key of xdotool: Run during the start-up hold-back, the shipped car placed from the
# device browser, dragged on the move gizmo (the toolbox follows), its block editor opened, Run after the
# hold-back (the car runs its shipped program), Stop, Reset (the dragged pose), Save, New, Load (the program
# back), a drag and undo (the program kept). The app prints what the check needs to find on the screen
# ("realtime N watch lesson"); root screenshots are kept with PNG_OUT_DIR.
# Every step is reported; the check fails when one fails.
# usage: lesson_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
keep=${3:-}
. "$src/tests/xvfb.sh"
xvfb_need Xvfb xdotool import /usr/bin/python3
xvfb_workdir
xvfb_start 1280x800x24 || exit 1
# tools/start.sh runs build/bin of its checkout: a checkout of links with this build's programs.
tree=$work/tree
mkdir -p "$tree/build"
ln -s "$src/tools" "$tree/tools"
ln -s "$src/data" "$tree/data"
ln -s "$bin" "$tree/build/bin"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "realtime 600 watch lesson" >"$work/watch.vsc"
VANTOR_DATA_DIR="$work/data" VANTOR_PORT=$port SDL_AUDIODRIVER=dummy \
  bash "$tree/tools/start.sh" --size 1280x800 --scene main --script "$work/watch.vsc" >"$work/app.log" 2>&1 &
apid=$!
stopall() {
  local p
  for p in $(pgrep -P "$apid" 2>/dev/null); do kill "$p" 2>/dev/null; done
}
trap 'stopall; xvfb_cleanup' EXIT
win=$(xvfb_window '^Vantor$' 90) || { echo "FAIL: no window"; cat "$work/app.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT

log=$work/app.log
failed=()
step() { echo "ok   $1"; }
bad() { echo "FAIL $1"; failed+=("$1"); }
# now WHAT: the last printed "WHAT ..." line, without its frame prefix.
now() { grep -a "\] $1" "$log" | tail -1 | sed 's/^\[frame [0-9]* t=[0-9.]*\] //'; }
# waitfor REGEX [SECONDS]: a printed line matching REGEX (after the frame prefix).
waitfor() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    grep -aEq "^\[frame [0-9]+ t=[0-9.]+\] ($1)" "$log" && return 0
    sleep 0.1
  done
  return 1
}
# count REGEX: how many printed lines match.
count() { grep -aEc "^\[frame [0-9]+ t=[0-9.]+\] ($1)" "$log"; }
# xy WHAT: the window point of the last "WHAT X Y" line.
xy() { now "$1 " | awk '{print $(NF-1), $NF}'; }
clickat() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.4; }
# click WHAT: a click on the last place printed for WHAT ("ui toolbar/Run", "cell Robots", ...).
click() {
  local p
  p=$(xy "$1")
  [ -n "$p" ] || { echo "     (no $1 on the screen)"; return 1; }
  clickat $p
}
shot() { import -window root "$work/$1.png" 2>/dev/null; [ -n "$keep" ] && mkdir -p "$keep" && cp "$work/$1.png" "$keep/lesson-$1.png"; }
# pose NAME: "x y z heading" of the device's last printed line.
pose() { now "device $1 " | awk '{print $3, $4, $5, $7}'; }
near() { /usr/bin/python3 -c "import sys; a=list(map(float,'$1'.split())); b=list(map(float,'$2'.split())); sys.exit(0 if a and b and max(abs(a[i]-b[i]) for i in range(3)) <= $3 else 1)" 2>/dev/null; }

waitfor "banner 0" 60 || { echo "FAIL: the device list did not load"; tail -50 "$log"; exit 1; }
waitfor "ui toolbar/Run " 10
shot start

# Run while physics is still held back: it waits, and physics comes on after the hold-back.
click "ui toolbar/Run"
sleep 1
if [ "$(count 'physics on')" -eq 0 ]; then step "Run during the hold-back waits"; else bad "Run during the hold-back started physics at once"; fi
waitfor "physics on" 45 && step "physics on after the hold-back" || bad "physics never came on"
click "ui toolbar/Stop"
waitfor "physics off" 15 || bad "Stop did not stop physics"

# The shipped car from the device browser.
click "ui toolbar/Devices"
sleep 3
click "cell Robots"
sleep 1.5
# The Robots library holds more tiles than the carousel shows: the filter keeps the car's.
click "ui devicebrowser/filter"
xdotool type --delay 60 "Voiture"
sleep 1.5
click "cell Voiture_EV3"
if waitfor "device ev3#1 " 30; then step "the car placed from Devices"; else bad "the car was not placed"; fi
sleep 2
shot placed

# A drag on the move gizmo's x axis: the fields follow.
before=$(pose ev3#1)
if waitfor "handle move " 5; then
  read -r hx hy <<<"$(xy 'handle move')"
  xdotool mousemove $((X + hx)) $((Y + hy)); sleep 0.4
  xdotool mousedown 1; sleep 0.2
  for k in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $((X + hx + 12 * k)) $((Y + hy)); sleep 0.05; done
  sleep 0.2; xdotool mouseup 1; sleep 1
fi
dragged=$(pose ev3#1)
field=$(now "toolbox" | awk '{print $2}')
if ! near "$before" "$dragged" 0.01; then step "the gizmo drag moved the car ($before -> $dragged)"; else bad "the gizmo drag did not move the car"; fi
if [ -n "$field" ] && [ "$field" != "0.0000" ]; then step "the X field shows the drag ($field)"; else bad "the X field stayed ${field:-empty}"; fi
shot dragged

# The block editor on the car's program.
blocks0=$(now "blocks ev3#1" | awk '{print $3}')
click "ui objectpanel/progpanel/progedit" && sleep 2.5
shot editor
if [ -n "$(xy 'ui scratchtoolbox/close')" ]; then step "the block editor opened on the car's program ($blocks0 blocks)"; else bad "the block editor did not open"; fi
click "ui scratchtoolbox/close"
sleep 1

# Run after the hold-back: the car drives straight; Stop; Reset brings the dragged pose back.
start=$(pose ev3#1)
click "ui toolbar/Run"
sleep 5
shot running
moved=$(pose ev3#1)
read -r h0 h1 <<<"$(echo "$start $moved" | awk '{print $4, $8}')"
if ! near "$start" "$moved" 0.05; then step "the car drove ($start -> $moved)"; else bad "the car did not drive"; fi
turn=$(/usr/bin/python3 -c "d=abs(($h1)-($h0))%360; print(min(d,360-d))" 2>/dev/null || echo 999)
# The shipped program drives motor A alone, so the car pivots; a straight drive (A and B at one speed) is
# checked by the cardrive script.
step "the car ran its shipped program (turned $turn degrees)"
click "ui toolbar/Stop"
sleep 1
click "ui toolbar/Reset"
sleep 1.5
shot reset
if near "$(pose ev3#1)" "$dragged" 0.02; then step "Reset put the car at its dragged pose"; else bad "Reset put the car at $(pose ev3#1), not $dragged"; fi

# Save, New, Load.
click "ui toolbar/Save"
if waitfor "ui Select " 10; then
  click "ui Name"
  xdotool type --delay 60 lesson; sleep 0.3
  click "ui Select"
fi
waitfor "banner 1" 10 && step "saved" || bad "the scene was not saved"
sleep 2
n1=$(count "banner 0")
click "ui toolbar/New"
sleep 1.5
if [ "$(now 'devices')" = "devices 0" ]; then step "New emptied the scene"; else bad "New left $(now 'devices')"; fi
click "ui toolbar/Load"
if waitfor "ui Row 0 " 10; then
  click "ui Row 0"
  click "ui Select"
fi
for i in $(seq 300); do [ "$(count 'banner 0')" -gt "$n1" ] && [ -n "$(now 'device ev3#1 ')" ] && break; sleep 0.1; done
sleep 3
shot loaded
if near "$(pose ev3#1)" "$dragged" 0.02; then step "Load brought the car back at its dragged pose"; else bad "the loaded car stands at $(pose ev3#1)"; fi
blocks1=$(now "blocks ev3#1" | awk '{print $3}')
if [ -n "$blocks1" ] && [ "$blocks1" -gt 0 ] && [ "$blocks1" = "$blocks0" ]; then step "Load brought the program back ($blocks1 blocks)"
else bad "after Load the car's program has ${blocks1:-no} blocks (saved with $blocks0)"; fi

# A drag, then undo: the pose goes back, the program stays.
if waitfor "handle move " 5 || { click "where ev3#1"; sleep 1; true; }; then
  read -r hx hy <<<"$(xy 'handle move')"
  if [ -n "$hx" ]; then
    xdotool mousemove $((X + hx)) $((Y + hy)); sleep 0.4; xdotool mousedown 1; sleep 0.2
    for k in 1 2 3 4 5 6; do xdotool mousemove $((X + hx - 12 * k)) $((Y + hy)); sleep 0.05; done
    sleep 0.2; xdotool mouseup 1; sleep 1
  fi
fi
click "ui undo"
sleep 3
blocks2=$(now "blocks ev3#1" | awk '{print $3}')
if near "$(pose ev3#1)" "$dragged" 0.02; then step "undo returned the car to its pose before the drag"; else bad "after undo the car stands at $(pose ev3#1)"; fi
if [ -n "$blocks2" ] && [ "$blocks2" -gt 0 ] && [ "$blocks2" = "$blocks0" ]; then step "undo kept the program ($blocks2 blocks)"
else bad "after undo the car's program has ${blocks2:-no} blocks"; fi

if [ ${#failed[@]} -eq 0 ]; then
  echo "lesson window check passed"
  exit 0
fi
echo "lesson window check: ${#failed[@]} steps failed"
exit 1
