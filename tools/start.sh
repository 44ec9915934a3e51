#!/usr/bin/env bash
# Starts the local web service (when built) and then the simulator; stops the service when the app ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
data=${VANTOR_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vantor}
mkdir -p "$data"
server_pid=""
if [ -x "$bin/vantor-server" ]; then
  port=${VANTOR_PORT:-18480}
  "$bin/vantor-server" --port "$port" --data-dir "$data/server" &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
  export VANTOR_SERVER="http://127.0.0.1:$port"
fi
"$bin/vantor" --data-dir "$data" "$@"
