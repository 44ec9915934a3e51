# Sourced by the administration checks: teachers' accounts on a fresh local service in $work/server, the
# service itself, and a teacher's class for a pupil. Needs $bin (the built programs) and $work.
adminhere=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A teacher's account with a random password; its credentials (name, then password) in FILE, mode 600.
# usage: admin_account NAME FILE
admin_account() {
  local p
  p=$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)
  printf '%s\n' "$p" | "$bin/vantor-server" --data-dir "$work/server" --create-account "$1" >/dev/null ||
    { echo "FAIL: account $1"; exit 1; }
  (umask 077; printf '%s\n%s\n' "$1" "$p" > "$2")
}

# The service on a free loopback port, answering once this returns: sets url and spid.
admin_serve() {
  local port i
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$bin/vantor-server" --port "$port" --data-dir "$work/server" >"$work/server.log" 2>&1 &
  spid=$!
  for i in $(seq 200); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
  url="http://127.0.0.1:$port"
}

# The independent client as the teacher of $work/cred.
admin_client() { /usr/bin/python3 "$adminhere/vclient.py" teacher "$url" "$work/cred" "$@"; }

# A class for a pupil, on a service with the shipped devices (tools/import-global-devices.sh) and the teacher
# t1 of $work/cred: the teacher's scenes maze1, abc and race saved by the app, each with the shipped car a
# player may pick and program in Python; the pupil g:zoe with a random password (zpw); the group g that
# sees "maze" scenes and may use the scene editor; the class code (ccode).
admin_pupilclass() {
  VANTOR_CREDENTIAL_FILE="$work/cred" "$bin/vantor" --headless --size 800x600 --data-dir "$work/app-t" --scene main \
    --script "$adminhere/scripts/pupilscenes.vsc" >"$work/scenes.out" 2>&1 ||
    { echo "FAIL: the teacher's scenes"; cat "$work/scenes.out"; exit 1; }
  zpw=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 10)
  printf 't*@ID@*g:zoe*%s\n' "$zpw" | admin_client > "$work/add"
  grep -q '^\*OKI' "$work/add" || { echo "FAIL: the pupil"; cat "$work/add"; exit 1; }
  admin_client '7*@ID@*g*maze*1*0' | grep -q '^\*OKI' || { echo "FAIL: the group"; exit 1; }
  ccode=$(admin_client 'e*@ID@' | cut -c6-)
  [ ${#ccode} = 12 ] || { echo "FAIL: no class code"; exit 1; }
}
