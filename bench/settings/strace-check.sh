#!/bin/sh
# Counts the system calls of the settings' warm paths: runs the fixed-work
# program with 0 and with N repetitions under `strace -c -f` and compares the
# totals. A warm path without system calls gives the same total both times.
# Usage: strace-check.sh [build directory] [N]
set -eu
build=${1:-build}
rounds=${2:-20000}
program="$build/bench/settings_warm_calls"
[ -x "$program" ] || { echo "missing $program (build target settings_warm_calls)" >&2; exit 2; }

count() {
  strace -c -f -o "$1.strace" "$program" "$2" > /dev/null
  awk '$NF == "total" { print $4 }' "$1.strace"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cold=$(count "$work/cold" 0)
warm=$(count "$work/warm" "$rounds")
# Per repetition: 64 + 2 x 64 + 4 calls on the main thread, 65 on the helper.
calls=$(( rounds * (64 * 3 + 4 + 65) ))
echo "system calls with 0 repetitions:  $cold"
echo "system calls with $rounds repetitions: $warm ($calls warm calls)"
echo "extra system calls of the warm calls: $((warm - cold))"
[ "$warm" -le "$cold" ] || { cat "$work/warm.strace" >&2; exit 1; }
