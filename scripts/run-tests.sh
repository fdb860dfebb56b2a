#!/usr/bin/env bash
# Builds the test configuration (Debug, on deal.II's debug library) and runs
# the whole suite under ctest, in two ways: as it is (build-test/), then built
# with AddressSanitizer, leak detection included, and UndefinedBehaviorSanitizer
# (build-sanitize/). Both must pass.
#
#   bash scripts/run-tests.sh            both ways
#   bash scripts/run-tests.sh plain      only the plain suite
#   bash scripts/run-tests.sh sanitize   only the sanitized suite
#
# JOBS sets the number of parallel build and test jobs (default: all cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-all}
jobs=${JOBS:-$(nproc)}

run_suite() {
  local build=$1
  shift
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTOLVEK_BUILD_TESTS=ON "$@" > /dev/null
  cmake --build "$build" -j "$jobs"
  (cd "$build" && ctest --output-on-failure -j "$jobs")
}

run_plain() {
  run_suite "$top/build-test" -DTOLVEK_SANITIZE=OFF
}

run_sanitized() {
  # A report ends the process with a status of its own (not the program's 0
  # or 1), so a test that runs the program sees it. Leaks that lie in the
  # system's libraries, outside the project, are listed in the suppressions.
  export ASAN_OPTIONS=detect_leaks=1:exitcode=86:abort_on_error=0
  export LSAN_OPTIONS=exitcode=87:suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=88
  run_suite "$top/build-sanitize" -DTOLVEK_SANITIZE=ON
}

case "$mode" in
  all) run_plain; run_sanitized ;;
  plain) run_plain ;;
  sanitize) run_sanitized ;;
  *) echo "usage: run-tests.sh [all|plain|sanitize]" >&2; exit 2 ;;
esac
