#!/usr/bin/env bash
# Whole-run benchmark of tolvek: a fixed isometric protocol (length held at 0,
# Huxley heads, vertebrate lattice with its defaults) at 10, 40 and 100
# filaments, on the Release build. Prints, per size, the wall time per step
# and the cost per head-step (heads = filaments x heads per filament).
#
# Usage: bench/run_bench.sh [--case NAME] [--steps N] [--sizes "10 40 100"] [--profile] [--keep]
#   --case NAME  input set bench/inputs/NAME (default isometric); several cases
#                may be given as a quoted list and are run one after the other
#   --steps N    steps of the protocol (time step 1e-3, default 200)
#   --sizes S    filament counts to run (default "10 40 100")
#   --profile    also profile one run under callgrind (40 filaments, 50 steps)
#                and print the top functions by inclusive and by self cost
#   --keep       keep the scratch working directories
#
# Set-up (reading the parameter files, laying out the lattice, drawing the
# initial states) is timed separately with a one-step run and taken off, so
# the figures are those of the time loop.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cases=isometric
build="$top/build-bench"
steps=200
sizes="10 40 100"
profile=0
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --case) cases=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option $1"; exit 1 ;;
  esac
done

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)" --target tolvek > /dev/null
tolvek="$build/tolvek"

scratch=$(mktemp -d /tmp/tolvek-bench-XXXXXX)
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$scratch"; else echo "scratch kept in $scratch"; fi; }
trap cleanup EXIT

dt=1e-3
# prepare DIR FILAMENTS STEPS: the current input set with the filament count and the
# protocol length set.
prepare() {
  local dir=$1 n=$2 s=$3
  mkdir -p "$dir"
  cp "$inputs"/* "$dir"/
  sed -i "s/^\([[:space:]]*set[[:space:]]*filaments[[:space:]]*=\).*/\1 $n/" "$dir/numeric_mc.prm"
  local end
  end=$(awk -v s="$s" -v dt="$dt" 'BEGIN { printf "%.6f", s * dt }')
  printf '0.0 %s 0 0 0.0\n%s %s 0 0 0.0\n' "$dt" "$end" "$dt" > "$dir/protocol.dat"
}

