#!/usr/bin/env bash
# Installs scratch-vm (npm) into BUILD/scratchvm for blocks_bench's comparison run.
# usage: bench/blocks/setup-scratchvm.sh [BUILD-DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build}/scratchvm
mkdir -p "$dir"
cd "$dir"
[ -f package.json ] || npm init -y >/dev/null
npm install scratch-vm --no-audit --no-fund
