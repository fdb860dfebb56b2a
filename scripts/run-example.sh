#!/usr/bin/env bash
# Builds tolvek in Release and runs an example input set in a scratch working
# directory. Usage: scripts/run-example.sh [example-folder] (default: isometric-then-force)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
example=${1:-isometric-then-force}
build="$top/build-release"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tolvek
work=$(mktemp -d /tmp/tolvek-run-XXXXXX)
cp "$top/examples/$example"/* "$work"/
cd "$work"
echo "Running tolvek in $work"
status=0
"$build/tolvek" > stdout.txt || status=$?
tail -n 5 stdout.txt
echo "Exit status $status; results are in $work"
exit $status
