#!/usr/bin/env bash
# The administration in a real window on a private X server, used as a new teacher would with xdotool:
# the sign-in screen (the password typed from a file), the menu's administration button, the pupils
# screen (a pupil added by clicks and typing, the password typed from a file, a duplicate refused, a
# 300-character name cut to 64), the groups screen (a group with its scene name and the scene-editor
# toggle), the publishing screen, and a scene shared by the first teacher (picked in the file dialog, the
# service's token shown) and imported by a second one who types the code. The service is read back by an
# independent client; root-window screenshots are written for review (KEEP_DIR).
# usage: admin_xvfb.sh BIN_DIR [KEEP_DIR]
set -u
bin=$1
keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
needs="/usr/bin/python3"
. "$here/../menu/xvfb_start.sh"
. "$here/adminservice.sh"
. "$here/adminwindow.sh"
admin_account t1 "$work/cred"
admin_account t2 "$work/cred2"
pw=$(sed -n 2p "$work/cred")
pw2=$(sed -n 2p "$work/cred2")
admin_serve
# The first teacher's scenes: one to share, one whose name is too short to be offered.
admin_client 'X*maze1*00*@ID@' 'X*abc*00*@ID@' >/dev/null
export VANTOR_SERVER=$url SDL_AUDIODRIVER=dummy
# Started as a user starts it: the launch screen, then the sign-in screen.
admin_launch 1000x700
screen() { after "^control $1 " || { echo "FAIL: no screen with $1"; fail=1; }; }
boxes() { grep -c "^box " "$work/out.txt"; }
waitbox() { after "^box $1" || { echo "FAIL: no box \"$1\""; fail=1; }; }
typein() { press "$1" && xdotool type --delay 20 "$2"; sleep 0.3; }

# The teacher signs in on the sign-in screen, the password typed from a file.
press startbutton
screen loginbutton
sleep 0.5
typein name t1
printf '%s' "$pw" > "$work/pw"
press password && xdotool type --delay 30 --file "$work/pw"
rm -f "$work/pw"
press loginbutton
screen setup
sleep 0.5
shot menu
# The menu's administration button, shown to an account signed in with its own password.
press setup
screen setusers
shot setup
press setusers
screen cell.new.0
shot pupils-empty
# A pupil by clicks and typing; the password from a file, never on a command line.
zpw=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 10)
printf '%s' "$zpw" > "$work/zpw"
typein cell.new.0 "g:zoe"
press cell.new.1 && xdotool type --delay 20 --file "$work/zpw"
sleep 0.3
shot pupils-typed
press val.new
waitbox "Opération réalisée avec succès"
shot pupils-added
press box.OK
sleep 0.5
after "^control del.0 " || { echo "FAIL: the table was not built again"; fail=1; }
sleep 0.5
# The same name again: refused on the screen.
typein cell.new.0 "g:zoe"
typein cell.new.1 "other"
press val.new
waitbox "Ce nom existe déjà"
shot pupils-duplicate
press box.OK
sleep 0.4
# 300 characters typed into a name cell: the field keeps 64.
long=$(printf 'a%.0s' $(seq 300))
press cell.new.0 && xdotool key ctrl+a BackSpace && xdotool type --delay 2 "$long"
sleep 0.5
shot pupils-long
press val.new
waitbox "Opération réalisée avec succès"
press box.OK
sleep 0.5
press quit
screen setgroups
press setgroups
screen cell.new.0
typein cell.new.0 "g"
typein cell.new.1 "maze"
press cell.new.2
shot groups-typed
press val.new
waitbox "Opération réalisée avec succès"
press box.OK
sleep 1
shot groups
press quit
screen setshop
press setshop
screen publish
press publish
waitbox "Code SKU de publication : "
shot shop
press box.Fermer
sleep 0.3

# Sharing out: the teacher's scene listed in the file dialog, its token shown.
press home
screen setup
press setup
screen sharout
press sharout
screen dialog.entry.maze1
shot share-dialog
# The scene's row reads its local date and time of saving, not the service's milliseconds.
grep -Eq "^dialog row maze1 +$(date +%Y-%m-%d) [0-9]{2}:[0-9]{2} " "$work/out.txt" && ! grep -Eq "^dialog row .*[0-9]{13}" "$work/out.txt" ||
  { echo "FAIL: the sharing list's date: $(grep "^dialog row " "$work/out.txt" | tail -2)"; fail=1; }
press dialog.entry.maze1
press dialog.Select
waitbox "Code de partage : "
shot share-code
token=$(grep -o '^box Code de partage : [A-Z2-9]*' "$work/out.txt" | tail -1 | awk '{print $NF}')
[ ${#token} = 20 ] || { echo "FAIL: no sharing token"; fail=1; }
press box.Annuler
# Sharing in, as the second teacher: the code typed into the box's field.
kill $apid; wait $apid 2>/dev/null
mv "$work/out.txt" "$work/out1.txt"
mv "$work/err.txt" "$work/err1.txt"
mark=0
admin_launch 1000x700 "$work/app2"
press startbutton
screen loginbutton
sleep 0.5
typein name t2
printf '%s' "$pw2" > "$work/pw"
press password && xdotool type --delay 30 --file "$work/pw"
rm -f "$work/pw"
press loginbutton
screen setup
press setup
screen sharin
press sharin
screen box.field.0
press box.field.0 && xdotool type --delay 30 "$token"
shot share-in
press box.OK
waitbox "Scène importée"
shot share-imported
press box.OK

# The service read back.
admin_client 'J*@ID@' '6*@ID@' > "$work/back"
grep -q "\^g:zoe\^$zpw\^" "$work/back" || { echo "FAIL: g:zoe not stored with the typed password"; fail=1; }
grep -q "\^$(printf 'a%.0s' $(seq 64))\^" "$work/back" || { echo "FAIL: the long name was not cut to 64"; fail=1; }
grep -q "\^g\^maze\^1\^0" "$work/back" || { echo "FAIL: the group g"; fail=1; }
/usr/bin/python3 "$here/vclient.py" teacher "$url" "$work/cred2" 'R*@ID@' | grep -q 'maze1%' || { echo "FAIL: the shared scene is not the second teacher's"; fail=1; }
for f in "$work/out1.txt" "$work/out.txt" "$work/err1.txt" "$work/err.txt" "$work/server.log"; do
  grep -q -- "$zpw" "$f" && { echo "FAIL: the pupil's password in $(basename "$f")"; fail=1; }
  grep -q -- "$pw" "$f" && { echo "FAIL: the teacher's password in $(basename "$f")"; fail=1; }
  grep -q -- "$pw2" "$f" && { echo "FAIL: the second teacher's password in $(basename "$f")"; fail=1; }
done
[ $fail -eq 0 ] && echo "administration window checks passed" || { grep -v "^control" "$work/out.txt" | tail -30; }
exit $fail
