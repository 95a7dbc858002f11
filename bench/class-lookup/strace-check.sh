#!/usr/bin/env bash
# Shows that warm class lookups (classFileFor, sourceUnitOf, resolveTypeName of
# names seen before) make no system call: runs the warm loop under
# `strace -c -f` with 1,000 and with 1,000,000 rounds per thread, on one
# thread and on eight, and compares the system-call totals. The extra rounds
# may add only a fixed handful of calls (allocator arenas, final joins).
# Usage: strace-check.sh [path/to/class_lookup_warm_loop]
set -euo pipefail
loop=${1:-$(dirname "$0")/../../build/bin/class_lookup_warm_loop}
[[ -x "$loop" ]] || { echo "warm loop not found: $loop (build target class_lookup_warm_loop)" >&2; exit 2; }

count() {
  local report
  report=$(mktemp)
  strace -c -f -o "$report" "$loop" "$1" "$2" >/dev/null
  awk '$NF == "total" { print $4 }' "$report"
  rm -f "$report"
}

status=0
for threads in 1 8; do
  small=$(count 1000 "$threads")
  large=$(count 1000000 "$threads")
  echo "$threads thread(s): $small system calls with 1,000 rounds each, $large with 1,000,000 rounds each"
  if (( large - small > 64 )); then
    echo "  warm path made $((large - small)) system calls in $((threads * 999000)) extra rounds" >&2
    status=1
  fi
done
[[ $status == 0 ]] && echo "warm path: no system call per call"
exit $status
