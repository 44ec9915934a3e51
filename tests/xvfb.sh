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

# Compares the window's part of a root screenshot with a reviewed reference, both halved to keep the
# references small: at most BUDGET percent (default 2) of the pixels may be off by more than 10 %.
# VANTOR_UPDATE_REFERENCES=1 writes the reference instead (then look at it before committing it).
# Needs the window's X Y WIDTH HEIGHT (xdotool getwindowgeometry --shell) and $work.
# usage: xvfb_compare SHOT REF [BUDGET]
xvfb_compare() {
  local shot=$1 ref=$2 budget=${3:-2} crop off total
  crop="$work/cmp-$(basename "$ref")"
  convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -resize 50% "$crop" || { echo "FAIL: cannot crop $shot"; return 1; }
  if [ -n "${VANTOR_UPDATE_REFERENCES:-}" ]; then
    mkdir -p "$(dirname "$ref")" && cp "$crop" "$ref" && echo "reference written: $ref"
    return 0
  fi
  [ -f "$ref" ] || { echo "FAIL: no reference $ref"; return 1; }
  [ "$(identify -format "%wx%h" "$crop")" = "$(identify -format "%wx%h" "$ref")" ] \
    || { echo "FAIL: $(basename "$ref"): the window is not the reference's size"; return 1; }
  off=$(compare -metric AE -fuzz 10% "$crop" "$ref" null: 2>&1)
  total=$(identify -format "%[fx:w*h]" "$ref")
  awk -v o="$off" -v t="$total" -v b="$budget" 'BEGIN { exit !(o + 0 <= b / 100 * t) }' \
    || { echo "FAIL: $(basename "$ref") differs from its reference in $off of $total pixels"; return 1; }
}

# Waits until a line of FILE matches the extended regular expression, up to SECONDS (default 20).
# usage: xvfb_waitline FILE REGEX [SECONDS]
xvfb_waitline() {
  local i
  for i in $(seq $((${3:-20} * 10))); do grep -Eq "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# Skips the check (exit 77) unless every named tool is installed.
# usage: xvfb_need TOOL...
xvfb_need() {
  local t
  for t in "$@"; do command -v "$t" >/dev/null || { echo "skip: $t missing"; exit 77; }; done
}

# Makes the scratch folder $work and, on exit, stops what the check started — the app ($apid), a helper run
# ($hpid), the service ($spid), the X server ($xpid) — and removes $work.
# usage: xvfb_workdir
xvfb_workdir() {
  work=$(mktemp -d)
  trap xvfb_cleanup EXIT
}
xvfb_cleanup() {
  local p
  for p in ${apid:-} ${hpid:-} ${spid:-} ${xpid:-}; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
