# Sourced by the end-to-end checks.
# in_order [-F] WHAT FILE PATTERN... : each PATTERN (a grep pattern, or a fixed text with -F) is found on a
# line after the one the previous pattern was found on; otherwise prints which one is missing and the file,
# and returns 1.
in_order() {
  local mode=-G
  [ "$1" = -F ] && { mode=-F; shift; }
  local what=$1 file=$2 line=0 n pat
  shift 2
  for pat in "$@"; do
    n=$(grep -n "$mode" -- "$pat" "$file" | awk -F: -v l=$line '$1 > l {print $1; exit}')
    if [ -z "$n" ]; then echo "FAIL: $what: no \"$pat\" after line $line"; cat "$file"; return 1; fi
    line=$n
  done
}
