#!/usr/bin/env bash
# The vantor-ui harness: a script passes, a failed expect exits 1, a bad script 2; links open through the
# opener named by VANTOR_URL_OPENER with their fields encoded; other schemes run nothing.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
run() {  # expected-code script-text
  printf '%b' "$2" >"$work/s.txt"
  "$bin" --size 800x600 --script "$work/s.txt" >"$work/out.txt" 2>"$work/err.txt"
  rc=$?
  [ $rc = "$1" ] || { echo "FAIL: exit $rc, want $1 for: $2"; cat "$work/err.txt"; fail=1; }
}
run 0 'click InputField\ntype aé中😀\nexpect InputField caret=5\nexpect InputField text=aé中😀\n'
run 0 'dump Canvas\n'
grep -qx "Canvas scale=0.78125" "$work/out.txt" || { echo "FAIL: no scale line"; fail=1; }
run 0 'click PasswordField\ntype s3cret\nexpect PasswordField shown=••••••\nkey ctrl+a\nkey ctrl+c\ndump clipboard\n'
grep -q "s3cret" "$work/out.txt" && { echo "FAIL: the secret was printed"; fail=1; }
run 0 'click Dropdown\nexpect Dropdown expanded=1\nclick Dropdown/Dropdown List/Viewport/Content/#4\nexpect Dropdown value=3\nexpect Dropdown caption=Option 3\n'
run 0 'drag Slider 400 0\nexpect Slider value=1\nclick Toggle\nexpect Toggle isOn=1\nclick Button\nexpect Button clicks=1\n'
run 0 'click MessageBoxButton\nframes 20\ntype Zoé\nkey Return\nframes 2\n'
grep -q "event MessageBox closed=OK fields=2" "$work/out.txt" || { echo "FAIL: message box did not close with OK"; fail=1; }
run 1 'expect Toggle isOn=1\n'
run 1 'click NoSuchThing\n'
run 2 'key Frobnicate\n'
run 2 'launch rockets\n'
# Addresses.
cat >"$work/opener.sh" <<SH
#!/bin/sh
printf '%s' "\$1" > "$work/url.txt"
SH
chmod +x "$work/opener.sh"
VANTOR_URL_OPENER="$work/opener.sh" run 0 'openurl mailto:?subject=vantor sharing code (Scène 1)&body=0A1B\n'
grep -qx "openurl ok" "$work/out.txt" || { echo "FAIL: openurl not ok"; fail=1; }
[ "$(cat "$work/url.txt")" = 'mailto:?subject=vantor%20sharing%20code%20(Sc%C3%A8ne%201)&body=0A1B' ] ||
  { echo "FAIL: opener got $(cat "$work/url.txt")"; fail=1; }
rm -f "$work/url.txt"
VANTOR_URL_OPENER="$work/opener.sh" run 0 'openurl file:///etc/passwd\n'
grep -qx "openurl refused" "$work/out.txt" || { echo "FAIL: file scheme not refused"; fail=1; }
[ -e "$work/url.txt" ] && { echo "FAIL: the opener ran for a file address"; fail=1; }
[ $fail = 0 ] && echo "harness: ok"
exit $fail
