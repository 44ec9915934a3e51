#!/usr/bin/env bash
# Installs the node checkers of the export tests (versions pinned in tests/export/package.json) into
# BUILD/export-oracles, where the oracle tests look for them. ./test runs it; a second run with the same
# package.json and its packages in place returns at once.
# usage: tests/export/setup-oracles.sh [BUILD-DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD/tests/export/package.json
dir=${1:-build}/export-oracles
stamp=$dir/node_modules/.installed-from
if [ -f "$stamp" ] && cmp -s "$src" "$stamp"; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "setup-oracles: npm is missing (tools/install-deps.sh installs it)" >&2
  exit 1
fi
mkdir -p "$dir"
cp "$src" "$dir/package.json"
cd "$dir"
echo "setup-oracles: installing the export checkers into $PWD"
npm install --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null
# Written last: an install cut short is done again on the next run.
cp "$src" node_modules/.installed-from
