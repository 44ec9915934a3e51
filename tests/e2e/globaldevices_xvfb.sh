#!/usr/bin/env bash
# The shipped car in a real window against a fresh local service with the shipped robots imported: a user's
# clicks (xdotool) on Devices, the car's tile and Run place the car from the server and run it.
# usage: globaldevices_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import /usr/bin/python3
xvfb_workdir
xvfb_start || exit 1
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account pupil >/dev/null || exit 1
bash "$src/tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null || { echo "FAIL: import"; exit 1; }
(umask 077; printf 'pupil\n%s\n' "$pw" > "$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >/dev/null 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
"$bin/vantor" --size 960x600 --data-dir "$work/app" --scene main >"$work/app.log" 2>&1 &
apid=$!
win=$(xvfb_window Vantor 30) || { echo "FAIL: no window"; cat "$work/app.log"; exit 1; }
xvfb_waitline "$work/app.log" "^banner 0" 30 || { echo "FAIL: the device list did not load"; cat "$work/app.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"
fail=0
# click DX DY: a click at that offset in the window (the 960 x 600 layout's toolbar and browser).
click() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.2; xdotool click 1; }
click 721 20                       # Devices
sleep 2                            # the categories come one per physics step
click 592 115                      # the search field: only the car's tile stays, in the first place
xdotool type --delay 40 "Voiture"
sleep 1
click 592 316                      # the car's tile
# The body's download, then its success banner (the second "banner 0": the first ended the list's).
xvfb_waitline "$work/app.log" "^banner 4 Chargement du système" 20 || { echo "FAIL: the car was not asked for"; fail=1; }
for i in $(seq 200); do [ "$(grep -c "^banner 0" "$work/app.log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c "^banner 0" "$work/app.log")" -ge 2 ] || { echo "FAIL: the car was not placed"; fail=1; }
grep -q "Loaded: .* car$" "$work/app.log" || { echo "FAIL: the car's body was not built"; fail=1; }
click 48 20                        # Run
xvfb_waitline "$work/app.log" "^physics on" 30 || { echo "FAIL: the run did not start"; fail=1; }
sleep 2
import -window root "$work/running.png"
[ -n "$keep" ] && { mkdir -p "$keep"; cp "$work/running.png" "$keep/"; }
[ $fail -eq 0 ] && echo "global devices window check passed"
[ $fail -eq 0 ] || cat "$work/app.log"
exit $fail
