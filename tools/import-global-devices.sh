#!/usr/bin/env bash
# Makes the shipped devices (data/examples/global-devices.tsv) global devices of a service's data folder:
# each device file is built and its preview rendered off-screen (vantor --export-device), then the packages
# are imported offline (vantor-server --import-global; a device of the same name is replaced).
# usage: import-global-devices.sh BIN_DIR SERVER_DATA_DIR
set -euo pipefail
bin=$1
data=$2
root=$(cd "$(dirname "$0")/.." && pwd)
list="$root/data/examples/global-devices.tsv"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
packages=()
n=0
while IFS=$'\t' read -r file name category; do
  case $file in ''|'#'*) continue ;; esac
  n=$((n + 1))
  SDL_AUDIODRIVER=dummy "$bin/vantor" --headless --devices "$root/data/examples/$file" --export-device "$work/$n.vdev" \
    --device-name "$name" --category "$category" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; echo "import-global-devices: $file did not export" >&2; exit 1; }
  packages+=("$work/$n.vdev")
done <"$list"
[ ${#packages[@]} -gt 0 ] || exit 0
"$bin/vantor-server" --data-dir "$data" --import-global "${packages[@]}"
