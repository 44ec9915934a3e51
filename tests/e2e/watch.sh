# Sourced by the window checks that drive the main scene as a pupil does, started as ./run starts it
# (tools/start.sh on an empty data folder: a local account, the shipped devices imported, the service, then the
# simulator with --scene main). The app runs "realtime N watch lesson", which prints what a check needs to find
# on the screen (scene, buttons, cells, devices...); every wait below polls those lines.
# watch_start needs $src, $bin, $work (tests/xvfb.sh's xvfb_workdir) and a started X server (watch_window
# below does all of it); $keep (a folder, or empty) keeps the screenshots, named "$shotprefix-NAME.png".
# usage: watch_start SIZE [SECONDS]   (SIZE like 1280x800; the watch runs SECONDS, default 600)
#        then X Y WIDTH HEIGHT are the window's, $log its printed lines.
watch_start() {
  # tools/start.sh runs build/bin of its checkout: a checkout of links with this build's programs.
  local tree=$work/tree port
  mkdir -p "$tree/build"
  ln -s "$src/tools" "$tree/tools"
  ln -s "$src/data" "$tree/data"
  ln -s "$bin" "$tree/build/bin"
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  echo "realtime ${2:-600} watch lesson" >"$work/watch.vsc"
  log=$work/app.log
  VANTOR_DATA_DIR="$work/data" VANTOR_PORT=$port SDL_AUDIODRIVER=dummy \
    bash "$tree/tools/start.sh" --size "$1" --scene main --script "$work/watch.vsc" >"$log" 2>&1 &
  apid=$!
  trap 'watch_stopall; xvfb_cleanup' EXIT
  local win
  win=$(xvfb_window '^Vantor$' 90) || { echo "FAIL: no window"; cat "$log"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
}
# watch_window SIZE: a private X server of that size with the app's window on it, its device list loaded
# and its toolbar shown (SIZE like 1280x800).
watch_window() {
  xvfb_need Xvfb xdotool import /usr/bin/python3
  xvfb_workdir
  xvfb_start "${1}x24" || exit 1
  watch_start "$1"
  waitfor "banner 0" 60 || { echo "FAIL: the device list did not load"; tail -50 "$log"; exit 1; }
  waitnow "ui toolbar/Run " 10
}
# start.sh's children (the service and the app) go with it.
watch_stopall() {
  local p
  for p in $(pgrep -P "$apid" 2>/dev/null); do kill "$p" 2>/dev/null; done
}

failed=()
step() { echo "ok   [${SECONDS}s] $1"; }
bad() { echo "FAIL [${SECONDS}s] $1"; failed+=("$1"); }
# cur: the lines the app printed last (from its last "scene" line on), without their frame prefix.
cur() { tac "$log" | sed '/\] scene /q' | tac | sed 's/^\[frame [0-9]* t=[0-9.]*\] //'; }
# now WHAT: the current line starting with WHAT.
now() { cur | grep -a "^$1" | tail -1; }
# waitfor REGEX [SECONDS]: a printed line matching REGEX (after the frame prefix), ever.
waitfor() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    grep -aEq "^\[frame [0-9]+ t=[0-9.]+\] ($1)" "$log" && return 0
    sleep 0.1
  done
  return 1
}
# waitnow REGEX [SECONDS]: a current line matching REGEX.
waitnow() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    cur | grep -aEq "^($1)" && return 0
    sleep 0.1
  done
  return 1
}
# waitgone REGEX [SECONDS]: no current line matches REGEX.
waitgone() {
  local i
  for i in $(seq $((${2:-20} * 10))); do
    cur | grep -aEq "^($1)" || return 0
    sleep 0.1
  done
  return 1
}
# count REGEX: how many printed lines match.
count() { grep -aEc "^\[frame [0-9]+ t=[0-9.]+\] ($1)" "$log"; }
# waitmore REGEX N [SECONDS]: more than N printed lines match.
waitmore() {
  local i
  for i in $(seq $((${3:-20} * 10))); do [ "$(count "$1")" -gt "$2" ] && return 0; sleep 0.1; done
  return 1
}
# xy WHAT: the window point of the current "WHAT X Y" line.
xy() { now "$1 " | awk '{print $(NF-1), $NF}'; }
# box WHAT: "X Y W H" of the current "WHAT at X Y W H" line (block editor blocks and slots).
box() { now "$1 at " | awk '{print $(NF-3), $(NF-2), $(NF-1), $NF}'; }
clickat() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.3; }
# click WHAT: a click on the place printed for WHAT ("ui toolbar/Run", "cell Robots", ...), once shown.
# The place is read again when its line went between the wait and the read (a panel laid out anew).
click() {
  local at try
  for try in 1 2 3; do
    waitnow "$1 " 15 || break
    at=$(xy "$1")
    [ -n "$at" ] && { clickat $at; return 0; }
    sleep 0.2
  done
  echo "     (no $1 on the screen)"
  return 1
}
# dragfrom X1 Y1 X2 Y2: a press, moved in ten steps, released (window pixels).
dragfrom() {
  local k
  xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool mousedown 1; sleep 0.2
  for k in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((X + $1 + ($3 - $1) * k / 10)) $((Y + $2 + ($4 - $2) * k / 10)); sleep 0.05
  done
  sleep 0.2; xdotool mouseup 1; sleep 0.3
}
shot() { import -window root "$work/$1.png" 2>/dev/null; [ -n "$keep" ] && mkdir -p "$keep" && cp "$work/$1.png" "$keep/$shotprefix-$1.png"; }
# pose NAME: "x y z heading" of the device's current line.
pose() { now "device $1 " | awk '{print $3, $4, $5, $7}'; }
near() { /usr/bin/python3 -c "import sys; a=list(map(float,'$1'.split())); b=list(map(float,'$2'.split())); sys.exit(0 if a and b and max(abs(a[i]-b[i]) for i in range(3)) <= $3 else 1)" 2>/dev/null; }
# waitpose NAME POSE TOLERANCE [SECONDS]: the device stands at POSE.
waitpose() {
  local i
  for i in $(seq $((${4:-10} * 10))); do near "$(pose "$1")" "$2" "$3" && return 0; sleep 0.1; done
  return 1
}
# blocks NAME: the number of blocks of the device's program.
blocks() { now "blocks $1 " | awk '{print $3}'; }
