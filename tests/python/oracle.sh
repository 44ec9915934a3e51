#!/usr/bin/env bash
# Runs corpus programs through vantor-python (frame by frame, and in step mode) and through python3 with the
# print prelude, and compares stdout and whether an error happened; pinned programs are compared with the
# output they are pinned to. Without program arguments: the whole corpus and every pinned program.
# Usage: oracle.sh VANTOR_PYTHON [PROGRAM.py ...]
set -u
bin=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then set -- "$here"/corpus/*.py "$here"/pinned/*.py; fi
pass=0
fail=0
for f in "$@"; do
  b=${f%.py}
  if [ -f "$b.out" ]; then
    want=$(cat "$b.out"; echo x)
    got=$("$bin" "$f" < /dev/null 2>/dev/null; echo x)
    if [ "$got" == "$want" ]; then pass=$((pass+1)); else fail=$((fail+1)); echo "pinned difference changed: $f"; echo "$got"; fi
    continue
  fi
  in=/dev/null
  [ -f "$b.stdin" ] && in=$b.stdin
  ours=$("$bin" "$f" < "$in" 2>/dev/null; echo "rc=$?")
  ref=$(python3 "$here/prelude.py" "$f" < "$in" 2>/dev/null; echo "rc=$?")
  if [ "$ours" == "$ref" ]; then pass=$((pass+1)); else fail=$((fail+1)); echo "differs from python3: $f"; diff <(echo "$ours") <(echo "$ref") | head -20; fi
  if [ ! -f "$b.stdin" ]; then
    step=$("$bin" "$f" --step < /dev/null 2>/dev/null; echo "rc=$?")
    if [ "$step" == "$ours" ]; then pass=$((pass+1)); else fail=$((fail+1)); echo "step mode differs: $f"; fi
  fi
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
