# Sourced by the administration window checks, after tests/menu/xvfb_start.sh: the app started as a user
# starts it, and clicks on the controls its screens print. Needs $bin and $work; sets fail.
fail=0

# The app on its launch screen in a window of SIZE, its data in DATA_DIR (default $work/app), its output in
# $work/out.txt and errors in $work/err.txt: sets apid, win and the window's X Y WIDTH HEIGHT.
# usage: admin_launch SIZE [DATA_DIR]
admin_launch() {
  "$bin/vantor" --size "$1" --data-dir "${2:-$work/app}" >"$work/out.txt" 2>"$work/err.txt" &
  apid=$!
  xvfb_waitline "$work/out.txt" "^control startbutton " 30 || { echo "FAIL: no launch screen"; cat "$work/err.txt"; exit 1; }
  win=$(xvfb_window '^Vantor$')
  [ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
  sleep 1
}

click() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.4; }
# The middle of a control the screens print ("control NAME X Y W H", window pixels), its latest place.
control() {
  xvfb_waitline "$work/out.txt" "^control $1 " 20 || { echo "FAIL: no control $1"; fail=1; return 1; }
  grep "^control $1 " "$work/out.txt" | tail -1 | awk -v ox="$X" -v oy="$Y" '{printf "%d %d", ox + $3 + $5 / 2, oy + $4 + $6 / 2}'
}
mark=0
# A press first notes how far the output went: what it causes is looked for after that.
press() { local p; p=$(control "$1") && mark=$(wc -l < "$work/out.txt") && click $p; }
# A line matching REGEX after the last press, waited for up to TENTHS tenths of a second (default 200).
# usage: after REGEX [TENTHS]
after() {
  local i
  for i in $(seq ${2:-200}); do tail -n +$((mark + 1)) "$work/out.txt" | grep -Eq "$1" && return 0; sleep 0.1; done
  return 1
}
# A root-window screenshot NAME.png in $work, and in $keep when that is set.
shot() {
  sleep 0.6
  import -window root "$work/$1.png"
  [ -n "${keep:-}" ] && mkdir -p "$keep" && cp "$work/$1.png" "$keep/"
}
