#!/usr/bin/env bash
# The shipped content in a real window (1280 x 800) on a private X server, driven with xdotool at positions
# a headless run of the same layout prints: a pupil of a class opens the first rover course from the
# service (its course and rover drawn, the pupil's Play pressed), the same pupil lands the rover on Mars
# (Play, then the welcome box's OK, both clicked; the program lets the crane down until both steps are
# reported), and the scene editor's help button opens its panel of links. Root-window screenshots are checked by pixel rules and kept.
# usage: examples_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import convert /usr/bin/python3
xvfb_workdir
xvfb_start 1280x800x24 || exit 1
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account teacher >/dev/null || exit 1
(umask 077; printf 'teacher\n%s\n' "$pw" > "$work/cred")
bash "$src/tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null || { echo "FAIL: import"; exit 1; }
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >/dev/null 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
"$bin/vantor-scene" group g1 "Parcours;Atterrissage" >/dev/null && "$bin/vantor-scene" pupil g1:ann code-ann >/dev/null ||
  { echo "FAIL: class"; exit 1; }
# Where the buttons are in this layout (window pixels, y from the bottom as the driver prints them).
printf 'wait idle\nclickui toolbar/Help\nmode player\nclickui playtoolbox/play\n' >"$work/where.vsc"
"$bin/vantor" --headless --size 1280x800 --data-dir "$work/where" --scene main --script "$work/where.vsc" >"$work/where.log" 2>&1
at() { awk -v w="$1" '$4 == "clicked" && $5 == w && $6 == "at" { x = $7; y = $8 } END { if (x != "") print x, y }' "$work/where.log"; }
read hx hy < <(at toolbar/Help)
read px py < <(at playtoolbox/play)
cp "$src/tests/e2e/examples/land.py" "$work/"
printf 'wait idle\npupil g1:ann code-ann\nmode player\nload Atterrissage_sur_Mars\nwait idle\npyfile Pilote land.py\nrun\nseconds 12\nclicktext OK\n' >"$work/where2.vsc"
"$bin/vantor" --headless --size 1280x800 --data-dir "$work/where2" --scene main --script "$work/where2.vsc" >"$work/where.log" 2>&1
read ox oy < <(at OK)
[ -n "${hx:-}" ] && [ -n "${px:-}" ] && [ -n "${ox:-}" ] || { echo "FAIL: no positions"; cat "$work/where.log"; exit 1; }
fail=0
shot() { sleep 0.5; import -window root "$work/$1.png" 2>/dev/null; }
run() {  # run NAME SCRIPT-LINES: the app in the window; waits for its window
  printf '%b' "$2" >"$work/$1.vsc"
  "$bin/vantor" --size 1280x800 --data-dir "$work/app-$1" --scene main --script "$work/$1.vsc" >"$work/$1.log" 2>&1 &
  apid=$!
  win=$(xvfb_window Vantor)
  [ -n "$win" ] || { echo "FAIL: no window"; cat "$work/$1.log"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
}
clickat() { xdotool mousemove $((X + $1)) $((Y + HEIGHT - $2)); sleep 0.3; xdotool click 1; sleep 0.3; }
# A pupil opens the course; the rover and the course's readings come; Play pressed.
run course 'wait idle\npupil g1:ann code-ann\nmode player\nload Parcours_rover_1\nwait idle\nrealtime 150 watch challenge\n'
xvfb_waitline "$work/course.log" "challenge steps 4" 120 || { echo "FAIL: the course's challenge did not start"; cat "$work/course.log"; fail=1; }
sleep 1
shot course
clickat "$px" "$py"
xvfb_waitline "$work/course.log" "chrono 0 1: 00:00:0[1-9]" 60 || { echo "FAIL: Play did not start the chronometer"; tail -20 "$work/course.log"; fail=1; }
shot course-play
kill $apid 2>/dev/null; wait $apid 2>/dev/null
# The landing: Play, the welcome box's OK (Mars gravity), then the descent until the rover stands still.
run landing 'wait idle\npupil g1:ann code-ann\nmode player\nload Atterrissage_sur_Mars\nwait idle\npyfile Pilote land.py\nrealtime 400 watch challenge\n'
# As on the course, the scene starts on its own and its challenge with it; Play starts the pupil's program again.
xvfb_waitline "$work/landing.log" "challenge steps 2" 120 || { echo "FAIL: the landing's challenge did not start"; cat "$work/landing.log"; fail=1; }
sleep 1
clickat "$px" "$py"
sleep 1
shot landing-box
clickat "$ox" "$oy"
sleep 4
shot landing-descent
# A loaded machine draws few frames a second: the descent then takes minutes of wall time.
xvfb_waitline "$work/landing.log" "report 2/2" 300 || { echo "FAIL: the rover did not land"; tail -30 "$work/landing.log"; fail=1; }
shot landing-done
kill $apid 2>/dev/null; wait $apid 2>/dev/null
# The scene editor's help button and its panel.
run help 'wait idle\nrealtime 25 watch help\n'
xvfb_waitline "$work/help.log" "help button 1 panel 0" 20 || { echo "FAIL: no help button"; cat "$work/help.log"; fail=1; }
shot editor
clickat "$hx" "$hy"
xvfb_waitline "$work/help.log" "help button 1 panel 1" 10 || { echo "FAIL: the help button did not open the panel"; cat "$work/help.log"; fail=1; }
shot help
kill $apid 2>/dev/null; wait $apid 2>/dev/null
/usr/bin/python3 - "$work" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY' || fail=1
import sys, subprocess
work, X, Y, W, H = sys.argv[1], *map(int, sys.argv[2:])
def pixels(name, x0, y0, x1, y1):
    raw = subprocess.run(["convert", f"{work}/{name}.png", "-crop", f"{x1-x0}x{y1-y0}+{X+x0}+{Y+y0}", "rgb:-"],
                         capture_output=True).stdout
    return [(raw[i], raw[i+1], raw[i+2]) for i in range(0, len(raw) - 2, 3)]
bad = 0
# The course's Mars ground fills the view: red well above green and blue.
view = pixels("course", 100, 200, W - 100, H - 50)
red = sum(1 for r, g, b in view if r > g + 40 and r > b + 50)
if red < 0.5 * len(view):
    print(f"FAIL: the course's ground is not drawn ({red} of {len(view)} red pixels)"); bad = 1
# The course's texts (white) top left.
white = sum(1 for p in pixels("course", 10, 50, 260, 140) if min(p) > 230)
if white < 80:
    print(f"FAIL: no checkpoint readings ({white} white pixels)"); bad = 1
# The landing's welcome box (dark, in the middle) is there before its OK and gone after; the ground is red.
def darkshare(name):
    box = pixels(name, W // 2 - 200, H // 2 - 60, W // 2 + 200, H // 2 + 40)
    return sum(1 for p in box if max(p) < 60) / len(box)
if darkshare("landing-box") < 0.6 or darkshare("landing-descent") > 0.3:
    print(f"FAIL: the welcome box ({darkshare('landing-box'):.2f} dark before OK, {darkshare('landing-descent'):.2f} after)"); bad = 1
ground = pixels("landing-done", 100, H - 200, W - 100, H - 60)
if sum(1 for r, g, b in ground if r > g + 40 and r > b + 50) < 0.5 * len(ground):
    print("FAIL: the landing's ground is not drawn"); bad = 1
# The help panel: a pale panel in the middle that was not there before, with its buttons' dark labels.
before, after = pixels("editor", W // 2 - 150, H // 2 - 120, W // 2 + 150, H // 2 + 120), pixels("help", W // 2 - 150, H // 2 - 120, W // 2 + 150, H // 2 + 120)
pale = sum(1 for p in after if min(p) > 225)
changed = sum(1 for a, b in zip(before, after) if sum(abs(x - y) for x, y in zip(a, b)) > 60)
if pale < 0.2 * len(after) or changed < 0.3 * len(after):
    print(f"FAIL: no help panel ({pale} pale, {changed} changed of {len(after)})"); bad = 1
dark = sum(1 for p in after if max(p) < 90)
if dark < 200:
    print(f"FAIL: the panel has no labels ({dark} dark pixels)"); bad = 1
sys.exit(bad)
PY
[ -n "$keep" ] && { mkdir -p "$keep"; cp "$work"/*.png "$keep"/; }
[ $fail -eq 0 ] || cp "$work"/*.log "${keep:-/tmp}"/ 2>/dev/null
[ $fail -eq 0 ] && echo "examples window check passed"
exit $fail
