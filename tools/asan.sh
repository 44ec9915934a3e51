#!/usr/bin/env bash
# Builds the unit test programs with AddressSanitizer + UBSan in build-asan/ (debug information stripped
# from the links, to keep the folder small) and runs the unit tests there.
# usage: tools/asan.sh [CTEST-ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=asan -DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-debug >/dev/null
fi
cmake --build build-asan -j"${ASAN_JOBS:-$(nproc)}" --target unit_tests -- -l "$(( $(nproc) + 4 ))"
cd build-asan
export LSAN_OPTIONS=suppressions=$PWD/../tools/lsan.supp
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest -L unit --output-on-failure -j"${ASAN_JOBS:-$(nproc)}" "$@"
