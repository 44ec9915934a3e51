# Sourced by the window checks: a private X server (tests/xvfb.sh), the server and the app ($apid) stopped
# and the scratch folder ($work) removed on exit. Skips (77) when a tool named in $needs is missing.
for t in Xvfb xdotool import ${needs:-}; do
  command -v $t >/dev/null || { echo "skip: $t missing"; exit 77; }
done
work=$(mktemp -d)
cleanup() { [ -n "${apid:-}" ] && kill $apid 2>/dev/null; [ -n "${xpid:-}" ] && kill $xpid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
xvfb_start || exit 1
