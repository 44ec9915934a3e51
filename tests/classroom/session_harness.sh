#!/bin/sh
# vantor-session's printed forms: frames as the Python writer makes them, receive's state line, codes.
set -e
bin="$1"
src="$(dirname "$0")"
oracle="$(python3 "$src/frames_oracle.py")"
want() { echo "$oracle" | awk -v n="$1" '$1 == n { print $2 }'; }
check() { [ "$1" = "$2" ] || { echo "expected: $2"; echo "got:      $1"; exit 1; }; }
check "$("$bin" frame open 4)" "$(want open)"
check "$("$bin" frame keys 305441741 2 01000000000000000000000000000000000000001 --number 7)" "$(want keys)"
pose="$(python3 -c "import struct; print(struct.pack('<7f', 1.5, 0.25, -2.0, 0, 0, 0, 1).hex())")"
check "$("$bin" frame data 1120 --number 6 "0:$pose" 2:01020304 "5:$pose")" "$(want data3)"
check "$("$bin" frame probe 777 --number 8)" "$(want probe)"
check "$("$bin" receive "$(want openreply)" "$(want keys)")" "connected 0 sessionopening 0 sessionopened 1 clientsessionopening 1 clientsessionopened 0 wssessionid 305441741 lastframe 7 buffer 0
keys 2 01000000000000000000000000000000000000001"
check "$("$bin" receive --gnremote 1 "$(want keys)" "$(want data1)")" "connected 0 sessionopening 1 sessionopened 0 clientsessionopening 1 clientsessionopened 0 wssessionid 0 lastframe 5 buffer 1"
check "$("$bin" code 12345)" "TRATROUXOI"
check "$("$bin" decode tratrouxoi)" "12345"
if "$bin" decode TRAB >/dev/null; then echo "TRAB decoded"; exit 1; fi
if "$bin" receive zz 2>/dev/null; then echo "bad hex accepted"; exit 1; fi
# The master's actions: every piece read (slot 8 too), a pupil with two devices leaves once, one program
# fetched per answer.
check "$("$bin" status 0,1,1,7 '*OKI*1*0*Ann$1*2*Bob$0*0*$0*0*$0*0*$0*0*$0*0*$4*0*Hal' '*OKI*1*1*Ann$0*3*Bob$0*0*')" "answer 1
system 0 name Ann
system 0 reset
system 1 name Bob
system 1 reset
system 2 name Bob
system 2 reset
client 1 fetch program
system 3 name Hal
system 3 stop
answer 2
system 0 name Ann
client 0 fetch program
system 1 name Bob
system 1 initial program
system 2 name Bob
system 2 initial program
client 1 left"
check "$("$bin" clientstatus -1,0,7 '*OKI*1*Ann$0*$0*$0*$0*$0*$0*$3*Hal' '*NO5*')" "answer 1
system 1 client 0 status 1 name Ann
system 2 client 7 status 3 name Hal
answer 2 ignored
system 1 client 0 status 1 name Ann
system 2 client 7 status 3 name Hal"
# Replay on a pupil listing six systems in reverse: the master's 0, 2 and 5 reach 5, 3 and 0; a key frame is
# not data; a truncated record is left out.
printf '%s\n%s\n%s\n' "$(want data3)" "$(want keys)" "$(want datatruncated)" > "${TMPDIR:-/tmp}/replay.$$"
out="$("$bin" replay 6 "${TMPDIR:-/tmp}/replay.$$")"; rm -f "${TMPDIR:-/tmp}/replay.$$"
check "$out" "frame 1 stamp 1120
system 5 $pose
system 3 01020304
system 0 $pose
frame 2 not data
frame 3 stamp 1180
system 5 $pose"
check "$("$bin" receive --webrtc "$(want keys)" "$(want data1)" 2>/dev/null)" "connected 0 sessionopening 1 sessionopened 0 clientsessionopening 1 clientsessionopened 0 wssessionid 0 lastframe 5 buffer 1"
echo ok
