#!/usr/bin/env bash
# Installs what is missing, builds zolvw and every test, and runs all tests
# (what CI runs). Fails when a test fails or when a stage finds no test.
#
# Each stage has its own build folder under build-ci/ and forces its options
# when it configures, so nothing configured before (build/ of
# build-and-run.sh, a developer's own folders) changes what a stage builds:
#   main  the product, every test and the benchmarks; every unit and
#         end-to-end test runs;
#   tsan  ThreadSanitizer: only the concurrency test binaries, and only
#         their tests (label "tsan");
#   fuzz  libFuzzer with AddressSanitizer and UBSan: only the fuzz targets,
#         run for one time budget (ZOLV_FUZZ_BUDGET seconds of fuzzing,
#         default 120) split among them (label "fuzz");
#   asan  (only with ZOLV_CI_ASAN=1) AddressSanitizer and UBSan over the
#         product and every unit and end-to-end test: a build of its own
#         as long as the main stage's, so it is an optional stage;
#   nounity (only with ZOLV_CI_NO_UNITY=1) every source compiled on its own,
#         without unity batches, at -O0 and built only: it fails where a file
#         uses what only the other files of its batch include. Measured from
#         empty caches with 6 jobs: 52 CPU-minutes (unity batches at -O0:
#         12), about 26 minutes on 2 cores, so it is an optional stage.
# Every stage prints how long it configured, built and tested, and its
# compiler-cache hits; a table of the times ends the log, failed or not.
#
# Choices for the total time (compiling plus running the tests) on 2 cores,
# measured (README, Tests):
# - clang for every stage: it compiles this code base in about half the time
#   gcc takes, the tests (GoogleTest expansions) in about a third. Developers
#   build with the default compiler (gcc), so both stay in use.
# - Unity batches of 32 sources: the headers a batch includes are parsed once
#   for all its sources; with 32 the main stage compiles 109 batches instead
#   of 122. The rest of a batch's cost grows with its sources, so larger
#   batches gain little more and recompile more on a change.
# - The product -O1 and the tests -O0, no debug information in the main
#   stage: the test code runs little but is the most costly to compile, and
#   -O0 compiles it in half the time of -O1; the product stays optimised
#   because the end-to-end tests run it. CI reads no debugger output. The
#   benchmarks are compiled and linked only, at -O0.
#   The product at -O0 would compile in 60% of the time (about 110 s less on
#   2 cores) but is not what ships: its larger stack frames overflow the stack
#   on 800 nested classes (tests/limits), and its tests run 20% longer.
# - Each unit-test binary runs as one CTest test per job (GoogleTest shards)
#   rather than one process per test case: ~50 processes instead of ~1,200,
#   each of which paid the process start (LLVM's shared library: ~0.25 s).
# - ThreadSanitizer stage: -O0 with line tables only (enough for file and
#   line in every frame of a report): its tests run seconds, the build minutes.
# - Fuzz stage: the code under test and the fuzz targets -O1 with line tables
#   and assertions (tests/fuzz/CMakeLists.txt); what they merely link has the
#   main stage's flags, so the compiler cache hands over the main stage's
#   objects.
# - GoogleTest and GoogleMock are not precompiled (ZOLV_PRECOMPILED_TEST_HEADERS
#   stays off), nor the libraries' LLVM headers. Measured on 2 cores of an
#   idle machine, from a fresh clone with an empty cache: the main stage's
#   build took 275 s with the test headers precompiled and 223 s without
#   (every test batch waits for the one header, and the cores idle meanwhile),
#   and a precompiled header records the absolute path of its build folder,
#   so a clone in another folder compiles every test batch again instead of
#   taking it from the compiler cache. Unity batches already parse the
#   headers once per batch. An LLVM header of their own would cost the few
#   libraries that include LLVM about what it saves, and the fuzz stage could
#   no longer take the objects it merely links from the main stage.
# - lld links.
# - The ThreadSanitizer and fuzz stages configure while the main stage runs
#   its tests: a configure runs one compiler check after another, so alone it
#   leaves all but one core idle (~20 s per stage on 2 cores).
# - The stages otherwise run one after the other. Building the later stages
#   behind the main one at the lowest priority gained 2% (the 2 cores are
#   busy nearly all the time, the main stage's tests included);
#   the fuzzers must run alone anyway, since each has a fixed time.
#
# Environment: ZOLV_CI_JOBS (parallel jobs, default: the usable cores),
# ZOLV_FUZZ_BUDGET (seconds of fuzzing for all targets together), ZOLV_CI_ASAN
# (1: run the asan stage too), ZOLV_CI_NO_UNITY (1: run the nounity stage too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=${ZOLV_CI_JOBS:-$(nproc)}
fuzz_budget=${ZOLV_FUZZ_BUDGET:-120}
# Options every stage sets itself, whatever its folder's cache says.
common_flags=(-G Ninja -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_BUILD_TYPE=CI
              -DZOLV_UNITY_BUILD=ON -DZOLV_UNITY_BATCH_SIZE=32 -DZOLV_PRECOMPILED_HEADERS=OFF -DZOLV_PRECOMPILED_TEST_HEADERS=OFF -DZOLV_CCACHE=ON
              -DZOLV_USE_LLD=ON -DZOLV_TEST_COMPILE_OPTIONS=-O0 -DZOLV_BENCH_COMPILE_OPTIONS=-O0
              "-DZOLV_TEST_SHARDS=$jobs" -DZOLV_BUILD_TESTS=ON
              -DZOLV_SANITIZE_THREAD=OFF -DZOLV_SANITIZE_ADDRESS=OFF -DZOLV_FUZZ=OFF)
