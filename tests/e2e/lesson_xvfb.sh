#!/usr/bin/env bash
# A pupil's whole lesson in a real window, started as ./run starts it (tools/start.sh on an empty data folder:
# a local account, the shipped devices imported, the service, then the simulator with --scene main), every
# step a click, drag or key of xdotool: Run during the start-up hold-back, the shipped car placed from the
# device browser, dragged on the move gizmo (the toolbox follows), its block program edited in the block
# editor to drive motors A and B at one speed (a port chosen, a speed typed, blocks dragged, a loose pair
# dropped on the palette), Run (the car drives straight), Stop, Reset (the dragged pose), Save, New, Load (the
# edited program back), a drag and undo (the program kept), English chosen on the launch screen (no French
# left on the main scene), the lesson loaded there and Run during the new scene's hold-back (the program
# waits, then the car drives straight), the circuit example placed from the device browser and its switch
# clicked (the bulb lights). The app prints what the check needs to find on the screen ("realtime N watch lesson"); every
# wait polls those lines. Root screenshots are kept with PNG_OUT_DIR.
# Every step is reported; the check fails when one fails.
# usage: lesson_xvfb.sh BIN_DIR SOURCE_DIR [PNG_OUT_DIR]
set -u
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
keep=${3:-}
. "$src/tests/xvfb.sh"
. "$src/tests/e2e/watch.sh"
shotprefix=lesson
watch_window 1280x800
shot start

# Run while physics is still held back: it waits (physics coming on after the hold-back is checked with the
# lesson loaded in the English scene below); Stop ends the wait.
click "ui toolbar/Run"
waitnow "banner 4" 5
sleep 1  # nothing may happen meanwhile
if [ "$(count 'physics on')" -eq 0 ]; then step "Run during the hold-back waits"; else bad "Run during the hold-back started physics at once"; fi
click "ui toolbar/Stop"

# The shipped car from the device browser; the Robots library holds more tiles than the carousel shows: the
# filter keeps the car's.
click "ui toolbar/Devices"
click "cell Robots"
click "ui devicebrowser/filter"
xdotool type --delay 60 "Voiture"
sleep 1  # the cells' places are printed a few times a second: the click goes where the filtered cell shows
click "cell Voiture_EV3"
# A loaded machine may miss the click while it lays the filtered list out: clicked again, as a user would.
waitnow "device ev3#1 " 15 || click "cell Voiture_EV3"
if waitnow "device ev3#1 " 30; then step "the car placed from Devices"; else bad "the car was not placed"; fi
waitnow "handle move " 10
shot placed

