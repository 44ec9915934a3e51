#!/usr/bin/env bash
# The engine stays below the system: no file under engine/ includes a header of a system folder or app/.
set -euo pipefail
cd "$(dirname "$0")/.."
hits=$(grep -rnE '#include *[<"](core|localisation|python|components|sensors|blocks|storage|deviceeditor|robots|circuits|classroom|app|server)/' engine || true)
if [ -n "$hits" ]; then
  echo "check-layers: engine/ includes system headers:" >&2
  echo "$hits" >&2
  exit 1
fi
