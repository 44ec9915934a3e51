#!/usr/bin/env bash
# The launch and sign-in screens in a real window on a private X server, started as ./run starts the app
# (no --scene), against a fresh local service, every step an xdotool click or typing at the positions the
# app prints ("control" lines): the launch screen, a click to the sign-in screen, a wrong password (the
# failure panel), the theme button (the authored pictures), Ctrl+A, Ctrl+C and Ctrl+X in the password
# field (the clipboard keeps what it held), the right password typed from a file (never on a command line)
# and the main menu. Root screenshots of each are checked by pixel predicates. Then nothing holds the
# password: no file of the data and temporary folders, no output of the app or the service, neither
# process's command line or environment. Last, tools/start.sh on an empty data folder, as a new user runs
# ./run: the launch screen, the local account signed in through the launch text, the main menu; Quit, and
# the sign-in screen's local account button signs it in again with one click.
# usage: signin_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
keep=${3:-}
. "$src/tests/xvfb.sh"
xvfb_need Xvfb xdotool xclip import convert /usr/bin/python3
xvfb_workdir
xvfb_start 1024x768x24 || exit 1
fail=0
bad() { echo "FAIL: $1"; fail=1; }
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp SDL_AUDIODRIVER=dummy
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account teacher >/dev/null || exit 1
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
VANTOR_SERVER="http://127.0.0.1:$port" "$bin/vantor" --size 960x600 --data-dir "$work/app" >"$work/app.out" 2>"$work/app.err" &
apid=$!
waitline() { xvfb_waitline "$work/app.out" "$1" "${2:-20}"; }
waitline '^control startbutton ' 30 || { bad "no launch screen"; cat "$work/app.out" "$work/app.err"; exit 1; }
win=$(xvfb_window '^Vantor$') || { bad "no window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# The centre of a control, in root coordinates, from its last "control" line.
out=$work/app.out
at() { grep -a "^control $1 " "$out" | tail -1 | awk -v x="$X" -v y="$Y" '{ printf "%d %d", x + $3 + $5 / 2, y + $4 + $6 / 2 }'; }
click() {
  local p
  p=$(at "$1")
  [ -n "$p" ] || { bad "no control $1"; return 1; }
  xdotool mousemove $p; sleep 0.2; xdotool click 1; sleep 0.4
}
shot() { sleep 0.8; import -window root "$work/$1.png"; }
# count SHOT X0 Y0 W H PREDICATE: pixels of a window rectangle for which the predicate on r, g, b holds.
count() {
  /usr/bin/python3 - "$work/$1.png" $((X + $2)) $((Y + $3)) "$4" "$5" "$6" <<'PY'
import subprocess, sys
f, x, y, w, h, pred = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
raw = subprocess.run(["convert", f, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                     capture_output=True).stdout
print(sum(1 for i in range(0, len(raw) - 2, 3) if eval(pred, {}, {"r": raw[i], "g": raw[i + 1], "b": raw[i + 2]})))
PY
}
orange='r > 200 and 90 < g < 190 and b < 90'
light='r > 225 and g > 225 and b > 225'

# Scene 0: the themed logo (orange) above the start caption.
grep -q "^scene 0 start" "$work/app.out" || bad "no scene 0 line"
shot start
[ "$(count start 380 60 200 110 "$orange")" -gt 2000 ] || bad "start.png: no themed logo"
click startbutton
waitline '^scene 1 login' || bad "a click on the launch screen did not open the sign-in screen"
waitline '^control loginbutton ' || bad "no sign-in controls"
sleep 0.5

# A wrong password: the failure panel with its message; the name stays.
click name
xdotool type --delay 30 teacher
click password
printf 'not it' >"$work/wrong"
xdotool type --delay 30 --file "$work/wrong"
click loginbutton
waitline '^login failed NO2' 20 || bad "no failure for a wrong password"
shot failed
# The panel (520 x 190 reference units about the centre) is light, the blue background is not.
[ "$(count failed 300 240 360 100 "$light")" -gt 20000 ] || bad "failed.png: no failure panel"
[ "$(count failed 300 240 360 100 'r > 120 and g < 80 and b < 80')" -gt 50 ] || bad "failed.png: no message"
click failedok
sleep 0.3

# The theme button: the sign-in screen again, with the authored pictures (no orange discs on its buttons).
n=$(grep -c '^scene 1 login' "$work/app.out")
themed=$(count failed 0 440 960 80 "$orange")
click theme
for i in $(seq 100); do [ "$(grep -c '^scene 1 login' "$work/app.out")" -gt "$n" ] && break; sleep 0.1; done
shot authored
authored=$(count authored 0 440 960 80 "$orange")
[ "$themed" -gt 1000 ] && [ "$authored" -lt 50 ] || bad "the theme button did not switch the pictures ($themed, $authored)"

# The clipboard keeps what it held through Ctrl+A, Ctrl+C and Ctrl+X in the password field.
printf 'clip-before' | xclip -selection clipboard 2>/dev/null
printf 'primary-before' | xclip -selection primary 2>/dev/null
printf '%s' "$pw" >"$work/pw"
click password
xdotool type --delay 30 --file "$work/pw"
xdotool key ctrl+a ctrl+c; sleep 0.3
xdotool key ctrl+x; sleep 0.3
[ "$(xclip -o -selection clipboard 2>/dev/null)" = "clip-before" ] || bad "the clipboard changed"
[ "$(xclip -o -selection primary 2>/dev/null)" = "primary-before" ] || bad "the primary selection changed"
xdotool key ctrl+a BackSpace
xdotool type --delay 30 --file "$work/pw"
rm -f "$work/pw" "$work/wrong"
click loginbutton
waitline '^scene 2 menu' 20 || { bad "the sign-in did not open the menu"; cat "$work/app.out"; }
waitline '^control leveleditor ' 10
shot menu
# The menu's panels (light) where the sign-in screen had none.
[ "$(count menu 60 150 230 70 "$light")" -gt 5000 ] || bad "menu.png: no menu panels"

# Nothing holds the password.
for p in $apid $spid; do
  for f in cmdline environ; do
    tr '\0' '\n' <"/proc/$p/$f" | grep -qF -- "$pw" && bad "the password is in /proc/$p/$f"
  done
done
grep -rqF -- "$pw" "$work/app" "$work/tmp" "$work/server" 2>/dev/null && bad "the password is in a file: $(grep -rlF -- "$pw" "$work/app" "$work/tmp" "$work/server")"
grep -qF -- "$pw" "$work/app.out" "$work/app.err" "$work/server.log" && bad "the password is in an output"
for sel in clipboard primary; do xclip -o -selection $sel 2>/dev/null | grep -qF -- "$pw" && bad "the password is on the $sel"; done
kill $apid; wait $apid 2>/dev/null; apid=
kill $spid; wait $spid 2>/dev/null; spid=

# ./run as a new user: tools/start.sh on an empty data folder signs the local account in through the
# launch text; the menu opens without a click.
tree=$work/tree
mkdir -p "$tree/build"
ln -s "$src/tools" "$tree/tools"
ln -s "$src/data" "$tree/data"
ln -s "$bin" "$tree/build/bin"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
VANTOR_DATA_DIR="$work/newuser" VANTOR_PORT=$port bash "$tree/tools/start.sh" --size 960x600 >"$work/run.out" 2>&1 &
apid=$!
xvfb_waitline "$work/run.out" '^scene 2 menu' 60 || { bad "./run did not reach the menu"; cat "$work/run.out"; }
for l in '^scene 0 start' '^scene 1 login' '^login launch fields=6 ' '^login ok '; do
  grep -q "$l" "$work/run.out" || bad "./run printed no line $l"
done
xvfb_waitline "$work/run.out" '^control leveleditor ' 10
win=$(xvfb_window '^Vantor$') && eval "$(xdotool getwindowgeometry --shell "$win")"
shot run-menu
[ "$(count run-menu 60 150 230 70 "$light")" -gt 5000 ] || bad "run-menu.png: no menu panels"
# Quit from the menu: the sign-in screen offers the local account, and one click signs it in again.
out=$work/run.out
n=$(grep -c '^scene 2 menu' "$out")
l=$(grep -c '^scene 1 login' "$out")
click quit
for i in $(seq 200); do [ "$(grep -c '^scene 1 login' "$out")" -gt "$l" ] && break; sleep 0.1; done
[ "$(grep -c '^scene 1 login' "$out")" -gt "$l" ] || bad "Quit did not open the sign-in screen"
sleep 0.5
shot run-login
read -r lx ly lw lh < <(grep -a '^control localaccount ' "$out" | tail -1 | awk '{ print $3, $4, $5, $6 }')
if [ -n "${lw:-}" ]; then
  # The button is drawn light where the background is blue.
  [ "$(count run-login "$lx" "$ly" "$lw" "$lh" "$light")" -gt $((lw * lh / 3)) ] || bad "run-login.png: no local account button"
else
  bad "no control localaccount"
fi
click localaccount
for i in $(seq 200); do [ "$(grep -c '^scene 2 menu' "$out")" -gt "$n" ] && break; sleep 0.1; done
[ "$(grep -c '^scene 2 menu' "$out")" -gt "$n" ] || bad "the local account button did not open the menu"
sleep 0.5
shot run-menu2
[ "$(count run-menu2 60 150 230 70 "$light")" -gt 5000 ] || bad "run-menu2.png: no menu panels"
newpw=$(sed -n 2p "$work/newuser/local-account")
grep -qF -- "$newpw" "$work/run.out" && bad "the local password is in the output"
for p in $(pgrep -P $apid) $apid; do
  tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | grep -qF -- "$newpw" && bad "the local password is on a command line"
done
for p in $(pgrep -P $apid); do kill $p 2>/dev/null; done
wait $apid 2>/dev/null; apid=
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
[ $fail -eq 0 ] && echo "sign-in window checks passed"
exit $fail
