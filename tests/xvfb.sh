# Sourced by the window checks. xvfb_start starts a private X server (it picks a free display and names it
# on fd 3, so checks started side by side never share one), sets DISPLAY and xpid, and returns once the
# server answers a client: on a loaded machine that can take several seconds after the display is named,
# and an app started earlier silently falls back to an invisible window. Needs $work.
# usage: xvfb_start [SCREEN]   (SCREEN like 1024x768x24)
xvfb_start() {
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  local i
  for i in $(seq 400); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=:$(head -1 "$work/display")
  for i in $(seq 300); do xdotool getmouselocation >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: the X server $DISPLAY does not answer"; cat "$work/xvfb.log"; return 1
}

# The first window whose name matches PATTERN, waited for up to SECONDS (default 30); empty if none.
# usage: win=$(xvfb_window PATTERN [SECONDS])
xvfb_window() {
  local i w
  for i in $(seq $((${2:-30} * 10))); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
