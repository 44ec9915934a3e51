# Sourced by the window checks: a private X server (it picks a free display and names it on fd 3, so
# checks started side by side never share one), DISPLAY set, the server and the app ($apid) stopped and
# the scratch folder ($work) removed on exit. Skips (77) when a tool named in $needs is missing.
for t in Xvfb xdotool import ${needs:-}; do
  command -v $t >/dev/null || { echo "skip: $t missing"; exit 77; }
done
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
for i in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; kill $xpid 2>/dev/null; exit 1; }
export DISPLAY=:$(head -1 "$work/display")
cleanup() { [ -n "${apid:-}" ] && kill $apid 2>/dev/null; kill $xpid 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for i in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
