#!/usr/bin/env bash
# A Manager's tutorial in a real window (1280 x 800) on a private X server: the speaker's welcome over the
# dimmed screen and its green button clicked with xdotool, the menu step (the arrow under Play, Play lifted
# above the dimming) and Play clicked, the final message and its button. Positions come from the layout
# lines the app prints; root-window screenshots are checked by pixel rules and kept.
# usage: tutorial_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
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
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account author >/dev/null || exit 1
(umask 077; printf 'author\n%s\n' "$pw" > "$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >/dev/null 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
cat > "$work/tuto.vsc" <<VSC
wait idle
place Manager 0 0.2 0
pyfile Manager#1 $src/tests/e2e/scripts/manager/tutorial.py
mode player
realtime 120 watch tuto
VSC
"$bin/vantor" --size 1280x800 --data-dir "$work/app" --scene main --script "$work/tuto.vsc" >"$work/app.log" 2>&1 &
apid=$!
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/app.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
fail=0
shot() { sleep 0.4; import -window root "$work/$1.png" 2>/dev/null; }
# The centre of the last layout line of NAME printed after the line matching AFTER.
centre() {
  awk -v after="$2" -v name="$1" 'index($0, after) { on = 1 } on && $2 == "layout" && $3 == name && $6 > 0 { x = $4 + $6 / 2; y = $5 + $7 / 2 } END { if (x != "") printf "%d %d\n", x, y }' \
    <(sed 's/^\[[^]]*\] //' "$work/app.log")
}
clickat() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.3; xdotool click 1; sleep 0.3; }
step() {  # step WAITREGEX WHAT: waits for the line, or fails the check
  xvfb_waitline "$work/app.log" "$1" "${3:-40}" || { echo "FAIL: $2"; cat "$work/app.log"; exit 1; }
}
# Programs start with physics, 10 s after the scene opened; the speaker grows for a second.
step "tuto open speaker Bienvenue" "the welcome did not open" 60
sleep 2
shot speaker
read gx gy < <(centre green "tuto open speaker Bienvenue")
[ -n "${gx:-}" ] || { echo "FAIL: no layout of the green button"; cat "$work/app.log"; exit 1; }
clickat "$gx" "$gy"
step "tuto event 1" "the green button was clicked, no event"
step "tuto open menu" "the menu step did not open"
sleep 1.5
shot menu
read tx ty < <(centre target "tuto open menu")
read ax ay < <(centre arrow "tuto open menu")
[ -n "${tx:-}" ] || { echo "FAIL: no layout of Play"; cat "$work/app.log"; exit 1; }
clickat "$tx" "$ty"
step "tuto event 100" "Play was clicked, no event"
step "tuto open speaker Bravo" "the final message did not open"
sleep 2
shot final
read gx gy < <(centre green "tuto open speaker Bravo")
clickat "$gx" "$gy"
step "tuto open blocker" "the final button was clicked, the tutorial did not end"
shot blocker
/usr/bin/python3 - "$work" "$X" "$Y" "$WIDTH" "$HEIGHT" "$tx" "$ty" "${ax:-0}" "${ay:-0}" <<'PY' || fail=1
import sys, subprocess
work, X, Y, W, H, tx, ty, ax, ay = sys.argv[1], *map(int, sys.argv[2:])
def pixels(name, x0, y0, x1, y1):
    raw = subprocess.run(["convert", f"{work}/{name}.png", "-crop", f"{x1-x0}x{y1-y0}+{X+x0}+{Y+y0}", "rgb:-"],
                         capture_output=True).stdout
    return [(raw[i], raw[i+1], raw[i+2]) for i in range(0, len(raw) - 2, 3)]
def mean(px): return sum(sum(p) for p in px) / (3 * max(1, len(px)))
bad = 0
# The 3D view behind the speaker is dimmed while a step is shown, and lit again after the last one.
view = (W // 2 - 200, H // 2 - 150, W // 2 + 200, H // 2 + 50)
dim, lit = mean(pixels("speaker", *view)), mean(pixels("blocker", *view))
if not dim < 0.7 * lit:
    print(f"FAIL: the screen is not dimmed behind the speaker ({dim:.0f} vs {lit:.0f})"); bad = 1
# The speaker's green button.
green = [p for p in pixels("speaker", 0, H // 2, W, H) if p[1] > 150 and p[0] < 140 and p[2] < 140]
if len(green) < 200:
    print(f"FAIL: no green button on the speaker ({len(green)} pixels)"); bad = 1
# The menu step: Play lifted, as bright as undimmed, and the yellow arrow below it.
play = mean(pixels("menu", tx - 10, ty - 8, tx + 10, ty + 8))
if play < 120:
    print(f"FAIL: Play is not lifted above the dimming (brightness {play:.0f})"); bad = 1
yellow = [p for p in pixels("menu", 0, 0, W, H // 2) if p[0] > 120 and p[1] > 90 and p[0] > p[2] + 80]
if len(yellow) < 100:
    print(f"FAIL: no arrow on the menu step ({len(yellow)} pixels)"); bad = 1
sys.exit(bad)
PY
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
kill $apid 2>/dev/null; wait $apid 2>/dev/null; apid=
[ $fail -eq 0 ] && echo "tutorial window checks passed"
exit $fail
