#!/usr/bin/env bash
# runner_libraries.sh RUNNER: the Python runner loads only the C and C++ run-time libraries. A call from the
# runner's objects into the interface, the device class or the block editor links their libraries back in
# (about a hundred, and most of its start-up time goes to loading them).
set -euo pipefail
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
extra=$(grep -vE '^(libstdc\+\+\.so|libm\.so|libgcc_s\.so|libc\.so|ld-linux[-a-z0-9_]*\.so)' <<<"$needed" || true)
if [ -n "$extra" ]; then
  echo "the runner needs libraries beyond the run-time ones:" $extra >&2
  exit 1
fi
echo "needed:" $needed
