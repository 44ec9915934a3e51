#!/usr/bin/env bash
# Starts the local web service (when built) and then the simulator; stops the service when the app ends.
# On first start it creates a local account with a random password. The credential is kept in
# "$data/local-account" (mode 0600: the account name on the first line, the password on the second) and
# reaches the app only through the environment variable VANTOR_CREDENTIAL_FILE, which names that file,
# and, when the app opens on its launch screen, as the launch text on its standard input (",NAME,PASSWORD,,,":
# no class code, that account's name and password), so a new user reaches the menu without typing; it is
# never put on a command line. The sign-in screen reads the file itself for its local-account button.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
data=${VANTOR_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/vantor}
mkdir -p "$data"
chmod 700 "$data"
server_pid=""
if [ -x "$bin/vantor-server" ]; then
  port=${VANTOR_PORT:-18480}
  cred="$data/local-account"
  if [ ! -s "$cred" ]; then
    user=${VANTOR_LOCAL_USER:-$(id -un 2>/dev/null || echo local)}
    # Names may not hold the request separators; keep letters, digits, "-", "_" and ".".
    user=$(printf '%s' "$user" | tr -cd 'A-Za-z0-9._-')
    [ -n "$user" ] || user=local
    password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 24)
    (umask 077; printf '%s\n%s\n' "$user" "$password" > "$cred.new")
    if printf '%s\n' "$password" | "$bin/vantor-server" --data-dir "$data/server" --create-account "$user" >/dev/null; then
      mv "$cred.new" "$cred"
    else
      rm -f "$cred.new"
      echo "start: could not create the local account $user" >&2
    fi
    unset password
  fi
  chmod 600 "$cred" 2>/dev/null || true
  # The shipped robots and example scenes as global content: imported on a fresh data folder and again when
  # the shipped set or a program that writes it changed (importing replaces items of the same name).
  stamp="$data/server/global-devices.stamp"
  shipped=$({ cat data/examples/global-devices.tsv $(awk -F'\t' '$1 !~ /^(#|$)/ {print "data/examples/" $1}' \
    data/examples/global-devices.tsv); cat data/examples/global-scenes.tsv;
    find data/examples/scenes -type f | LC_ALL=C sort | xargs cat;
    stat -c '%s %Y' "$bin/vantor" "$bin/vantor-bundle" "$bin/vantor-scene"; } | sha256sum | cut -d' ' -f1)
  if [ "$(cat "$stamp" 2>/dev/null)" != "$shipped" ]; then
    if bash tools/import-global-devices.sh "$bin" "$data/server" >/dev/null; then
      printf '%s\n' "$shipped" >"$stamp"
    else
      echo "start: the shipped devices and scenes were not imported" >&2
    fi
  fi
  [ -s "$cred" ] && export VANTOR_CREDENTIAL_FILE="$cred"
  "$bin/vantor-server" --port "$port" --data-dir "$data/server" &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
  export VANTOR_SERVER="http://127.0.0.1:$port"
fi
# The launch text only for the launch screen: --scene opens a later scene signed in as before, and a caller
# with its own launch text (--launch-stdin) keeps it.
launch=1
for a in "$@"; do
  case $a in --scene|--launch-stdin|--script|--devices|--probe|--ui-gallery|--export-device|--help|-h) launch= ;; esac
done
if [ -n "$launch" ] && [ -n "${VANTOR_CREDENTIAL_FILE:-}" ] && [ -s "$VANTOR_CREDENTIAL_FILE" ]; then
  # read and printf are the shell's own: the password reaches the app through a pipe only.
  { IFS= read -r user && IFS= read -r password; } <"$VANTOR_CREDENTIAL_FILE" || true
  if [ -n "${user:-}" ] && [ -n "${password:-}" ]; then
    "$bin/vantor" --data-dir "$data" --launch-stdin "$@" < <(printf ',%s,%s,,,\n' "$user" "$password")
    status=$?
    unset password
    exit $status
  fi
  unset password
fi
"$bin/vantor" --data-dir "$data" "$@"
