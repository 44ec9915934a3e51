#!/usr/bin/env bash
# Every shipped ready robot and kit through the road a user's device takes: its device file made a package by
# `vantor --export-device`, imported into a fresh service (`vantor-server --import-global`), then placed from the
# main scene's device browser. The mBot goes with its line inversion switched on in its file: placed, it must
# still read the inverted lines (its state rides behind the stream and comes back through its load hook). Each
# placed device's own category shows once in its block editor, and holds its blocks once, in the order the
# harness's catalogue of the same device file gives.
# usage: export_roundtrip.sh BIN_DIR SOURCE_DIR
set -u
bin=$1
src=$2
work=$(mktemp -d)
cleanup() { [ -n "${spid:-}" ] && kill "$spid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy
examples=$src/data/examples
# file, browser cell, display name once placed, harness device name
devices=(
  "mbot.json mBot mbot.mbot#1 mbot"
  "minibot.json Minibot robot.minibot#1 minibot"
  "dash.json Dash robot.dash#1 dash"
  "codey.json Codey_Rocky robot.codeyrocky#1 codey"
  "tello.json Drone_Tello robot.tello#1 tello"
  "aandd.json Anges_et_démons robot.aandd#1 aandd"
  "beetle.json Marcheur_six_pattes Beetle#1 beetle"
  "mantis.json Marcheur_Mantis Mantis#1 mantis"
  "vized.json Voiture_quatre_moteurs Vized#1 vized"
)
# The mBot with its lines read inverted; nothing else of the shipped file changes.
sed 's|{"name": "mbot", "part": "mbot.mbot", "position": \[0, 0.43, 0\]}|{"name": "mbot", "part": "mbot.mbot", "position": [0, 0.43, 0], "components": [{"type": "mbot", "linesensorinverted": 1}]}|' \
  "$examples/mbot.json" >"$work/mbot.json"
grep -q '"linesensorinverted": 1' "$work/mbot.json" || { echo "FAIL: the mBot's file did not take the inversion"; exit 1; }
packages=()
k=0
for d in "${devices[@]}"; do
  read -r file cell shown dev <<<"$d"
  in=$examples/$file
  [ "$file" = mbot.json ] && in=$work/mbot.json
  line=$(grep -P "^\Q$file\E\t" "$examples/global-devices.tsv") || { echo "FAIL: $file is not shipped"; exit 1; }
  IFS=$'\t' read -r _ name category <<<"$line"
  k=$((k + 1))
  VANTOR_SERVER=http://127.0.0.1:9 "$bin/vantor" --headless --devices "$in" --export-device "$work/$k.vdev" \
    --device-name "$name" --category "$category" >"$work/export.out" 2>&1 || { echo "FAIL: $file did not export"; cat "$work/export.out"; exit 1; }
  packages+=("$work/$k.vdev")
  # The reference palette: the harness's catalogue of the same file, block ids in order.
  "$bin/vantor-device" "$in" --catalogue "$dev" 2>/dev/null | sed -n 's/^[a-z]*#2#\([0-9a-f]*\)#.*/\1/p' | tr '\n' ' ' \
    >"$work/$dev.ids"
  [ -s "$work/$dev.ids" ] || { echo "FAIL: no catalogue for $dev"; exit 1; }
done
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account pupil >/dev/null || exit 1
"$bin/vantor-server" --data-dir "$work/server" --import-global "${packages[@]}" >/dev/null || { echo "FAIL: import"; exit 1; }
(umask 077; printf 'pupil\n%s\n' "$pw" >"$work/cred")
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >/dev/null 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
{
  echo "wait idle"
  for d in "${devices[@]}"; do read -r _ cell _ _ <<<"$d"; echo "browse $cell"; done
  echo "expect devices ${#devices[@]}"
  echo "seconds 0.5"
  # Nothing under the mBot: its raw line states are true, read inverted.
  echo "expect probe mbot.mbot#1 rightline=False leftline=False"
  for d in "${devices[@]}"; do
    read -r _ _ shown _ <<<"$d"
    echo "blocks open $shown"
    echo "blocks click 40 292"  # the device's own category, sixth of the list
    echo "blocks layout"
  done
} >"$work/script.vsc"
VANTOR_CREDENTIAL_FILE="$work/cred" VANTOR_SERVER="http://127.0.0.1:$port" \
  "$bin/vantor" --headless --size 640x400 --data-dir "$work/app" --scene main --script "$work/script.vsc" \
  >"$work/app.out" 2>&1
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: the main scene script exited $rc"; grep -av '^\[info\]' "$work/app.out" | tail -30; exit 1; }
/usr/bin/python3 - "$work" "${devices[@]}" <<'PY'
import re, sys
work, rows = sys.argv[1], [r.split() for r in sys.argv[2:]]
lines = [re.sub(r"^\[frame \d+ t=[\d.]+\] ", "", l) for l in open(f"{work}/app.out", errors="replace").read().splitlines()]
fail = 0
for _, _, shown, dev in rows:
    want = open(f"{work}/{dev}.ids").read().split()
    try:
        start = lines.index(next(l for l in lines if l.startswith(f"blocks open {shown} ")))
    except StopIteration:
        print(f"FAIL: {shown}: its block editor did not open"); fail = 1; continue
    section = []
    for l in lines[start + 1:]:
        if l.startswith("blocks open "): break
        section.append(l)
    cats = [m.group(1) for m in (re.match(r'category \d+ "(.*)" at', l) for l in section) if m]
    ids = [m.group(1) for m in (re.match(r"palette \d+ id ([0-9a-f]+) at", l) for l in section) if m]
    dupes = sorted({c for c in cats if cats.count(c) > 1})
    if len(cats) < 6 or dupes:
        print(f"FAIL: {shown}: categories {cats}"); fail = 1
    if ids != want:
        print(f"FAIL: {shown}: its category holds {ids}, its catalogue {want}"); fail = 1
    else:
        print(f"{shown}: category \"{cats[5]}\" once, {len(ids)} blocks once")
sys.exit(fail)
PY
[ $? -eq 0 ] || exit 1
echo "export round trip passed"
