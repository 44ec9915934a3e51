#!/usr/bin/env bash
# Configures (once) and builds build/ with Ninja. BUILD_TYPE overrides RelWithDebInfo.
set -euo pipefail
cd "$(dirname "$0")/.."
# Clones at other paths (CI) share the compiler cache: paths are taken relative to the checkout.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
dir=${BUILD_DIR:-build}
type=${BUILD_TYPE:-RelWithDebInfo}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
fi
# Ninja holds back new jobs while the machine is already busy (several builds side by side).
cmake --build "$dir" -j"$(nproc)" -- -l "$(( $(nproc) + 4 ))"
