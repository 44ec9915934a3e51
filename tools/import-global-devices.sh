#!/usr/bin/env bash
# Makes the shipped devices (data/examples/global-devices.tsv) and example scenes (data/examples/global-scenes.tsv)
# global content of a service's data folder: each device file is built and its preview rendered off-screen
# (vantor --export-device); each example scene's content bundle is written from its manifest (vantor-bundle),
# the part that loads it exported as a device, and the stored scene written from its description
# (vantor-scene package); then everything is imported offline (vantor-server --import-global: devices, then
# bundles, then the scenes that name those devices; an item of the same name is replaced).
# usage: import-global-devices.sh BIN_DIR SERVER_DATA_DIR
set -euo pipefail
bin=$1
data=$2
root=$(cd "$(dirname "$0")/.." && pwd)
examples="$root/data/examples"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The content parts must not fetch their bundle while they are exported: no service answers there.
export VANTOR_SERVER=http://127.0.0.1:9 SDL_AUDIODRIVER=dummy
devices=()
bundles=()
scenes=()
n=0
export_device() {  # FILE NAME CATEGORY
  n=$((n + 1))
  "$bin/vantor" --headless --devices "$1" --export-device "$work/$n.vdev" --device-name "$2" --category "$3" \
    >/dev/null 2>"$work/err" || { cat "$work/err" >&2; echo "import-global-devices: $1 did not export" >&2; exit 1; }
  devices+=("$work/$n.vdev")
}
while IFS=$'\t' read -r file name category; do
  case $file in ''|'#'*) continue ;; esac
  export_device "$examples/$file" "$name" "$category"
done <"$examples/global-devices.tsv"
if [ -f "$examples/global-scenes.tsv" ]; then
  while IFS=$'\t' read -r key name category; do
    case $key in ''|'#'*) continue ;; esac
    mkdir -p "$work/bundles"
    "$bin/vantor-bundle" "$work/bundles/${key}_2_android.bin" --manifest "$examples/scenes/$key.json" >/dev/null 2>"$work/err" ||
      { cat "$work/err" >&2; echo "import-global-devices: scenes/$key.json is no bundle" >&2; exit 1; }
    bundles+=("$work/bundles/${key}_2_android.bin")
    # The content part on a small base: the base's stub starts the part, which fetches the bundle.
    printf '{"devices": ["base"], "objects": [{"name": "base", "part": "body.root", "children": [{"name": "content",
      "part": "custom.download", "position": [0, 0.1, 0], "components": [{"type": "landsdef"},
      {"type": "subcustom", "address": "bundles/%s"}]}]}]}\n' "$key" >"$work/$key-part.json"
    export_device "$work/$key-part.json" "$name" "$category"
    "$bin/vantor-scene" package "$examples/scenes/stored/$key.json" "$work/$key.vscn" >/dev/null 2>"$work/err" ||
      { cat "$work/err" >&2; echo "import-global-devices: scenes/stored/$key.json did not package" >&2; exit 1; }
    scenes+=("$work/$key.vscn")
  done <"$examples/global-scenes.tsv"
fi
[ ${#devices[@]} -gt 0 ] || exit 0
"$bin/vantor-server" --data-dir "$data" --import-global "${devices[@]}" ${bundles[@]+"${bundles[@]}"} ${scenes[@]+"${scenes[@]}"}
