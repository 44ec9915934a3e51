#!/usr/bin/env bash
# Installs the node checkers of the export tests (versions pinned in tests/export/package.json) into
# BUILD/export-oracles, where the oracle tests look for them.
# usage: tests/export/setup-oracles.sh [BUILD-DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build}/export-oracles
mkdir -p "$dir"
cp tests/export/package.json "$dir/package.json"
cd "$dir"
npm install --no-audit --no-fund --ignore-scripts
