#!/usr/bin/env bash
# Shows that a warm loop's extra rounds add no system call: runs the loop
# under `strace -c -f` with few and with many rounds per thread, on one thread
# and on eight, and compares the totals of the counted calls. The extra rounds
# may add only a fixed handful of calls that do not grow with them (the
# allocator's per-thread arenas, the final joins waiting on a futex).
# The benchmarks' strace-check.sh scripts call it with their own loop.
#
# Usage: strace-rounds.sh LOOP FEW MANY SLACK CALLS SUBJECT [STRACE-OPTION...]
#   LOOP     the loop program, run as LOOP ROUNDS THREADS
#   FEW      rounds per thread of the first run; MANY those of the second
#   SLACK    how many more calls the second run may make
#   CALLS    what is counted, for the report ("system calls")
#   SUBJECT  what runs warm, for the report ("warm path")
#   STRACE-OPTION...  further strace options, such as a -e trace=... filter
set -euo pipefail
(( $# >= 6 )) || { sed -n '/^# Usage/,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
loop=$1 few=$2 many=$3 slack=$4 calls=$5 subject=$6
shift 6
[[ -x "$loop" ]] || { echo "loop program not found: $loop (build its bench target)" >&2; exit 2; }

count() {
  local report
  report=$(mktemp)
  strace -c -f "$@" -o "$report" "$loop" "$rounds" "$threads" >/dev/null
  awk '$NF == "total" { print $4 }' "$report"
  rm -f "$report"
}

status=0
for threads in 1 8; do
  rounds=$few
  small=$(count "$@")
  rounds=$many
  large=$(count "$@")
  echo "$threads thread(s): $small $calls with $few rounds each, $large with $many rounds each"
  if (( large - small > slack )); then
    echo "  $subject made $((large - small)) $calls in $((threads * (many - few))) extra rounds" >&2
    status=1
  fi
done
(( status == 0 )) && echo "$subject: no $calls grow with the rounds"
exit $status
