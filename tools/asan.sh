#!/usr/bin/env bash
# Builds the asan build type (AddressSanitizer + UBSan) in build-asan/ and runs the unit tests there.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-asan BUILD_TYPE=asan bash tools/build.sh
cd build-asan
LSAN_OPTIONS=suppressions=$PWD/../tools/lsan.supp ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -L unit --output-on-failure -j"$(nproc)" "$@"
