#!/usr/bin/env bash
# The shipped first blocks tutorial in a real window (1280 x 800) on a private X server, done by a pupil of a
# class with xdotool clicks and a drag at the places the app prints: the welcome's Continue over the dimmed
# screen, Play pointed at and clicked, the block lesson (the window cut around the two blocks, the arrow, Stop
# drawn over the dimming while Play is in effect) and its print block dragged under the start block, the
# well done's OK; the tutorial closes. Root-window screenshots are checked by pixel rules and kept.
# usage: tutorialscene_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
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
"$bin/vantor-scene" group g1 "Tutoriel" >/dev/null && "$bin/vantor-scene" pupil g1:ann code-ann >/dev/null ||
  { echo "FAIL: class"; exit 1; }
printf 'wait idle\npupil g1:ann code-ann\nmode player\nload Tutoriel_premiers_blocs\nwait idle\nrealtime 150 watch tuto\n' >"$work/tuto.vsc"
"$bin/vantor" --size 1280x800 --data-dir "$work/app" --scene main --script "$work/tuto.vsc" >"$work/app.log" 2>&1 &
apid=$!
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/app.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
fail=0
shot() { sleep 0.4; import -window root "$work/$1.png" 2>/dev/null; }
# The last layout line of NAME printed after the line matching AFTER: "X Y W H" (window pixels).
box() {
  awk -v after="$2" -v name="$1" 'index($0, after) { on = 1 } on && $2 == "layout" && ($3 == name || ($3 " " $4) == name) && $(NF-1) > 0 { n = split($0, f, " "); r = f[n-3] " " f[n-2] " " f[n-1] " " f[n] } END { if (r != "") print r }' \
    <(sed 's/^\[[^]]*\] //' "$work/app.log")
}
centre() { box "$1" "$2" | awk '{ printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2 }'; }
clickat() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.3; }
dragfrom() {  # X1 Y1 X2 Y2: pressed, moved in ten steps, released (window pixels)
  local k
  xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool mousedown 1; sleep 0.2
  for k in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((X + $1 + ($3 - $1) * k / 10)) $((Y + $2 + ($4 - $2) * k / 10)); sleep 0.05
  done
  sleep 0.2; xdotool mouseup 1; sleep 0.3
}
step() {  # step WAITREGEX WHAT [SECONDS]: waits for the line, or fails the check
  xvfb_waitline "$work/app.log" "$1" "${3:-40}" || { echo "FAIL: $2"; tail -40 "$work/app.log"; kill $apid; exit 1; }
}
# Programs start with physics, 10 s after the scene opened; the speaker grows for a second.
step "tuto open speaker Bienvenue" "the welcome did not open" 90
sleep 2
shot welcome
read gx gy < <(centre green "tuto open speaker Bienvenue")
[ -n "${gx:-}" ] || { echo "FAIL: no layout of the green button"; tail -40 "$work/app.log"; exit 1; }
clickat "$gx" "$gy"
step "tuto event 1" "Continue was clicked, no event"
step "tuto open menu" "the menu step did not open"
sleep 1.5
shot menu
read tx ty < <(centre target "tuto open menu")
read px py pw ph < <(box target "tuto open menu")
read ax ay aw ah < <(box arrow "tuto open menu")
[ -n "${ax:-}" ] || { echo "FAIL: no layout of the menu arrow"; tail -40 "$work/app.log"; exit 1; }
clickat "$tx" "$ty"
step "tuto event 100" "Play was clicked, no event"
step "tuto open lesson" "the block lesson did not open"
sleep 2
shot lesson
# Read 5 s in: the speaker grows and the block view repaints at the window's slower frame rate.
sleep 3
shot lesson2
read b0x b0y b0w b0h < <(box "block 0" "tuto open lesson")
read b1x b1y b1w b1h < <(box "block 1" "tuto open lesson")
read p0x p0y p0w p0h < <(box panel0 "tuto open lesson")
read p2x p2y p2w p2h < <(box panel2 "tuto open lesson")
[ -n "${b1x:-}" ] && [ -n "${p2x:-}" ] || { echo "FAIL: no layout of the lesson"; tail -40 "$work/app.log"; exit 1; }
# The print block taken near its top-left corner and dropped with it at the start block's bottom-left.
dragfrom $((b1x + 8)) $((b1y + 8)) $((b0x + 8)) $((b0y + b0h + 8))
step "tuto open speaker Bravo" "the print block dragged under the start block did not end the lesson" 20
sleep 2
shot bravo
read gx gy < <(centre green "tuto open speaker Bravo")
clickat "$gx" "$gy"
step "tuto close" "OK was clicked, the tutorial did not close"
sleep 1
shot done
/usr/bin/python3 - "$work" "$X" "$Y" "$WIDTH" "$HEIGHT" "$b0x" "$b0y" "$b0w" "$b0h" "$b1x" "$b1y" "$b1w" "$b1h" \
  "$((p0y + p0h))" "$((p2x + p2w))" "$px" "$py" "$pw" "$ph" "$ax" "$ay" "$aw" "$ah" <<'PY' || fail=1
