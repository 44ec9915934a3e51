# Sourced by the device editor's window checks: starts the editor on a private X server with the driver
# watching the given panels, and clicks its controls at the positions its "control" lines print.
# usage: editor_window SCREEN APP_SIZE SECONDS WATCHED   (sets work, apid, win, X, Y, WIDTH, HEIGHT, fail)
. "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
editor_window() {
  xvfb_need Xvfb xdotool import convert
  xvfb_workdir
  xvfb_start "$1" || exit 1
  fail=0
  echo "realtime $3 watch $4" >"$work/watch.script"
  SDL_AUDIODRIVER=dummy "$bin/vantor" --scene deviceeditor --size "$2" --data-dir "$work/app" \
    --script "$work/watch.script" >"$work/out.txt" 2>"$work/err.txt" &
  apid=$!
  xvfb_waitline "$work/out.txt" "\] control preview:body.body " 60 || { echo "FAIL: no editor"; cat "$work/err.txt"; exit 1; }
  win=$(xvfb_window Vantor) || { echo "FAIL: no window"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
  sleep 1
}
# The screen position of a control's centre, from its last printed line.
at() {
  sed 's/^\[frame [^]]*\] //' "$work/out.txt" | grep -F "control $1 " | tail -1 | awk -v ox="$X" -v oy="$Y" '{ printf "%d %d", ox + $3 + $5 / 2, oy + $4 + $6 / 2 }'
}
click() {
  local p
  p=$(at "$1")
  [ -n "$p" ] || { echo "FAIL: no control $1"; fail=1; return 1; }
  xdotool mousemove $p; sleep 0.2; xdotool click 1; sleep 0.5
}
# Waits up to 15 s for a printed line (after the driver's frame prefix), given as a fixed text.
expect() {
  local i
  for i in $(seq 150); do sed 's/^\[frame [^]]*\] //' "$work/out.txt" | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "FAIL: no line $1"; fail=1
}