# run DIR: runs tolvek in DIR, prints the elapsed wall time in seconds.
run() {
  local dir=$1 t0 t1
  t0=$(date +%s.%N)
  (cd "$dir" && "$tolvek" > stdout.txt) || { echo "tolvek failed in $dir" >&2; tail -n 3 "$dir/stdout.txt"; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

for case in $cases; do
inputs="$top/bench/inputs/$case"
[ -d "$inputs" ] || { echo "no input set $inputs"; exit 1; }
# Heads per filament from the lattice: 3 per crown, 50 crowns by default
# unless the input set gives myosin_crowns.
crowns=50
if [ -f "$inputs/geom_vertebrae.prm" ]; then
  c=$(sed -n 's/^[[:space:]]*set[[:space:]]*myosin_crowns[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' \
      "$inputs/geom_vertebrae.prm" | tail -n 1)
  [ -n "$c" ] && crowns=$c
fi
heads_per_filament=$((3 * crowns))

echo "tolvek benchmark, case $case: vertebrate lattice, dt $dt, $steps steps, $heads_per_filament heads per filament"
printf '%10s %8s %12s %12s %14s %16s\n' filaments heads "set-up [s]" "loop [s]" "ms per step" "us per head-step"
for n in $sizes; do
  prepare "$scratch/setup-$n" "$n" 1
  prepare "$scratch/run-$n" "$n" "$steps"
  # The shortest of three set-up runs: start-up time varies from run to run.
  t_setup=$(for i in 1 2 3; do run "$scratch/setup-$n"; echo; done | sort -n | head -n 1)
  t_run=$(run "$scratch/run-$n")
  done_steps=$(($(wc -l < "$scratch/run-$n/result.csv") - 1))
  heads=$((n * heads_per_filament))
  awk -v n="$n" -v h="$heads" -v ts="$t_setup" -v tr="$t_run" -v s="$done_steps" 'BEGIN {
    loop = (tr - ts) * s / (s - 1);   # the set-up run also made one step
    printf "%10d %8d %12.3f %12.3f %14.3f %16.4f\n", n, h, ts, loop, 1e3 * loop / s, 1e6 * loop / (s * h) }'
done

done

if [ "$profile" = 1 ]; then
  if ! command -v valgrind > /dev/null; then
    echo "valgrind is not installed: no profile"
    exit 1
  fi
  pdir="$scratch/profile"
  inputs="$top/bench/inputs/${cases%% *}"
  prepare "$pdir" 40 50
  echo
  echo "callgrind profile: 40 filaments, 50 steps (in $pdir)"
  (cd "$pdir" && valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$tolvek" > stdout.txt 2> valgrind.txt)
  callgrind_annotate --inclusive=yes --tree=calling "$pdir/callgrind.out" > "$pdir/tree.txt" 2> /dev/null
  echo "--- where the time loop goes (instructions, share of Simulation::run)"
  # The summary reads the callee blocks of the Newton solve and of a
  # filament's step (code inlined from another file has a block of its own).
  awk '
    function num(s) { gsub(",", "", s); return s + 0 }
    /^ *[0-9,]+ .*\*  [^ ]*Simulation::run\(\)/ { run = num($1) }
    /^ *[0-9,]+ .*\*  [^ ]*Sarcomer::newton_solve/ { blk = "solve"; own["newton"] += num($1); next }
    /^ *[0-9,]+ .*\*  [^ ]*Filament::state_change/ { blk = "fil"; next }
    /^$/ { blk = "" }
    blk == "fil" && />/ {
      if ($0 ~ /get_binding_sites/) part["kinetics: binding-site search"] += num($1)
      else if ($0 ~ /FixedTimeStepMC::state_change/) part["kinetics: stepper (rates, draw)"] += num($1)
    }
    blk == "solve" && />/ {
      v = num($1)
      if ($0 ~ /SparseDirectUMFPACK::factorize/) part["factorisation (UMFPACK)"] += v
      else if ($0 ~ /SparseDirectUMFPACK::solve|::distribute|Filament::interpolate/) part["solve, distribute, interpolate"] += v
      else if ($0 ~ /create_matrix|condense<|apply_boundary_values|SparseMatrix<double>::operator=|newton_measures|CalculateResults|Vector<double>::operator=/) part["assembly (matrix, rhs, condensation, boundary values)"] += v
      else if ($0 ~ /sparsity|Sparsity|prepare_nodes|set_offset|bnd_|build_boundary|close\(\)|AffineConstraints<double>::clear|SparseMatrix<double>::reinit|SparseMatrix<double>::clear|condense\(dealii::DynamicSparsityPattern/) part["sparsity pattern and constraints"] += v
      else part["other (logs, vectors)"] += v
      sum += v
    }
    END {
      if (run == 0) { print "no time loop found in the profile"; exit }
      part["newton solve: own code"] = own["newton"] - sum
      for (k in part) printf "%16.0f  %5.1f%%  %s\n", part[k], 100 * part[k] / run, k | "sort -rn"
      close("sort -rn")
      printf "%16.0f  %5.1f%%  %s\n", run, 100, "time loop (Simulation::run)"
    }' "$pdir/tree.txt"
  echo "--- inclusive cost (top 30)"
  callgrind_annotate --inclusive=yes "$pdir/callgrind.out" 2> /dev/null | sed -n '/^Ir/,$p' | grep -v '  /' | sed -n '4,36p'
  echo "--- self cost (top 25)"
  callgrind_annotate "$pdir/callgrind.out" 2> /dev/null | sed -n '/^Ir/,$p' | grep -v '  /' | sed -n '4,31p'
  if [ "$keep" = 1 ]; then echo "profile data: $pdir/callgrind.out"; fi
fi
