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
echo ok
