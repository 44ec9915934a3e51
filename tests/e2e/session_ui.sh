#!/usr/bin/env bash
# The session's widgets as a teacher and a pupil see them, every step a user's event: before Run the
# teacher has no session icon; once the session opens the icon shows with the code, "Envoyer par email"
# hands the platform a mail with the code, the icon's bar turns green and moves as frames go out, and Stop
# takes the icon away. The pupil's join banner shows until the scene is in, then its icon shows (the bar
# moving as frames are replayed) and its load button goes. A pupil whose code names no session gets the
# refusal, the load-error banner for two seconds and no icon. With "webrtc" the bar is orange while the
# peers signal.
# usage: session_ui.sh BIN_DIR [webrtc]
set -u
. "$(dirname "$0")/../inorder.sh"
bin=$1
mode=${2:-relay}
work=$(mktemp -d)
cleanup() { for p in ${tpid:-} ${ppid_:-} ${spid:-}; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
answer="answer OK"
if [ "$mode" = webrtc ]; then export VANTOR_STUN=; answer='answer "Fonctionner sans serveur"'; fi
cat > "$work/teacher.vsc" <<VSC
wait idle
place finishingline 0 0 3
place cube 0 0.5 0
select Cube#1
toolbox name 0 Cube (REMOTE:1)
deselect
print sessionui
run
$answer
wait session 6 max 60
print session
print sessionui
clicktext Envoyer par email
frames 2
realtime 25 watch sessionui
clickui toolbar/Stop
realtime 2
print session
print sessionui
VSC
cat > "$work/pupil.vsc" <<VSC
frames 1
print sessionui
wait session 5 max 60
print sessionui
realtime 8 watch sessionui
VSC
cat > "$work/stranger.vsc" <<VSC
frames 1
wait idle
print sessionui
realtime 3
expect banner -1
print sessionui
VSC
# The platform's mail opener: what it was handed goes to a file.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$work" > "$work/opener"
chmod +x "$work/opener"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pw=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
for n in teacher pupil stranger; do
  printf '%s\n' "$pw" | "$bin/vantor-server" --data-dir "$work/server" --create-account "$n" >/dev/null ||
    { echo "FAIL: account $n"; exit 1; }
  (umask 077; printf '%s\n%s\n' "$n" "$pw" > "$work/cred-$n")
done
"$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
spid=$!
for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
export VANTOR_SERVER="http://127.0.0.1:$port" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 VANTOR_URL_OPENER=$work/opener
run() {  # run WHO SCRIPT [ARGS...]
  local who=$1 script=$2; shift 2
  VANTOR_CREDENTIAL_FILE="$work/cred-$who" "$bin/vantor" --headless --size 640x400 --data-dir "$work/app-$who" \
    --scene main --script "$script" "$@" >"$work/$who.out" 2>"$work/$who.err"
}
run teacher "$work/teacher.vsc" &
tpid=$!
code=
for i in $(seq 900); do
  code=$(sed -n 's/.*session master 6 code \([A-Z]*\) .*/\1/p' "$work/teacher.out" | head -1)
  [ -n "$code" ] && break
  kill -0 $tpid 2>/dev/null || break
  sleep 0.1
done
[ -n "$code" ] || { echo "FAIL: the teacher's session did not open"; tail -n 20 "$work/teacher.out" "$work/teacher.err"; exit 1; }
run pupil "$work/pupil.vsc" --mode 1 --session-code "$code" &
ppid_=$!
# A code that decodes but names no session: 8 ("ZOU").
run stranger "$work/stranger.vsc" --mode 1 --session-code ZOU
src=$?
wait $ppid_; prc=$?; ppid_=
wait $tpid; trc=$?; tpid=
fail=0
for w in teacher:$trc pupil:$prc stranger:$src; do
  [ "${w#*:}" -eq 0 ] || { echo "FAIL: ${w%%:*} exit ${w#*:}"; tail -n 20 "$work/${w%%:*}.out" "$work/${w%%:*}.err"; fail=1; }
done
ui="sessionui webicon"
in_order teacher "$work/teacher.out" "$ui 0 code - webiconclient 0" "session master 6 code $code" \
  "$ui 1 code $code webiconclient 0 load 0 boxes 1" "clicked Envoyer par email" \
  "$ui 1 code $code webiconclient 0 load 0 boxes 0" "session none" "$ui 0 code $code" || fail=1
# The mail: subject and code, once.
[ "$(cat "$work/opened" 2>/dev/null)" = "mailto:?subject=vantor%20Multi%20users%20simulation%20code&body=$code" ] ||
  { echo "FAIL: the mail opener got: $(cat "$work/opened" 2>/dev/null)"; fail=1; }
in_order pupil "$work/pupil.out" "banner 4 Connexion à la session multi utilisateurs et chargement de la scène" \
  "$ui 0 code - webiconclient 0 load 1 boxes 0 phase -" "$ui 0 code - webiconclient 1 load 0" || fail=1
in_order stranger "$work/stranger.out" "Impossible de rejoindre la session multi utilisateurs: " "banner 2" \
  "$ui 0 code - webiconclient 0 load 1 boxes 1 phase -" || fail=1
# The bar moves as frames go: several values, green in relay mode; orange at some point while peers signal.
for who in teacher pupil; do
  n=$(grep -a "$ui" "$work/$who.out" | sed -n 's/.* phase \([0-9.]*\) green$/\1/p' | sort -u | wc -l)
  [ "$n" -ge 3 ] || { echo "FAIL: the $who's activity bar took $n green values"; fail=1; }
  if [ "$mode" = webrtc ]; then
    grep -aq "$ui .* phase [0-9.]* orange" "$work/$who.out" || { echo "FAIL: the $who's bar never showed the peers' phase"; fail=1; }
  fi
done
[ -n "${VANTOR_KEEP_OUT:-}" ] && cp "$work"/*.out "$VANTOR_KEEP_OUT"/
[ $fail -eq 0 ] && echo ok || for who in teacher pupil stranger; do echo "--- $who"; grep -av "^\[frame [0-9]* t=[0-9.]*\] \(device\|body\)" "$work/$who.out" | tail -n 25; done
exit $fail
