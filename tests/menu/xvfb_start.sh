# Sourced by the window checks: a private X server (tests/xvfb.sh), the server and the app ($apid) stopped
# and the scratch folder ($work) removed on exit. Skips (77) when a tool named in $needs is missing.
. "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
xvfb_need Xvfb xdotool import ${needs:-}
xvfb_workdir
xvfb_start || exit 1
