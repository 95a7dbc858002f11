#!/usr/bin/env bash
# Runs the JIT benchmarks of a build tree (default: build): the in-process
# figures, then the process start-up figures with hyperfine.
set -euo pipefail
build=${1:-build}
taskset -c 0-1 "$build/bench/bench_jit" --benchmark_min_time=0.2s
taskset -c 0-1 hyperfine -N --warmup 5 --runs 40 \
  "$build/bench/bench_jit_first_lookup" "$build/bench/bench_jit_bare_lljit"
