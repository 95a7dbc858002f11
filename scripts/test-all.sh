#!/usr/bin/env bash
# Installs what is missing, builds zolvw and every test, and runs all tests
# (what CI runs). Fails when a test fails or when a stage finds no test.
#
# Each stage has its own build folder under build-ci/ and forces its options
# when it configures, so nothing configured before (build/ of
# build-and-run.sh, a developer's own folders) changes what a stage builds:
#   main  gcc: the product, every test and the benchmarks; every unit and
#         end-to-end test runs;
#   tsan  clang, ThreadSanitizer: only the concurrency test binaries, and
#         only their tests (label "tsan");
#   fuzz  clang, libFuzzer with AddressSanitizer and UBSan: only the fuzz
#         targets, run for one time budget (ZOLV_FUZZ_BUDGET seconds of
#         fuzzing, default 120) split among them (label "fuzz").
# Every stage prints how long it configured, built and tested; a table of
# the times ends the log, failed or not.
#
# Optimisation and debug information per stage are chosen for the total time
# of the stage (compiling plus running its tests) on a 2-core machine:
# - main: -O1, no debug information. Against -O2 -g, -O1 compiles in about
#   half the time and links far smaller objects, while the tests (which spend
#   their time in the compiler's own logic, not in tight loops) run nearly as
#   fast; -O0 would compile little faster and run the tests slower. CI reads
#   no debugger output, so debug information would only cost time.
# - tsan: -O1 (the speed ThreadSanitizer needs) with line tables only, enough
#   for the file and line of every frame of a race report.
# - fuzz: -O1 with line tables only, as is usual for libFuzzer: a fast enough
#   target, quick to compile, and reports with file and line.
# Measured figures are in the README's Tests section.
#
# Environment: ZOLV_CI_JOBS (parallel jobs, default: the usable cores),
# ZOLV_FUZZ_BUDGET (seconds of fuzzing for all targets together).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=${ZOLV_CI_JOBS:-$(nproc)}
fuzz_budget=${ZOLV_FUZZ_BUDGET:-120}
gcc_flags=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
clang_flags=(-DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22)
# Options every stage sets itself, whatever its folder's cache says.
common_flags=(-G Ninja -DCMAKE_BUILD_TYPE=CI -DZOLV_UNITY_BUILD=ON -DZOLV_PRECOMPILED_HEADERS=ON -DZOLV_CCACHE=ON
              -DZOLV_SANITIZE_THREAD=OFF -DZOLV_SANITIZE_ADDRESS=OFF -DZOLV_FUZZ=OFF)

# ---- Timing --------------------------------------------------------------------------

timings=()
started=$EPOCHREALTIME
seconds_since() { printf '%.1f' "$(echo "$EPOCHREALTIME - $1" | bc)"; }
# timed STAGE STEP COMMAND...: runs the command and records how long it took.
timed() {
  local stage=$1 step=$2
  shift 2
  local begin=$EPOCHREALTIME
  "$@"
  local took
  took=$(seconds_since "$begin")
  timings+=("$stage $step $took")
  echo "-- $stage: $step took ${took} s"
}
print_times() {
  local status=$?
  echo "== times on $jobs parallel jobs ($(nproc) usable cores)"
  local line
  for line in "${timings[@]}"; do printf '   %-5s %-9s %8s s\n' $line; done
  printf '   %-15s %8s s\n' "total" "$(seconds_since "$started")"
  [ "$status" -eq 0 ] || echo "== failed (exit status $status)"
}
trap print_times EXIT

# ---- Stages --------------------------------------------------------------------------

# configure STAGE FLAGS...: configures build-ci/STAGE with the common options and the stage's own.
configure() {
  local stage=$1
  shift
  rm -f "build-ci/$stage/ccache-stats.log"
  timed "$stage" configure cmake -S . -B "build-ci/$stage" "${common_flags[@]}" "$@"
}

# build STAGE [TARGET...]
build() {
  local stage=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  timed "$stage" build cmake --build "build-ci/$stage" --parallel "$jobs" "${targets[@]}"
  if command -v ccache >/dev/null; then
    echo "-- $stage: compiler cache"
    CCACHE_STATSLOG="build-ci/$stage/ccache-stats.log" ccache --show-log-stats | sed -n '/Hits:/,/Misses:/p'
  fi
}

# run_tests STAGE LABEL... -- CTEST-ARGS...: runs the tests; fails when any
# of the labels has no test (so a stage cannot pass by running nothing).
run_tests() {
  local stage=$1
  shift
  local labels=()
  while [ "$1" != "--" ]; do labels+=("$1"); shift; done
  shift
  local label count
  for label in "${labels[@]}"; do
    count=$(ctest --test-dir "build-ci/$stage" -N -L "^${label}\$" | sed -n 's/^Total Tests: //p')
    if [ "${count:-0}" -eq 0 ]; then
      echo "error: the $stage stage has no test labelled \"$label\"" >&2
      return 1
    fi
  done
  timed "$stage" test ctest --test-dir "build-ci/$stage" --output-on-failure --parallel "$jobs" --no-tests=error "$@"
}

echo "== main: gcc, every unit and end-to-end test"
configure main "${gcc_flags[@]}" -DZOLV_BUILD_TESTS=ON -DZOLV_BUILD_BENCH=ON \
  "-DCMAKE_C_FLAGS_CI=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_CI=-O1 -DNDEBUG"
build main
run_tests main unit e2e -- --label-exclude fuzz

echo "== tsan: clang, ThreadSanitizer, the concurrency tests"
configure tsan "${clang_flags[@]}" -DZOLV_BUILD_TESTS=ON -DZOLV_BUILD_BENCH=OFF -DZOLV_SANITIZE_THREAD=ON \
  "-DCMAKE_C_FLAGS_CI=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_CI=-O1 -gline-tables-only"
build tsan tsan-tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests tsan tsan -- --label-regex tsan

echo "== fuzz: clang, libFuzzer with AddressSanitizer and UBSan, ${fuzz_budget} s of fuzzing"
configure fuzz "${clang_flags[@]}" -DZOLV_BUILD_TESTS=ON -DZOLV_BUILD_BENCH=OFF -DZOLV_FUZZ=ON \
  "-DZOLV_FUZZ_BUDGET=$fuzz_budget" \
  "-DCMAKE_C_FLAGS_CI=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_CI=-O1 -gline-tables-only"
build fuzz fuzz-targets
run_tests fuzz fuzz -- --label-regex fuzz
