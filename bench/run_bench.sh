#!/usr/bin/env bash
# Whole-run benchmark of tolvek: a fixed isometric protocol (length held at 0,
# Huxley heads, vertebrate lattice with its defaults) at 10, 40 and 100
# filaments, on the Release build. Prints, per size, the wall time per step
# and the cost per head-step (heads = filaments x heads per filament).
#
# Usage: bench/run_bench.sh [--case NAME] [--steps N] [--sizes "10 40 100"] [--against REV]
#                           [--jobs N] [--profile] [--keep]
#   --case NAME  input set bench/inputs/NAME (default isometric); several cases
#                may be given as a quoted list and are run one after the other
#   --steps N    steps of the protocol (time step 1e-3, default 200)
#   --sizes S    filament counts to run (default "10 40 100")
#   --against REV  also build revision REV of the project (git archive of its
#                sources and a Release build, both kept in build-bench-<commit>)
#                and run both builds interleaved on the same inputs: both
#                figures, their ratio (REV / this tree) and the peak memory
#   --jobs N     parallel compile jobs (default 3)
#   --profile    also profile one run under callgrind (40 filaments, 50 steps)
#                and print the split of the time loop and the top functions by
#                inclusive and by self cost
#   --keep       keep the scratch working directories
#
# Peak memory is the maximum resident set size of the whole run (GNU time).
#
# Set-up (reading the parameter files, laying out the lattice, drawing the
# initial states) is timed separately with a one-step run and taken off, so
# the figures are those of the time loop. Set-up and loop runs are each the
# shortest of three.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cases=isometric
build="$top/build-bench"
steps=200
sizes="10 40 100"
profile=0
keep=0
against=
jobs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --case) cases=$2; shift 2 ;;
    --against) against=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option $1"; exit 1 ;;
  esac
done

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$jobs" --target tolvek > /dev/null
tolvek="$build/tolvek"

scratch=$(mktemp -d /tmp/tolvek-bench-XXXXXX)
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$scratch"; else echo "scratch kept in $scratch"; fi; }
trap cleanup EXIT

# The other revision: its sources from git archive (the repository is only
# read), its Release build kept beside this tree's for later runs.
other=
if [ -n "$against" ]; then
  commit=$(git -C "$top" rev-parse --verify "$against^{commit}")
  short=$(git -C "$top" rev-parse --short "$commit")
  # Sources and build kept together beside this tree, so that a later run
  # against the same revision reuses the build.
  src="$top/build-bench-$short/src"
  obuild="$top/build-bench-$short/build"
  if [ ! -f "$src/CMakeLists.txt" ]; then
    mkdir -p "$src"
    git -C "$top" archive "$commit" | tar -x -C "$src"
  fi
  cmake -S "$src" -B "$obuild" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$obuild" -j "$jobs" --target tolvek > /dev/null
  other="$obuild/tolvek"
fi
peak_kb=/dev/null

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

