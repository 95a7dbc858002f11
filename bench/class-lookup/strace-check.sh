#!/usr/bin/env bash
# Shows that warm class lookups (classFileFor, sourceUnitOf, resolveTypeName of
# names seen before) make no system call: compares the system-call totals of
# 1,000 and 1,000,000 rounds per thread, on one thread and on eight (see
# ../strace-rounds.sh).
# Usage: strace-check.sh [path/to/class_lookup_warm_loop]
set -euo pipefail
here=$(dirname "$0")
exec "$here/../strace-rounds.sh" "${1:-$here/../../build/bin/class_lookup_warm_loop}" 1000 1000000 64 \
  "system calls" "warm path"
