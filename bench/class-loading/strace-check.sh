#!/usr/bin/env bash
# Shows that warm class loads (library classes into a new root, every cache
# current) touch no file: runs the loading loop under `strace -c -f`, counting
# the calls on files and descriptors, with 10 and with 1,000 warm rounds per
# thread, on one thread and on eight, and compares the totals. (The memory of
# the new roots is not counted: the allocator's calls grow with the rounds.)
# Usage: strace-check.sh [path/to/class_loading_loop]
set -euo pipefail
loop=${1:-$(dirname "$0")/../../build/bin/class_loading_loop}
[[ -x "$loop" ]] || { echo "loading loop not found: $loop (build target class_loading_loop)" >&2; exit 2; }

count() {
  local report
  report=$(mktemp)
  strace -c -f -e trace=%file,read,pread64,close,getdents64 -o "$report" "$loop" "$1" "$2" >/dev/null
  awk '$NF == "total" { print $4 }' "$report"
  rm -f "$report"
}

status=0
for threads in 1 8; do
  small=$(count 10 "$threads")
  large=$(count 1000 "$threads")
  echo "$threads thread(s): $small file and descriptor calls with 10 warm rounds each, $large with 1,000 warm rounds each"
  if (( large - small > 16 )); then
    echo "  warm loads made $((large - small)) file and descriptor calls in $((threads * 990)) extra rounds" >&2
    status=1
  fi
done
[[ $status == 0 ]] && echo "warm loads: no file touched"
exit $status