import sys, subprocess
work, X, Y, W, H, b0x, b0y, b0w, b0h, b1x, b1y, b1w, b1h, top, left, px, py, pw, ph, ax, ay, aw, ah = sys.argv[1], *map(int, sys.argv[2:])
def pixels(name, x0, y0, x1, y1):
    raw = subprocess.run(["convert", f"{work}/{name}.png", "-crop", f"{x1-x0}x{y1-y0}+{X+x0}+{Y+y0}", "rgb:-"],
                         capture_output=True).stdout
    return [(raw[i], raw[i+1], raw[i+2]) for i in range(0, len(raw) - 2, 3)]
def mean(px): return sum(sum(p) for p in px) / (3 * max(1, len(px)))
bad = 0
# The lesson: the window around the blocks is lit, the screen around it dimmed (left of the window and
# above it, against the same places once the tutorial closed).
inside = mean(pixels("lesson2", left + 5, top + 5, b0x - 5, b1y + b1h))
outl, outl_done = mean(pixels("lesson2", 10, top + 10, left - 10, b1y + b1h)), mean(pixels("done", 10, top + 10, left - 10, b1y + b1h))
if not (inside > 200 and outl < 0.7 * outl_done):
    print(f"FAIL: the lesson's window is not cut around the blocks (inside {inside:.0f}, left {outl:.0f} of {outl_done:.0f})"); bad = 1
# The start block (yellow) lit inside the window (the editor's program area may clip its right end).
def yellow(name, x0, y0, x1, y1, faint=False):
    return [p for p in pixels(name, x0, y0, x1, y1) if p[0] > 200 and p[1] > 150 and p[2] < (200 if faint else 90)]
lit = len(yellow("lesson2", b0x, b0y, b0x + b0w, b0y + b0h))
if lit < 1500:
    print(f"FAIL: the start block is not lit in the window ({lit} yellow pixels)"); bad = 1
# The arrow (yellow, fading as it glides) over the window, right of the blocks' left ends, in either shot.
area = (b1x + 30, top, W // 2 + 100, b1y + b1h + 80)
arrow = max(len(yellow(n, *area, faint=True)) - len(yellow(n, b0x + 30, b0y, b0x + b0w, b0y + b0h, faint=True)) for n in ("lesson", "lesson2"))
if arrow < 60:
    print(f"FAIL: no arrow in the lesson ({arrow} yellow pixels besides the start block)"); bad = 1
# The menu step: the arrow's bar (yellow, fading as it glides up, bobbing along itself) under Play, where
# the step put the arrow, 50 units of glide and 20 of bobbing around.
def bar(name):
    return [p for p in pixels(name, max(0, ax - 20), ay - 70, ax + aw + 20, ay + ah + 40) if p[0] > 90 and p[0] > p[2] + 50 and p[1] > 0.6 * p[0]]
if len(bar("menu")) < 150:
    print(f"FAIL: no arrow under Play on the menu step ({len(bar('menu'))} yellow pixels)"); bad = 1
# Stop drawn over the dimming while Play is in effect: the toolbar's Stop (right of Play) as bright as with no
# tutorial.
stop = (px + pw + 10, py + 2, px + 2 * pw + 6, py + ph - 2)
stop_l, stop_d = mean(pixels("lesson2", *stop)), mean(pixels("done", *stop))
if stop_l < 0.85 * stop_d:
    print(f"FAIL: Stop is dimmed during the lesson ({stop_l:.0f} vs {stop_d:.0f})"); bad = 1
# After the drag the print block sits under the start block: grey right below its bottom edge.
grey = [p for p in pixels("done", b0x + 12, b0y + b0h + 4, b0x + 60, b0y + b0h + 20) if abs(p[0] - p[1]) < 12 and 90 < p[0] < 170]
if len(grey) < 200:
    print(f"FAIL: the print block is not under the start block ({len(grey)} grey pixels)"); bad = 1
# The block editor laid out in the program area: the start block whole, its right end not under the text
# view; the editor's chosen mode button (cyan) below the player's toolbar at a readable size.
end = yellow("done", b0x + b0w - 30, b0y + b0h // 4, b0x + b0w - 4, b0y + b0h - 8)
if len(end) < 150:
    print(f"FAIL: the start block's right end is hidden in the program area ({len(end)} yellow pixels)"); bad = 1
cyan = [p for p in pixels("done", 0, 0, W // 2, H) if p[0] < 60 and p[1] > 200 and p[2] > 200]
if len(cyan) < 2500:
    print(f"FAIL: the editor's mode buttons do not show in the program area ({len(cyan)} cyan pixels)"); bad = 1
# The 3D view: the scene's mat covers the ground where it lies, without the ground showing through in stripes.
view = pixels("done", W // 2 + 60, 250, W - 80, 700)
ground = sum(1 for p in view if p[0] > 110 and abs(p[0] - p[2]) < 25 and abs(p[0] - p[1]) < 25)
if ground > 0.03 * len(view):
    print(f"FAIL: the ground shows through the mat ({ground} of {len(view)} pixels)"); bad = 1
sys.exit(bad)
PY
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/ && { [ $fail -eq 0 ] || cp "$work/app.log" "$keep"/; }
kill $apid 2>/dev/null; wait $apid 2>/dev/null; apid=
[ $fail -eq 0 ] && echo "tutorial scene window checks passed"
exit $fail
