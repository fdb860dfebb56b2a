#!/usr/bin/env bash
# Builds the test configuration (Debug, on deal.II's debug library) and runs
# the whole suite under ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTOLVEK_BUILD_TESTS=ON > /dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
