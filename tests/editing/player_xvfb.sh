#!/usr/bin/env bash
# Player mode in a real window on a private X server, clicked with xdotool: the edit toolbar's Joueur
# button enters player mode (the player toolbar, the split going to the left), a click on the device picks
# it (its sub-mode buttons show, the split opens), Manuel puts its I/O panel in the program area, a drag of
# the split slider moves the split, Play and Stop run and stop, Edition goes back. Each step is waited for
# on the state the app prints; two screenshots are compared with reviewed references.
# usage: player_xvfb.sh BIN_DIR SOURCE_DIR [KEEP_DIR]
set -u
bin=$1
src=$2
keep=${3:-}
needs="convert compare identify"
. "$src/tests/menu/xvfb_start.sh"
refs="$src/tests/editing/references"
sed -e "s|DATA/|$src/data/|g" "$src/tests/editing/scripts/player_window.vsc" >"$work/player.vsc"
SDL_AUDIODRIVER=dummy "$bin/vantor" --size 1024x640 --data-dir "$work/app" --scene main --script "$work/player.vsc" \
  >"$work/out.txt" 2>&1 &
apid=$!
out="$work/out.txt"
xvfb_waitline "$out" "player none" 60 || { echo "FAIL: the app did not start"; cat "$out"; exit 1; }
win=$(xvfb_window Vantor)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$out"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT (the reference layout is 1024 x 640)
fail=0
step() { xvfb_waitline "$out" "$1" 20 || { echo "FAIL: $2 (no line matching \"$1\")"; tail -5 "$out"; fail=1; }; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)); sleep 0.2; xdotool click 1; }
away() { xdotool mousemove $((X + WIDTH - 5)) $((Y + HEIGHT - 5)); }
# Joueur (tenth toolbar button): the player toolbar; nothing picked, so the split slides to the left.
click 860 22
step "player toolbar run 0 split 0.01 ios 0" "player mode"
away
sleep 0.7  # the tip of the last hovered button fades out
import -window root "$work/player0.png"
xvfb_compare "$work/player0.png" "$refs/window-player0.png" || fail=1
# The device, in the middle of the view: picked, its Python program opens the Python sub-mode.
click 512 330
step "player toolbar manual python\* run 0 split 0.50 ios 0" "the device was not picked"
# Manuel: the I/O panel in the program area.
click 296 22
step "player toolbar manual\* python run 0 split 0.50 ios 1" "manual mode"
# The split slider's handle (at the middle, 54 px from the top) dragged to the left.
xdotool mousemove $((X + 512)) $((Y + 54)); sleep 0.2
xdotool mousedown 1
for x in 480 440 400 360 320 300; do xdotool mousemove $((X + x)) $((Y + 54)); sleep 0.05; done
xdotool mouseup 1
step "split 0\.(2[5-9]|3[0-4]) ios 1" "the split slider did not move the split"
click 140 22
step "manual\* python run 1 split 0\.(2[5-9]|3[0-4]) ios 1" "Play"
click 196 22
step "manual\* python run 0 split 0\.(2[5-9]|3[0-4]) ios 1" "Stop"
away
sleep 0.7
import -window root "$work/player1.png"
xvfb_compare "$work/player1.png" "$refs/window-player1.png" || fail=1
# Edition: back to editing.
click 50 22
step "player none" "edit mode"
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work"/*.png "$out" "$keep"/
[ $fail -eq 0 ] && echo "player window checks passed"
exit $fail
