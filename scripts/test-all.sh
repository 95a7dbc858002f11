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
#         as long as the main stage's, so it is an optional stage.
# Every stage prints how long it configured, built and tested, and its
# compiler-cache hits; a table of the times ends the log, failed or not.
#
# Choices for the total time (compiling plus running the tests) on 2 cores,
# measured (README, Tests):
# - clang for every stage: it compiles this code base in about half the time
#   gcc takes, the tests (GoogleTest expansions) in about a third. Developers
#   build with the default compiler (gcc), so both stay in use.
# - Unity batches of 16 sources: fewer, larger compiles than the default 8,
#   while one batch stays small enough to recompile quickly and to fit in
#   memory as the code grows.
# - The product -O1 and the tests -O0, no debug information in the main
#   stage: the test code runs little but is the most costly to compile, and
#   -O0 compiles it in half the time of -O1; the product stays optimised
#   because the end-to-end tests run it. CI reads no debugger output. The
#   benchmarks are compiled and linked only, at -O0.
# - Each unit-test binary runs as one CTest test per job (GoogleTest shards)
#   rather than one process per test case: ~50 processes instead of ~1,200,
#   each of which paid the process start (LLVM's shared library: ~0.25 s).
# - ThreadSanitizer stage: -O0 with line tables only (enough for file and
#   line in every frame of a report): its tests run seconds, the build minutes.
# - Fuzz stage: the code under test and the fuzz targets -O1 with line tables
#   and assertions (tests/fuzz/CMakeLists.txt); what they merely link has the
#   main stage's flags, so the compiler cache hands over the main stage's
#   objects.
# - No precompiled headers: clang's precompiled header records the absolute
#   path of the build folder, so nothing compiled against it could be shared
#   with a clone in another folder through ccache; unity batches already
#   parse GoogleTest once per batch.
# - lld links.
# - The ThreadSanitizer and fuzz stages configure while the main stage runs
#   its tests: a configure runs one compiler check after another, so alone it
#   leaves all but one core idle (~30 s per stage on 2 cores).
#
# Environment: ZOLV_CI_JOBS (parallel jobs, default: the usable cores),
# ZOLV_FUZZ_BUDGET (seconds of fuzzing for all targets together), ZOLV_CI_ASAN
# (1: run the asan stage too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=${ZOLV_CI_JOBS:-$(nproc)}
fuzz_budget=${ZOLV_FUZZ_BUDGET:-120}
# Options every stage sets itself, whatever its folder's cache says.
common_flags=(-G Ninja -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_BUILD_TYPE=CI
              -DZOLV_UNITY_BUILD=ON -DZOLV_UNITY_BATCH_SIZE=32 -DZOLV_PRECOMPILED_HEADERS=OFF -DZOLV_PRECOMPILED_TEST_HEADERS=ON -DZOLV_CCACHE=ON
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
  stop_behind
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

# Steps of the later stages run behind the main stage, at the lowest
# priority (nice 19): the main stage keeps the cores whenever it can use them,
# and they take what it leaves idle (the serial configure, the last links,
# the waits of the tests).
#
# behind NAME [AFTER...] -- COMMAND...: runs the command in the background
# once the steps AFTER have succeeded (it fails without running when one of
# them failed); behind_done NAME waits for it, shows its output and records
# its time. NAME is STAGE.STEP.
behind() {
  local name=$1
  shift
  local after=()
  while [ "$1" != "--" ]; do after+=("$1"); shift; done
  shift
  mkdir -p build-ci
  rm -f "build-ci/$name".{log,time,done,pid}
  (
    for step in "${after[@]}"; do
      while [ ! -e "build-ci/$step.done" ]; do sleep 0.5; done
      if [ "$(cat "build-ci/$step.done")" != 0 ]; then
        echo "not run: $step failed" >"build-ci/$name.log"
        echo 0.0 >"build-ci/$name.time"
        echo 1 >"build-ci/$name.done"
        exit 0
      fi
    done
    begin=$(now)
    status=0
    # A process group of its own, so that an early exit can stop it whole;
    # the same session (setsid would put it in a scheduling group of its own,
    # which gets an even share of the cores whatever its niceness).
    python3 -c 'import os, sys; os.setpgid(0, 0); os.execvp(sys.argv[1], sys.argv[1:])' \
      nice -n 19 "$@" >"build-ci/$name.log" 2>&1 &
    echo $! >"build-ci/$name.pid"
    wait $! || status=$?
    seconds_since "$begin" >"build-ci/$name.time"
    echo "$status" >"build-ci/$name.done"
  ) &
  behind_steps+=("$name")
  behind_waiters+=("$!")
}
behind_steps=()
behind_waiters=()
behind_done() {
  local name=$1
  local stage=${name%%.*} step=${name#*.}
  while [ ! -e "build-ci/$name.done" ]; do sleep 0.5; done
  cat "build-ci/$name.log"
  local took status
  took=$(cat "build-ci/$name.time")
  status=$(cat "build-ci/$name.done")
  timings+=("$stage $step $took")
  echo "-- $stage: $step took ${took} s (behind the main stage)"
  [ "$step" != build ] || cache_stats "$stage"
  return "$status"
}
# Stops what still runs behind when the script ends early.
stop_behind() {
  local name pid
  for pid in "${behind_waiters[@]}"; do kill "$pid" 2>/dev/null || true; done
  for name in "${behind_steps[@]}"; do
    [ ! -e "build-ci/$name.done" ] || continue
    pid=$(cat "build-ci/$name.pid" 2>/dev/null) || continue
    # The group, or the process itself when it has not made its group yet.
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  done
}

# configure_behind STAGE FLAGS...: configures a later stage behind the main stage.
configure_behind() {
  local stage=$1
  shift
  rm -f "build-ci/$stage/ccache-stats.log"
  behind "$stage.configure" -- cmake -S . -B "build-ci/$stage" "${common_flags[@]}" "$@"
}

# cache_stats STAGE: the compiler cache's hits and misses in the stage's folder.
cache_stats() {
  local log="build-ci/$1/ccache-stats.log"
  if [ -s "$log" ]; then
    echo "-- $1: compiler cache"
    (CCACHE_STATSLOG="$log" ccache --show-log-stats || true) | sed -n '/Hits:/,/Misses:/p'
  fi
}

# build STAGE [TARGET...]
build() {
  local stage=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  timed "$stage" build cmake --build "build-ci/$stage" --parallel "$jobs" "${targets[@]}"
  cache_stats "$stage"
}

# build_behind STAGE TARGET: builds a later stage's target behind the main stage.
build_behind() {
  behind "$1.build" "$1.configure" -- cmake --build "build-ci/$1" --parallel "$jobs" --target "$2"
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
# The ThreadSanitizer stage shares no object with the main stage and builds
# behind it from the start; the fuzz stage takes what its targets merely link
# from the compiler cache, so it builds once the main stage's build is done.
configure_behind tsan "${unoptimised[@]}" -DZOLV_BUILD_BENCH=OFF -DZOLV_SANITIZE_THREAD=ON
configure_behind fuzz "${optimised[@]}" -DZOLV_BUILD_BENCH=OFF -DZOLV_FUZZ=ON "-DZOLV_FUZZ_BUDGET=$fuzz_budget"
configure main "${optimised[@]}" -DZOLV_BUILD_BENCH=ON
build_behind tsan tsan-tests
build main
build_behind fuzz fuzz-targets
run_tests main unit e2e -- --label-exclude fuzz

echo "== tsan: ThreadSanitizer, the concurrency tests"
behind_done tsan.configure
behind_done tsan.build
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests tsan tsan -- --label-regex tsan

# The fuzzers run alone: each has a fixed time, so sharing the cores would
# cost inputs, not time.
echo "== fuzz: libFuzzer with AddressSanitizer and UBSan, ${fuzz_budget} s of fuzzing"
behind_done fuzz.configure
behind_done fuzz.build
run_tests fuzz fuzz -- --label-regex fuzz

if [ "${ZOLV_CI_ASAN:-0}" = 1 ]; then
  echo "== asan: AddressSanitizer and UBSan, every unit and end-to-end test"
  configure asan "${with_lines[@]}" -DZOLV_BUILD_BENCH=OFF -DZOLV_SANITIZE_ADDRESS=ON
  build asan
  ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
    run_tests asan unit e2e -- --label-exclude fuzz
fi
