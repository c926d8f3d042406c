#!/usr/bin/env bash
# Runs the whole test suite again and again on a few cores with a CPU load beside it, to
# shake out tests that pass only on a fast or idle machine. Not part of CI.
#
#   scripts/stress-tests.sh [-n RUNS] [-c CORES] [-l LOADS] [-b BUILD_DIR]
#
#   -n RUNS       how many whole-suite runs (default 5)
#   -c CORES      the cores for the suite and the load, as taskset takes them (default 0,1)
#   -l LOADS      how many busy loops run beside the suite on those cores (default: one a core)
#   -b BUILD_DIR  a build folder with the tests built (default build/, made by scripts/test.sh)
#
# Each run gives every test program a fresh shuffle seed (GTEST_RANDOM_SEED; the ctest
# entries shuffle) and runs the tests CI skips, which load the machine themselves (named
# ...BesideBusyProcessors; VELTORO_STRESS_TESTS=1 lets them run). Each failing program is
# printed with its run's seed and the tests that failed, and the run's log is kept in
# BUILD_DIR/stress/. A failure is repeated with
#   GTEST_RANDOM_SEED=SEED VELTORO_STRESS_TESTS=1 ctest -R '^PROGRAM$' --output-on-failure   (in BUILD_DIR)
# The load stops when the script ends, also on Ctrl+C. Exits 1 when any run failed.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

runs=5
cores=0,1
loads=
build="$top/build"
while getopts "n:c:l:b:h" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    c) cores=$OPTARG ;;
    l) loads=$OPTARG ;;
    b) build=$OPTARG ;;
    *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "stress-tests: no build folder; run scripts/test.sh first" >&2; exit 2; }
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "stress-tests: $build has no tests; run scripts/test.sh (or build it) first" >&2
  exit 2
fi
case "$runs" in '' | *[!0-9]*) echo "stress-tests: -n takes a number" >&2; exit 2 ;; esac
# As many programs at once as the suite has cores, as CI does with nproc.
width=$(taskset -c "$cores" nproc) || { echo "stress-tests: cannot use cores $cores" >&2; exit 2; }
loads=${loads:-$width}

load_pids=()
suite_pid=
stop_load() {
  local pid
  [ -n "$suite_pid" ] && kill "$suite_pid" 2>/dev/null
  for pid in "${load_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${load_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  load_pids=()
}
trap stop_load EXIT
trap 'echo; echo "stress-tests: stopped"; exit 130' INT TERM

for ((i = 0; i < loads; ++i)); do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  load_pids+=($!)
done

logs="$build/stress"
mkdir -p "$logs"
echo "stress-tests: $runs runs of the suite in $build on cores $cores ($width at once) beside $loads busy loops"
failed_runs=0
for ((run = 1; run <= runs; ++run)); do
  seed=$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))
  log="$logs/run-$run-seed-$seed.log"
  started=$SECONDS
  status=0
  # In the background, so that a signal to this script stops the run at once.
  (cd "$build" && exec env GTEST_RANDOM_SEED=$seed VELTORO_STRESS_TESTS=1 taskset -c "$cores" \
    ctest --output-on-failure --parallel "$width" >"$log" 2>&1) &
  suite_pid=$!
  wait "$suite_pid" || status=$?
  suite_pid=
  took=$((SECONDS - started))
  if [ "$status" -eq 0 ]; then
    echo "run $run/$runs, seed $seed: passed in $took s"
    rm -f "$log"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  echo "run $run/$runs, seed $seed: FAILED in $took s (log: $log)"
  # ctest's list of failed entries, then each program's own failed tests from its output.
  sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' |
    while read -r program; do
      echo "  $program (GTEST_RANDOM_SEED=$seed VELTORO_STRESS_TESTS=1 ctest -R '^$program\$' --output-on-failure)"
      awk -v program="$program" '
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
          inside = ($4 == program)
          if (inside) { sub(/^.*\*\*\*/, ""); print "    " $0 }
          next
        }
        /tests passed, / { inside = 0 }
        inside && /^\[  FAILED  \] [^ ]+\.[^ ]+/ && !/listed below/ && !seen[$4]++ { print "    " $4 }
      ' "$log"
    done
done
echo "stress-tests: $((runs - failed_runs)) of $runs runs passed"
[ "$failed_runs" -eq 0 ]
