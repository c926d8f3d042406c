#!/usr/bin/env bash
# Installs what is missing, builds Veltoro and runs every test.
#   scripts/test.sh             the build and run CI uses (Release, in build/ or $VELTORO_BUILD_DIR)
#   scripts/test.sh --sanitize  the same suite under AddressSanitizer, LeakSanitizer and
#                               UndefinedBehaviorSanitizer, built in build-sanitize/ (or
#                               $VELTORO_SANITIZE_BUILD_DIR); about four times as slow
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# How long each stage took, printed at the end whatever the outcome, so that a slower
# build or suite shows in every run's log.
started=$SECONDS
stage_times=()
stage() { stage_times+=("$1 $((SECONDS - stage_started)) s"); stage_started=$SECONDS; }
report_times() {
  local joined
  joined=$(printf '%s, ' "${stage_times[@]}")
  echo "test.sh: ${joined}in all $((SECONDS - started)) s on $(nproc) cores"
}
trap report_times EXIT
stage_started=$SECONDS
bash "$top/scripts/setup.sh"
stage set-up

if [ "${1:-}" = "--sanitize" ]; then
  build="${VELTORO_SANITIZE_BUILD_DIR:-$top/build-sanitize}"
  # Any finding fails its test. Leaks libpd makes on purpose while it loads a patch are
  # listed in the suppressions file; they are told by their stack, which runs through
  # libpd (built without frame pointers), so allocations are unwound the slow, thorough
  # way. The caller's own options come last and win.
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:check_initialization_order=1:strict_init_order=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$top/scripts/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  VELTORO_BUILD_DIR="$build" bash "$top/scripts/build.sh" RelWithDebInfo -DVELTORO_SANITIZE=address,undefined
  stage build
  cd "$build"
  status=0
  ctest --output-on-failure --parallel "$(nproc)" || status=$?
  stage tests
  exit $status
fi

build="${VELTORO_BUILD_DIR:-$top/build}"
bash "$top/scripts/build.sh" Release -DVELTORO_WARNINGS_AS_ERRORS=ON
stage build
cd "$build"
# Each test program runs whole, its tests shuffled (the seed is at the top of its output).
status=0
ctest --output-on-failure --parallel "$(nproc)" || status=$?
stage tests
exit $status