# run DIR [BINARY]: runs tolvek (this tree's unless BINARY is given) in DIR,
# prints the elapsed wall time in seconds; the peak resident size in kB goes
# to the file named by peak_kb.
run() {
  local dir=$1 bin=${2:-$tolvek} t0 t1
  rm -f "$dir"/*.csv
  t0=$(date +%s.%N)
  (cd "$dir" && /usr/bin/time -f "%M" -o "$peak_kb" "$bin" > stdout.txt) ||
    { echo "tolvek failed in $dir" >&2; tail -n 3 "$dir/stdout.txt"; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

# figures N HEADS SETUP RUN STEPS: "loop [s]  ms per step  us per head-step"
figures() {
  awk -v n="$1" -v h="$2" -v ts="$3" -v tr="$4" -v s="$5" 'BEGIN {
    loop = (tr - ts) * s / (s - 1);   # the set-up run also made one step
    printf "%12.3f %14.3f %16.4f", loop, 1e3 * loop / s, 1e6 * loop / (s * h) }'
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
if [ -z "$other" ]; then
  printf '%10s %8s %12s %12s %14s %16s %12s\n' filaments heads "set-up [s]" "loop [s]" "ms per step" "us per head-step" "peak [MB]"
else
  echo "this tree against $against ($short), both builds run in turn on the same inputs; ratio = $short / this tree"
  printf '%10s %8s %8s %12s %12s %14s %16s %12s %8s\n' filaments heads build "set-up [s]" "loop [s]" "ms per step" "us per head-step" "peak [MB]" ratio
fi
for n in $sizes; do
  prepare "$scratch/setup-$n" "$n" 1
  prepare "$scratch/run-$n" "$n" "$steps"
  heads=$((n * heads_per_filament))
  if [ -z "$other" ]; then
    # The shortest of three set-up runs: start-up time varies from run to run.
    t_setup=$(for i in 1 2 3; do run "$scratch/setup-$n"; echo; done | sort -n | head -n 1)
    peak_kb="$scratch/peak-$n"
    # The shortest of three loop runs as well: on a loaded machine a single
    # run can take twice as long.
    t_run=$(for i in 1 2 3; do run "$scratch/run-$n"; echo; done | sort -n | head -n 1)
    done_steps=$(($(wc -l < "$scratch/run-$n/result.csv") - 1))
    printf '%10d %8d %12.3f %s %12.1f\n' "$n" "$heads" "$t_setup" \
      "$(figures "$n" "$heads" "$t_setup" "$t_run" "$done_steps")" "$(awk '{ print $1 / 1024 }' "$peak_kb")"
  else
    # Set-up and loop runs of the two builds alternate, so that the load of
    # the machine falls on both alike.
    ts_new=; ts_old=
    for i in 1 2 3; do
      ts_new="$ts_new $(run "$scratch/setup-$n")"
      ts_old="$ts_old $(run "$scratch/setup-$n" "$other")"
    done
    ts_new=$(echo $ts_new | tr ' ' '\n' | sort -n | head -n 1)
    ts_old=$(echo $ts_old | tr ' ' '\n' | sort -n | head -n 1)
    # The shortest of three loop runs of each, in turn: on a loaded machine
    # a single run can take twice as long.
    tr_old=; tr_new=
    for i in 1 2 3; do
      peak_kb="$scratch/peak-old-$n"
      tr_old="$tr_old $(run "$scratch/run-$n" "$other")"
      steps_old=$(($(wc -l < "$scratch/run-$n/result.csv") - 1))
      peak_kb="$scratch/peak-new-$n"
      tr_new="$tr_new $(run "$scratch/run-$n")"
      steps_new=$(($(wc -l < "$scratch/run-$n/result.csv") - 1))
    done
    tr_old=$(echo $tr_old | tr ' ' '\n' | sort -n | head -n 1)
    tr_new=$(echo $tr_new | tr ' ' '\n' | sort -n | head -n 1)
    f_old=$(figures "$n" "$heads" "$ts_old" "$tr_old" "$steps_old")
    f_new=$(figures "$n" "$heads" "$ts_new" "$tr_new" "$steps_new")
    printf '%10d %8d %8s %12.3f %s %12.1f\n' "$n" "$heads" "$short" "$ts_old" "$f_old" \
      "$(awk '{ print $1 / 1024 }' "$scratch/peak-old-$n")"
    ratio=$(echo "$f_old $f_new" | awk '{ printf "%.2f", $3 / $6 }')
    printf '%10s %8s %8s %12.3f %s %12.1f %8s\n' "" "" "this" "$ts_new" "$f_new" \
      "$(awk '{ print $1 / 1024 }' "$scratch/peak-new-$n")" "$ratio"
  fi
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
  callgrind_annotate --inclusive=yes --threshold=100 "$pdir/callgrind.out" > "$pdir/inclusive.txt" 2> /dev/null
  echo "--- where the time loop goes (instructions, inclusive, share of Simulation::run)"
  # Inclusive costs of the parts of a step: the Monte Carlo step of the heads
  # (the bounds that settle most free heads, the candidates and the stepper
  # for the others), with the kept nodes of the next solve taken after each
  # filament's heads, and, in the Newton solve, the numbering, the assembly
  # (which gives the pattern on a new numbering), the factorisation, the
  # solve and the interpolation of the nodes between the kept ones.
  awk '
    function num(s) { gsub(",", "", s); return s + 0 }
    function take(name, pattern) { if ($0 ~ pattern && !(name in seen)) { part[name] = num($1); seen[name] = 1 } }
    /^ *[0-9,]+ / {
      take("time loop (Simulation::run)", "[* ] [^ ]*Simulation::run\\(\\)")
      take("Monte Carlo step (Sarcomer::state_change)", "[* ] [^ ]*Sarcomer::state_change\\(")
      take("  bound settling free heads", "[* ] [^ ]*FixedTimeStepMC::free_head_stays")
      take("  binding-site search", "[* ] [^ ]*GeometryVertebrae::get_binding_sites\\(")
      take("  candidates in the strain range", "[* ] [^ ]*GeometryVertebrae::get_binding_sites_in_range")
      take("  stepper (rates, draw)", "[* ] [^ ]*FixedTimeStepMC::state_change\\(")
      take("  kept nodes of the next solve, taken after the step of each filament", "[* ] [^ ]*Filament::prepare_after_step")
      take("Newton solve (Sarcomer::newton_solve)", "[* ] [^ ]*Sarcomer::newton_solve")
      take("  structure (numbering, order)", "[* ] [^ ]*Sarcomer::set_up_system")
      take("  assembly (matrix, right-hand side; pattern on a new numbering)", "[* ] [^ ]*Sarcomer::assemble\\(\\)")
      take("    placing the pattern and its values", "[* ] [^ ]*MechanicalSystem::build\\(\\)")
      take("  assembly (right-hand side, matrix kept)", "[* ] [^ ]*Sarcomer::assemble_keeping_matrix\\(\\)")
      take("  factorisation", "[* ] [^ ]*SystemSolver::factorize")
      take("  solve", "[* ] [^ ]*SystemSolver::solve")
      take("  dof offsets of the filaments (kept nodes where no step took them)", "[* ] [^ ]*Sarcomer::number_dofs")
      take("  interpolation of the nodes, order of their positions", "[* ] [^ ]*Filament::InterpolateDisplacements")
    }
    END {
      run = part["time loop (Simulation::run)"]
      if (run == 0) { print "no time loop found in the profile"; exit }
      n = split("time loop (Simulation::run)|Monte Carlo step (Sarcomer::state_change)|  bound settling free heads|  binding-site search|  candidates in the strain range|  stepper (rates, draw)|  kept nodes of the next solve, taken after the step of each filament|Newton solve (Sarcomer::newton_solve)|  dof offsets of the filaments (kept nodes where no step took them)|  structure (numbering, order)|  assembly (matrix, right-hand side; pattern on a new numbering)|    placing the pattern and its values|  assembly (right-hand side, matrix kept)|  factorisation|  solve|  interpolation of the nodes, order of their positions", order, "|")
      for (i = 1; i <= n; ++i)
        if (order[i] in seen) printf "%16.0f  %5.1f%%  %s\n", part[order[i]], 100 * part[order[i]] / run, order[i]
        else printf "%16s  %6s  %s\n", "-", "", order[i] " (inlined or not run)"
    }' "$pdir/inclusive.txt"
  echo "--- inclusive cost (top 30)"
  callgrind_annotate --inclusive=yes "$pdir/callgrind.out" 2> /dev/null | sed -n '/^Ir/,$p' | grep -v '  /' | sed -n '4,36p'
  echo "--- self cost (top 25)"
  callgrind_annotate "$pdir/callgrind.out" 2> /dev/null | sed -n '/^Ir/,$p' | grep -v '  /' | sed -n '4,31p'
  if [ "$keep" = 1 ]; then echo "profile data: $pdir/callgrind.out"; fi
fi
