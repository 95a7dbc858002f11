#!/usr/bin/env bash
# Installs what is missing, builds zolvw and every test, and runs all tests:
#   1. the main build (gcc) with every unit and end-to-end test;
#   2. a ThreadSanitizer build (clang) of the concurrency tests (label "tsan");
#   3. a libFuzzer build (clang) whose targets run for a bounded time (label "fuzz").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
clang_flags=(-DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DZOLV_BUILD_BENCH=OFF)

echo "== main build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" --label-exclude fuzz

echo "== ThreadSanitizer build"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOLV_SANITIZE_THREAD=ON "${clang_flags[@]}"
cmake --build build-tsan --parallel "$jobs" --target tsan-tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --label-regex tsan --no-tests=error

echo "== fuzz build"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLV_FUZZ=ON "${clang_flags[@]}"
cmake --build build-fuzz --parallel "$jobs" --target fuzz-targets
ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs" --label-regex fuzz --no-tests=error
