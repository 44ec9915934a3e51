#!/usr/bin/env bash
# Builds every fuzz target with clang in build-fuzz/ and runs each for SECONDS (default 60).
# usage: tools/fuzz.sh [SECONDS] [TARGET-NAME-FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
filter=${2:-}
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=fuzz >/dev/null
fi
cmake --build build-fuzz -j"$(nproc)"
status=0
for t in build-fuzz/bin/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/${name#fuzz_}
  echo "fuzz: $name for ${secs}s"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  "$t" -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 "${args[@]}" || status=1
done
exit $status