# A drag on the move gizmo's x axis: the fields follow.
before=$(pose ev3#1)
if waitnow "handle move " 5; then
  read -r hx hy <<<"$(xy 'handle move')"
  dragfrom "$hx" "$hy" $((hx + 120)) "$hy"
fi
for i in $(seq 50); do near "$before" "$(pose ev3#1)" 0.01 || break; sleep 0.1; done
dragged=$(pose ev3#1)
waitgone "toolbox 0.0000 " 5
field=$(now "toolbox" | awk '{print $2}')
if ! near "$before" "$dragged" 0.01; then step "the gizmo drag moved the car ($before -> $dragged)"; else bad "the gizmo drag did not move the car"; fi
if [ -n "$field" ] && [ "$field" != "0.0000" ]; then step "the X field shows the drag ($field)"; else bad "the X field stayed ${field:-empty}"; fi
shot dragged

# The block editor on the car's program (start, repeat 4 times: motor A 500, wait 1, led, motor A 0, wait
# 0.5), edited as a pupil does to drive A and B at one speed: the second motor block's port set to B from its
# list and its speed typed, the wait and led blocks dragged out of the loop, the B block with its wait dragged
# back under the A block, and the loose wait and led dropped on the palette, which deletes them.
blocks0=$(blocks ev3#1)
click "ui objectpanel/progpanel/progedit"
if waitnow "slot 5 3 at " 20; then step "the block editor opened on the car's program ($blocks0 blocks)"; else bad "the block editor did not open"; fi
shot editor
centre() { echo "$1" | awk '{print int($1 + $3 / 2), int($2 + $4 / 2)}'; }
clickat $(centre "$(box 'slot 5 1')")
click "item B" && waitgone "item " 5
speed=$(box 'slot 5 3')
clickat $(centre "$speed")
sleep 0.5
xdotool key BackSpace BackSpace BackSpace; xdotool type --delay 60 500; xdotool key Return
for i in $(seq 50); do [ "$(box 'slot 5 3')" != "$speed" ] && break; sleep 0.1; done
[ "$(box 'slot 5 3')" != "$speed" ] || bad "the typed speed did not reach the block"
read -r bx by bw bh <<<"$(box 'program 3')"
dragfrom $((bx + 19)) $((by + 23)) $((bx + 69)) $((by + 273))
for i in $(seq 50); do [ "$(box 'program 3' | awk '{print $2}')" != "$by" ] && break; sleep 0.1; done
read -r ax ay aw ah <<<"$(box 'program 2')"
read -r bx by bw bh <<<"$(box 'program 5')"
# Block 5's top a little above block 2's bottom: under block 2, not under the loop.
dragfrom $((bx + 19)) $((by + 23)) $((ax + 19)) $((ay + ah - 25 + 23))
for i in $(seq 50); do [ "$(box 'program 5' | awk '{print $1}')" = "$ax" ] && break; sleep 0.1; done
read -r bx by bw bh <<<"$(box 'program 3')"
read -r px py pw ph <<<"$(box 'program 0')"
dragfrom $((bx + 19)) $((by + 23)) $((px / 2)) $((by + 23))
waitnow "blocks ev3#1 5" 5
blocks1=$(blocks ev3#1)
shot edited
read -r ax ay aw ah <<<"$(box 'program 2')"
read -r bx by bw bh <<<"$(box 'program 3')"
if [ "$blocks1" = 5 ] && [ "$bx" = "$ax" ] && [ $((by - ay - ah)) -le 2 ] && [ $((by - ay - ah)) -ge -10 ]; then
  step "the program edited in the window: B under A in the loop, 5 blocks"
else bad "the edited program has ${blocks1:-no} blocks, block 3 at $bx $by under block 2 at $ax $ay $aw $ah"; fi
click "ui scratchtoolbox/close"
waitgone "program 0 at " 10

# Run after the hold-back: the car drives straight; Stop; Reset brings the dragged pose back.
start=$(pose ev3#1)
off=$(count "physics off")
on=$(count "physics on")
click "ui toolbar/Run"
# On a loaded machine the scene's hold-back may not be over yet: the run waits for it.
waitmore "physics on" "$on" 60
for i in $(seq 150); do
  d=$(/usr/bin/python3 -c "a=list(map(float,'$start'.split())); b=list(map(float,'$(pose ev3#1)'.split())); print(int(((a[0]-b[0])**2+(a[2]-b[2])**2)**0.5 >= 2))" 2>/dev/null)
  [ "$d" = 1 ] && break
  sleep 0.1
done
moved=$(pose ev3#1)
shot running
click "ui toolbar/Stop"
read -r h0 h1 <<<"$(echo "$start $moved" | awk '{print $4, $8}')"
turn=$(/usr/bin/python3 -c "d=abs(($h1)-($h0))%360; print(min(d,360-d))" 2>/dev/null || echo 999)
if [ "$d" = 1 ] && [ "$turn" -le 3 ]; then step "the car drove straight as the program says ($start -> $moved, turned $turn degrees)"
else bad "the car did not drive straight ($start -> $moved, turned $turn degrees)"; fi
waitmore "physics off" "$off" 15
click "ui toolbar/Reset"
if waitpose ev3#1 "$dragged" 0.02 10; then step "Reset put the car at its dragged pose"; else bad "Reset put the car at $(pose ev3#1), not $dragged"; fi
shot reset

# Save, New, Load.
n1=$(count "banner 1")
click "ui toolbar/Save"
if click "ui Name"; then
  xdotool type --delay 60 lesson; sleep 0.3
  click "ui Select"
fi
waitmore "banner 1" "$n1" 10 && step "saved" || bad "the scene was not saved"
# The scene takes clicks again once the banner has gone.
waitnow "banner -1" 20
n0=$(count "banner 0")
click "ui toolbar/New"
if waitnow "devices 0" 10; then step "New emptied the scene"; else bad "New left $(now 'devices')"; fi
click "ui toolbar/Load"
if click "ui Row 0"; then click "ui Select"; fi
for i in $(seq 300); do [ "$(count 'banner 0')" -gt "$n0" ] && [ -n "$(now 'device ev3#1 ')" ] && break; sleep 0.1; done
waitpose ev3#1 "$dragged" 0.02 10
waitnow "blocks ev3#1 $blocks1" 10
shot loaded
if near "$(pose ev3#1)" "$dragged" 0.02; then step "Load brought the car back at its dragged pose"; else bad "the loaded car stands at $(pose ev3#1)"; fi
blocks2=$(blocks ev3#1)
if [ "$blocks2" = "$blocks1" ]; then step "Load brought the edited program back ($blocks2 blocks)"
else bad "after Load the car's program has ${blocks2:-no} blocks (saved with $blocks1)"; fi

# A drag, then undo: the pose goes back, the program stays.
if waitnow "handle move " 5 || { click "where ev3#1"; waitnow "handle move " 5; }; then
  read -r hx hy <<<"$(xy 'handle move')"
  dragfrom "$hx" "$hy" $((hx - 72)) "$hy"
  waitgone "device ev3#1 $(echo "$dragged" | awk '{print $1}') " 5
fi
click "ui undo"
waitpose ev3#1 "$dragged" 0.02 10
if near "$(pose ev3#1)" "$dragged" 0.02; then step "undo returned the car to its pose before the drag"; else bad "after undo the car stands at $(pose ev3#1)"; fi
waitnow "blocks ev3#1 $blocks1" 5
blocks3=$(blocks ev3#1)
if [ "$blocks3" = "$blocks1" ]; then step "undo kept the program ($blocks3 blocks)"
else bad "after undo the car's program has ${blocks3:-no} blocks"; fi

# English on the launch screen: Quit (the unsaved-scene warning answered) to the start menu, its Quit to the
# sign-in screen, back to the launch screen, English from its language list, a press on the screen, the
# local account signed in by typing its name and password (the password from a file, never a command
# line), then the scene editor opened again. No French is left on the main scene.
click "ui toolbar/Quit"
waitnow "ui warningquit/yes " 5 && click "ui warningquit/yes"
if waitnow "scene menu" 30; then step "Quit went to the start menu"; else bad "Quit did not reach the start menu"; fi
shot menu
click "ui quit"
waitnow "scene login" 30 || bad "the menu's Quit did not open the sign-in screen"
waitnow "ui back " 10 && click "ui back"
waitnow "scene start" 30 || bad "back did not open the launch screen"
waitnow "ui languageselect " 10 && click "ui languageselect"
waitnow "item English " 5 && click "item English"
waitgone "item " 5
click "ui startbutton"
waitnow "scene login" 30 || bad "a press on the launch screen did not open the sign-in screen"
waitnow "ui loginbutton " 10
(umask 077; sed -n 2p "$work/data/local-account" | tr -d '\n' >"$work/pw")
click "ui Canvas/name"
xdotool type --delay 20 "$(sed -n 1p "$work/data/local-account")"
click "ui Canvas/password"
xdotool type --delay 20 --file "$work/pw"
rm -f "$work/pw"
click "ui loginbutton"
if waitnow "scene menu" 30; then step "signed in again on the sign-in screen"; else bad "the sign-in did not open the menu"; fi
click "ui sceneeditorpanel/leveleditor"
waitnow "scene main" 30 || bad "the scene editor did not open from the menu"
waitnow "ui toolbar/Run " 30
waitnow "lang en" 10 || bad "the interface language is $(now lang), not English"
if waitnow "foreign none" 20; then step "the main scene shows English only"; else bad "French on the English main scene: $(now foreign)"; fi
shot english

# The lesson loaded into this new scene and Run clicked while its physics is still held back: the program
# waits for physics (no program running, the car still), then drives straight as it says.
on=$(count "physics on")
waitnow "banner -1" 20
click "ui toolbar/Load"
if click "ui Row 0"; then click "ui Select"; fi
waitnow "blocks ev3#1 $blocks1" 20 || bad "the lesson did not load in the new scene"
start=$(pose ev3#1)
click "ui toolbar/Run"
if [ "$(count 'physics on')" -eq "$on" ]; then
  if now "blocks ev3#1 " | grep -q running; then bad "Run during the hold-back started the program at once"
  else step "Run during the hold-back: the program waits for physics"; fi
  shot holdback
else bad "the hold-back was over before the lesson loaded (Run not checked during it)"; fi
waitmore "physics on" "$on" 45 || bad "physics never came on in the new scene"
waitnow "blocks ev3#1 $blocks1 running" 10
for i in $(seq 150); do
  d=$(/usr/bin/python3 -c "a=list(map(float,'$start'.split())); b=list(map(float,'$(pose ev3#1)'.split())); print(int(((a[0]-b[0])**2+(a[2]-b[2])**2)**0.5 >= 2))" 2>/dev/null)
  [ "$d" = 1 ] && break
  sleep 0.1
done
moved=$(pose ev3#1)
off=$(count "physics off")
click "ui toolbar/Stop"
read -r h0 h1 <<<"$(echo "$start $moved" | awk '{print $4, $8}')"
turn=$(/usr/bin/python3 -c "d=abs(($h1)-($h0))%360; print(min(d,360-d))" 2>/dev/null || echo 999)
if [ "$d" = 1 ] && [ "$turn" -le 3 ]; then step "after the hold-back the car drove straight ($start -> $moved, turned $turn degrees)"
else bad "after the hold-back the car did not drive straight ($start -> $moved, turned $turn degrees)"; fi
waitmore "physics off" "$off" 15
click "ui toolbar/Reset"
waitpose ev3#1 "$dragged" 0.02 10

# The circuit example from the device browser, in English now: its switch clicked lights the bulb.
click "ui toolbar/Devices"
# More categories than the carousel shows: ▲ turns it until Circuits is in its view (between the ▲ and ▼
# buttons), as a pupil does.
waitnow "cell Circuits " 15
for k in $(seq 12); do
  cy=$(xy "cell Circuits" | awk '{print $2}')
  uy=$(xy "ui devicebrowser/up" | awk '{print $2}')
  [ -n "$cy" ] && [ -n "$uy" ] && [ "$cy" -gt $((uy + 40)) ] && [ "$cy" -lt $((uy + 560)) ] && break
  click "ui devicebrowser/up"; sleep 0.5
done
click "cell Circuits"
if waitnow "foreign none" 10; then step "the device browser shows English only"; else bad "French in the device browser: $(now foreign)"; fi
shot devices
click "ui devicebrowser/filter"
xdotool type --delay 60 "Bulb"
click "cell Bulb_circuit"
if waitnow "bulb " 30 && waitnow "ui objectpanel/fit " 10; then step "the circuit placed from Devices"; else bad "the circuit was not placed"; fi
if waitnow "foreign none" 10; then step "its object panel shows English only"; else bad "French on the circuit's panel: $(now foreign)"; fi
# The board is small at the scene's distance: the panel's View brings it close, as a pupil does.
where0=$(xy "where Circuit#1")
click "ui objectpanel/fit"
for i in $(seq 50); do [ "$(xy 'where Circuit#1')" != "$where0" ] && break; sleep 0.1; done
on=$(count "physics on")
click "ui toolbar/Run"
waitmore "physics on" "$on" 45 || bad "physics did not come on for the circuit"
waitnow "switch off " 10
shot circuit-off
click "switch off"
if waitnow "bulb lit" 10; then step "the switch clicked lights the bulb"; else bad "the bulb stayed $(now bulb)"; fi
shot circuit-on
click "switch on"
if waitnow "bulb dark" 10; then step "clicked again, the bulb goes dark"; else bad "the bulb stayed $(now bulb)"; fi
click "ui toolbar/Stop"

if [ ${#failed[@]} -eq 0 ]; then
  echo "lesson window check passed"
  exit 0
fi
echo "lesson window check: ${#failed[@]} steps failed"
[ -n "$keep" ] && mkdir -p "$keep" && gzip -c "$log" >"$keep/app.log.gz"
exit 1
