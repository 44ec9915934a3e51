#!/usr/bin/env bash
# The shipped mBot, Dash, minibot, four-motor car and six-legged walker in a real window, one after the
# other, as a pupil meets them after ./run (tools/start.sh on an empty data folder), every step a click or
# key of xdotool: Devices, the robot's name typed in the browser's filter, its tile clicked (the robot placed
# from the service), Python chosen in its object panel's program list, Edit, a short program typed into the
# editor, the editor closed, Run. The robot must drive ahead along its heading as its program says, without
# turning away; Stop, then New for the next one. Root screenshots of each robot before and after its run
# are kept with PNG_OUT_DIR.
# usage: robots_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
keep=${3:-}
. "$src/tests/xvfb.sh"
. "$src/tests/e2e/watch.sh"
shotprefix=robots
watch_window 1280x800

# robot KEY LIBRARY FILTER CELL NAME DISTANCE LINE...: KEY names the screenshots; the robot whose tile is CELL
# (in LIBRARY, found by typing FILTER) is placed as NAME, given the program of LINEs, and must drive DISTANCE
# scene units (10 cm each) ahead.
robot() {
  local key=$1 library=$2 filter=$3 cell=$4 name=$5 dist=$6 line
  shift 6
  # The browser stays open after a placement: Devices would close it.
  waitnow "ui devicebrowser/filter " 1 || click "ui toolbar/Devices"
  click "ui devicebrowser/filter"
  xdotool key End; xdotool key --repeat 30 --delay 20 BackSpace
  # The library's list comes from the service. A click on the library turns the carousel: only when the
  # robot is not listed yet, and once more if a loaded machine missed it.
  if ! waitnow "cell $cell " 3; then
    click "cell $library"
    waitnow "cell $cell " 20 || { click "cell $library"; waitnow "cell $cell " 30; } || bad "$key: no $cell in the $library library"
    click "ui devicebrowser/filter"
  fi
  xdotool type --delay 60 "$filter"
  # The filtered cell comes into the window's view (the list runs on past its right edge); the click goes
  # there once it shows (a loaded machine may miss the click while it lays the list out: clicked again, as a
  # user would).
  local i cx
  for i in $(seq 450); do
    cx=$(xy "cell $cell" | awk '{print $1}')
    [ -n "$cx" ] && [ "$cx" -lt $((WIDTH - 150)) ] && break
    sleep 0.1
  done
  sleep 1
  click "cell $cell"
  waitnow "device $name " 20 || click "cell $cell"
  if waitnow "device $name " 30; then step "$key placed from Devices"; else bad "$key was not placed"; return; fi
  # Placed, it is the selected device: its panel offers the program kinds.
  click "ui objectpanel/progpanel/progdropdown"
  click "item Python" && waitgone "item " 5
  click "ui objectpanel/progpanel/progedit"
  if ! waitnow "ui pythonpanel/close " 15; then bad "$key: the Python editor did not open"; return; fi
  # Below the start program the editor holds.
  click "ui pythonpanel/pythonprog"
  xdotool key ctrl+End Return
  # Each line typed to its end and Return, as a pupil types it: a word typed out closes the completion
  # list, so Return breaks the line.
  for line in "$@"; do
    xdotool type --delay 50 "$line"
    sleep 0.3
    xdotool key Return
    sleep 0.3
  done
  shot "$key-typed"
  click "ui pythonpanel/close"
  waitgone "ui pythonpanel/close " 10 || bad "$key: the Python editor did not close"
  local start moved on off ok=0
  start=$(pose "$name")
  shot "$key-before"
  on=$(count "physics on")
  click "ui toolbar/Run"
  # The scene's hold-back after a placement may not be over yet: the run waits for it.
  waitmore "physics on" "$on" 60 || bad "$key: physics did not come on"
  for i in $(seq 200); do
    moved=$(pose "$name")
    ok=$(/usr/bin/python3 -c "a=list(map(float,'$start'.split())); b=list(map(float,'$moved'.split())); print(int(((a[0]-b[0])**2+(a[2]-b[2])**2)**0.5 >= $dist))" 2>/dev/null)
    [ "$ok" = 1 ] && break
    sleep 0.1
  done
  shot "$key-after"
  off=$(count "physics off")
  click "ui toolbar/Stop"
  # Ahead: the way it faced when placed, within 15 degrees, its heading kept within 10.
  if /usr/bin/python3 - "$start" "$moved" "$dist" <<'PY'; then
import math, sys
a, b, d = [float(v) for v in sys.argv[1].split()], [float(v) for v in sys.argv[2].split()], float(sys.argv[3])
dx, dz = b[0] - a[0], b[2] - a[2]
far = math.hypot(dx, dz)
off = abs((math.degrees(math.atan2(dx, dz)) - a[3] + 180) % 360 - 180)
turn = abs((b[3] - a[3] + 180) % 360 - 180)
sys.exit(0 if far >= d and off <= 15 and turn <= 10 else 1)
PY
    step "$key drove ahead as its program says ($start -> $moved)"
  else
    bad "$key did not drive ahead $dist units ($start -> $moved)"
  fi
  waitmore "physics off" "$off" 15
  # New for the next robot; the scene was changed, so it asks first.
  click "ui toolbar/New"
  waitnow "ui confirmerasecurrent/yes " 5 && click "ui confirmerasecurrent/yes"
  waitnow "devices 0" 15 || bad "New left $(now devices) after $key"
}

robot mbot Robots mBot mBot mbot.mbot#1 0.6 "import mbot" "mbot.rightled(0, 100, 0)" "while True: mbot.mot(50, 50)"
robot dash Robots Dash Dash robot.dash#1 0.6 "import dash" "dash.headangle(90)" "dash.showeye(7)" "while True: dash.mot(20, 20)"
robot minibot Robots Minibot Minibot robot.minibot#1 0.4 "import ruveviz" "ruveviz.color(100, 50, 0)" "while True: ruveviz.mot(50, 50)"
robot vized Vized quatre Voiture_quatre_moteurs Vized#1 0.8 "import vized" "vized.motor1.setpower(50)" "vized.motor2.setpower(50)" \
  "vized.motor3.setpower(-50)" "while True: vized.motor4.setpower(-50)"
robot beetle Robots six Marcheur_six_pattes Beetle#1 0.5 "import beetle" "beetle.leftwheel.setpower(100)" \
  "while True: beetle.rightwheel.setpower(100)"

if [ ${#failed[@]} -eq 0 ]; then
  echo "robots window check passed"
  exit 0
fi
echo "robots window check: ${#failed[@]} steps failed"
[ -n "$keep" ] && mkdir -p "$keep" && gzip -c "$log" >"$keep/app.log.gz"
exit 1
