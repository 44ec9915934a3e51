#!/usr/bin/env bash
# Builds every fuzz target with clang in build-fuzz/ and runs each for SECONDS (default 60).
# usage: tools/fuzz.sh [SECONDS] [TARGET-NAME-FILTER]
# Seeds of fuzz_NAME: tests/fuzz/seeds/NAME/ and, when it exists, the test corpus tests/NAME/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
filter=${2:-}
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=fuzz >/dev/null
fi
# Only the fuzz targets: the rest of the tree need not build with clang's sanitizers (coroutine tests do not).
ninja -C build-fuzz build.ninja >/dev/null  # picks up fuzz targets added since the last configure
mapfile -t targets < <(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p')
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
# Undefined behaviour stops a run like a crash does; findings land in build-fuzz/artifacts/.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}
mkdir -p build-fuzz/artifacts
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
  # A test corpus of the same name seeds the fuzzer too (tests/python/corpus for fuzz_python).
  [ -d "tests/${name#fuzz_}/corpus" ] && args+=("tests/${name#fuzz_}/corpus")
  "$t" -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/artifacts/$name-" \
    "${args[@]}" || status=1
done
exit $status
