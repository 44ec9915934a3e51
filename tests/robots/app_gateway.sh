#!/usr/bin/env bash
# The external tool's link in the app: the main scene against a fresh local service with the shipped robots,
# the mBot and the six-legged walker placed from the device browser, the scene saved and loaded back (each
# keeps its kind's name, which the gateway publishes by), the gateway pointed at a bridge on the loopback
# (--gateway). The bridge (tests/robots/q/app_bridge.py) checks the device list, the version, a request relayed
# to each and the reconnection after it goes away.
# usage: app_gateway.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill $spid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account pupil >/dev/null || exit 1
bash "$src/tools/import-global-devices.sh" "$bin" "$work/server" >/dev/null || { echo "FAIL: import"; exit 1; }
(umask 077; printf 'pupil\n%s\n' "$pw" > "$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >/dev/null 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
cat >"$work/script.vsc" <<'VSC'
wait idle
browse mBot
browse Marcheur_six_pattes
save gatewayscene
wait idle
new
frames 2
load gatewayscene
wait idle
realtime 60
VSC
export VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
/usr/bin/python3 "$src/tests/robots/q/app_bridge.py" "$bin/vantor" --headless --size 640x400 --data-dir "$work/app" \
  --scene main --script "$work/script.vsc"
