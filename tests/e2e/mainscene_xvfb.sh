#!/usr/bin/env bash
# The main scene in a real window on a private X server, against a fresh local service: a script takes a
# screenshot at each step (checked by pixel predicates), then a user's clicks on the toolbar (xdotool) open
# the save dialog, and a root-window screenshot is checked.
# usage: mainscene_xvfb.sh BIN_DIR [PNG_OUT_DIR]
set -u
bin=$1
keep=${2:-}
. "$(dirname "$0")/../xvfb.sh"
xvfb_need Xvfb xdotool import convert /usr/bin/python3
xvfb_workdir
xvfb_start || exit 1
disp=$DISPLAY
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account tester >/dev/null || exit 1
(umask 077; printf 'tester\n%s\n' "$pw" > "$work/cred")
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >/dev/null 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy
fail=0
cat > "$work/steps.vsc" <<VSC
frames 3
screenshot $work/start.png
wait idle
place cube 0 2 0
place sphere 1.5 0.5 0
place text3d -1.5 0.5 0
color Cube#1 255 0 0 255
color Sphere#1 0 0 255 255
wait idle
select Cube#1 Sphere#1 3D_text#1
panel fit
deselect
screenshot $work/objects.png
run
seconds 10
screenshot $work/midrun.png
stop
reset
screenshot $work/reset.png
save shots
wait idle
screenshot $work/saved.png
new
frames 2
load shots
wait idle
screenshot $work/loaded.png
new
frames 2
publish Rover Robots
browse Rover
wait idle
deselect
frames 2
screenshot $work/browsed.png
VSC
"$bin/vantor" --size 800x500 --data-dir "$work/app" --scene main --script "$work/steps.vsc" >"$work/steps.out" 2>&1 \
  || { echo "FAIL: the steps script"; cat "$work/steps.out"; fail=1; }