optimised=("-DCMAKE_C_FLAGS_CI=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_CI=-O1 -DNDEBUG")
with_lines=("-DCMAKE_C_FLAGS_CI=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_CI=-O1 -gline-tables-only")
unoptimised=("-DCMAKE_C_FLAGS_CI=-O0 -gline-tables-only" "-DCMAKE_CXX_FLAGS_CI=-O0 -gline-tables-only")

# ---- Timing --------------------------------------------------------------------------

timings=()
now() { echo "${EPOCHREALTIME//[!0-9]/}"; }  # microseconds
started=$(now)
seconds_since() {
  local tenths=$((($(now) - $1) / 100000))
  printf '%d.%d' $((tenths / 10)) $((tenths % 10))
}
# timed STAGE STEP COMMAND...: runs the command and records how long it took.
timed() {
  local stage=$1 step=$2
  shift 2
  local begin
  begin=$(now)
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

# configure_ahead STAGE FLAGS...: configures a later stage in the background,
# after the one configured ahead before it, while the main stage runs its
# tests; ahead_done STAGE shows its output and time when the stage starts.
ahead_chain=""
configure_ahead() {
  local stage=$1
  shift
  rm -f "build-ci/$stage/ccache-stats.log" "build-ci/$stage.configure."*
  mkdir -p build-ci
  local previous=$ahead_chain
  (
    [ -z "$previous" ] || while [ ! -e "build-ci/$previous.configure.done" ]; do sleep 0.2; done
    begin=$(now)
    status=0
    cmake -S . -B "build-ci/$stage" "${common_flags[@]}" "$@" >"build-ci/$stage.configure.log" 2>&1 || status=$?
    seconds_since "$begin" >"build-ci/$stage.configure.time"
    echo "$status" >"build-ci/$stage.configure.done"
  ) &
  ahead_chain=$stage
}
ahead_done() {
  local stage=$1
  while [ ! -e "build-ci/$stage.configure.done" ]; do sleep 0.2; done
  cat "build-ci/$stage.configure.log"
  local took status
  took=$(cat "build-ci/$stage.configure.time")
  status=$(cat "build-ci/$stage.configure.done")
  timings+=("$stage configure $took")
  echo "-- $stage: configure took ${took} s (during the main stage's tests)"
  return "$status"
}

# build STAGE [TARGET...]
build() {
  local stage=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  timed "$stage" build cmake --build "build-ci/$stage" --parallel "$jobs" "${targets[@]}"
  local log="build-ci/$stage/ccache-stats.log"
  if [ -s "$log" ]; then
    echo "-- $stage: compiler cache"
    (CCACHE_STATSLOG="$log" ccache --show-log-stats || true) | sed -n '/Hits:/,/Misses:/p'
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

echo "== main: every unit and end-to-end test"
configure main "${optimised[@]}" -DZOLV_BUILD_BENCH=ON
build main
configure_ahead tsan "${unoptimised[@]}" -DZOLV_BUILD_BENCH=OFF -DZOLV_SANITIZE_THREAD=ON
configure_ahead fuzz "${optimised[@]}" -DZOLV_BUILD_BENCH=OFF -DZOLV_FUZZ=ON "-DZOLV_FUZZ_BUDGET=$fuzz_budget"
run_tests main unit e2e -- --label-exclude fuzz

echo "== tsan: ThreadSanitizer, the concurrency tests"
ahead_done tsan
build tsan tsan-tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests tsan tsan -- --label-regex tsan

echo "== fuzz: libFuzzer with AddressSanitizer and UBSan, ${fuzz_budget} s of fuzzing"
ahead_done fuzz
build fuzz fuzz-targets
run_tests fuzz fuzz -- --label-regex fuzz

if [ "${ZOLV_CI_ASAN:-0}" = 1 ]; then
  echo "== asan: AddressSanitizer and UBSan, every unit and end-to-end test"
  configure asan "${with_lines[@]}" -DZOLV_BUILD_BENCH=OFF -DZOLV_SANITIZE_ADDRESS=ON
  build asan
  ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
    run_tests asan unit e2e -- --label-exclude fuzz
fi

if [ "${ZOLV_CI_NO_UNITY:-0}" = 1 ]; then
  echo "== nounity: every source compiled on its own, without unity batches (built only)"
  configure nounity "${unoptimised[@]}" -DZOLV_UNITY_BUILD=OFF -DZOLV_BUILD_BENCH=ON
  build nounity
fi
