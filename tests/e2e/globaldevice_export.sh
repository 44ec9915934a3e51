#!/usr/bin/env bash
# The shipped car as a global device package: its preview is the device drawn off-screen (a full 100 x 100
# picture of many colours, the device's pixels in the middle on a plain background), its body a device
# stream with the block program behind it; a file with no device and a name that cannot be stored are refused.
# usage: globaldevice_export.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
"$bin/vantor" --headless --devices "$src/data/examples/ev3car.json" --export-device "$work/car.vdev" \
  --device-name "[FR]Voiture EV3[EN]EV3 car" --category Robots >"$work/out" 2>&1 || { echo "FAIL: export"; cat "$work/out"; exit 1; }
/usr/bin/python3 - "$work/car.vdev" <<'PY' || exit 1
import base64, sys, zlib
head, *rest = open(sys.argv[1]).read().splitlines()
f = dict(l.split(" ", 1) for l in rest if " " in l)
assert head == "vantor-global-device 1", head
assert f["name"] == "[FR]Voiture EV3[EN]EV3 car" and f["category"] == "Robots", f
raw = base64.b64decode(f["icon"])
hexs = zlib.decompress(raw[4:], 31).decode()
assert len(hexs) == 60000, len(hexs)
px = [hexs[i:i + 6] for i in range(0, 60000, 6)]
corner, centre = px[0], px[50 * 100 + 50]
assert len(set(px)) > 10, "a flat picture"
off = sum(1 for p in px if p != corner)
assert 500 < off < 9000, f"{off} pixels of the device"
body = zlib.decompress(bytes.fromhex(f["data"]), -15)
assert body[-8:] == b"\0VBLKv1\0", "no block program behind the stream"
print("preview", len(set(px)), "colours,", off, "device pixels; body", len(body), "bytes")
PY
fail=0
printf '{"objects": []}' >"$work/none.json"
"$bin/vantor" --headless --devices "$work/none.json" --export-device "$work/x" --device-name x >/dev/null 2>&1 &&
  { echo "FAIL: a file without a device exported"; fail=1; }
"$bin/vantor" --headless --devices "$src/data/examples/ev3car.json" --export-device "$work/x" --device-name "a;b" \
  >/dev/null 2>&1 && { echo "FAIL: a name with ; exported"; fail=1; }
[ $fail -eq 0 ] && echo "global device export passed"
exit $fail