/usr/bin/python3 - "$work" <<'PY' || fail=1
import sys, zlib, struct
def png(path):
    d = open(path, 'rb').read()
    assert d[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w, h, ct = 8, b'', 0, 0, 0
    while pos < len(d):
        n, = struct.unpack('>I', d[pos:pos+4]); t = d[pos+4:pos+8]; body = d[pos+8:pos+8+n]
        if t == b'IHDR': w, h, _, ct = struct.unpack('>IIBB', body[:10])
        if t == b'IDAT': idat += body
        pos += 12 + n
    bpp = 4 if ct == 6 else 3
    raw = zlib.decompress(idat); stride = w * bpp; rows = []; prev = bytearray(stride); i = 0
    for y in range(h):
        f = raw[i]; line = bytearray(raw[i+1:i+1+stride]); i += 1 + stride
        for x in range(stride):
            a = line[x-bpp] if x >= bpp else 0; b = prev[x]; c = prev[x-bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return w, h, lambda x, y: tuple(rows[y][x*bpp:x*bpp+3])
work = sys.argv[1]; bad = 0
def count(path, pred, box):
    w, h, px = png(path); x0, y0, x1, y1 = [int(v * (w if i % 2 == 0 else h)) for i, v in enumerate(box)]
    return sum(1 for y in range(y0, y1, 2) for x in range(x0, x1, 2) if pred(*px(x, y)))
red = lambda r, g, b: r > 150 and g < 80 and b < 80
blue = lambda r, g, b: b > 150 and r < 80 and g < 120
bannerblue = lambda r, g, b: abs(r - 51) < 25 and abs(g - 115) < 25 and abs(b - 204) < 25
bottom = (0, 0.94, 1, 1)
checks = [("start.png", bannerblue, bottom, True, "the loading banner"),
          ("objects.png", red, (0, 0.1, 1, 0.9), True, "a red cube"),
          ("objects.png", blue, (0, 0.1, 1, 0.9), True, "a blue sphere"),
          ("objects.png", bannerblue, bottom, False, "no banner"),
          ("midrun.png", red, (0, 0.1, 1, 0.9), True, "the red cube running"),
          ("reset.png", red, (0, 0.1, 1, 0.9), True, "the red cube after reset"),
          ("loaded.png", red, (0, 0.1, 1, 0.9), True, "the red cube loaded again"),
          ("browsed.png", blue, (0.3, 0.4, 0.65, 0.7), True, "the device placed from the browser"),
          ("browsed.png", red, (0, 0.1, 1, 0.9), False, "nothing of the scene before")]
for f, pred, box, want, what in checks:
    n = count(f"{work}/{f}", pred, box)
    if (n > 20) != want:
        print(f"FAIL: {f}: {what} ({n} pixels)"); bad = 1
sys.exit(bad)
PY
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$keep"/
# A user's clicks: the toolbar's Save opens the server's list of scenes in the file dialog.
"$bin/vantor" --scene main --size 800x500 --data-dir "$work/app" >"$work/user.out" 2>&1 &
apid=$!
for i in $(seq 300); do grep -q "^banner 0" "$work/user.out" 2>/dev/null && break; sleep 0.1; done
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$work/user.out"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
sleep 1.5
# The Save button: the fourth of the toolbar (84 wide, 90 apart from 50 in a 1024-wide reference).
sx=$((X + (50 + 3 * 90) * WIDTH / 1024)); sy=$((Y + 22 * WIDTH / 1024))
xdotool mousemove $sx $sy; sleep 0.2; xdotool click 1
for i in $(seq 100); do grep -q "^file dialog save" "$work/user.out" && break; sleep 0.1; done
grep -q "^file dialog save" "$work/user.out" || { echo "FAIL: Save clicked, no dialog"; cat "$work/user.out"; fail=1; }
sleep 0.5
import -window root "$work/root.png" 2>/dev/null
[ -n "$keep" ] && cp "$work/root.png" "$keep/user-save.png"
kill $apid 2>/dev/null; wait $apid 2>/dev/null; apid=
# A user's click on a device added from a device file selects it: the object panel opens with its name.
"$bin/vantor" --size 800x500 --data-dir "$work/app2" --scene main --devices "$(dirname "$0")/../components/scenes/arm.json" \
  >"$work/arm.out" 2>&1 &
apid=$!
for i in $(seq 300); do grep -q "^banner [02]" "$work/arm.out" 2>/dev/null && break; sleep 0.1; done
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window for the device file"; cat "$work/arm.out"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 3  # the error banner of the missing device list slides away
import -window root "$work/arm-before.png" 2>/dev/null
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); sleep 0.3; xdotool click 1; sleep 1
import -window root "$work/arm-selected.png" 2>/dev/null
[ -n "$keep" ] && cp "$work/arm-before.png" "$keep/user-arm-before.png" && cp "$work/arm-selected.png" "$keep/user-arm-selected.png"
/usr/bin/python3 - "$work" $X $Y $WIDTH $HEIGHT <<'PY' || fail=1
import sys, subprocess
work, X, Y, W, H = sys.argv[1], *map(int, sys.argv[2:])
def panelpixels(path):
    # The object panel's area, top left under the toolbar: near-white pixels.
    x0, y0, x1, y1 = X + W * 8 // 800, Y + H * 60 // 500, X + W * 230 // 800, Y + H * 170 // 500
    raw = subprocess.run(["convert", path, "-crop", f"{x1-x0}x{y1-y0}+{x0}+{y0}", "rgb:-"], capture_output=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3) if min(raw[i], raw[i+1], raw[i+2]) > 225)
before, after = panelpixels(f"{work}/arm-before.png"), panelpixels(f"{work}/arm-selected.png")
if before > 500 or after < 5000:
    print(f"FAIL: the click on the device did not open its panel ({before} then {after} light pixels)"); sys.exit(1)
PY
[ $fail -eq 0 ] && echo "main scene window checks passed"
exit $fail
