#!/usr/bin/env bash
# Lambdas through zolvw (default build tree: build): 10^6 calls of
# `lambda x: x * 2 + 1` held in a local, and 10^5 creations of a lambda that
# reads two locals, each timed as a whole process beside python3 doing the
# same (farm-bench --vs: median CPU and the A/B ratio, pair by pair, in one
# run; warm object cache). Then the system calls of the call benchmark
# (strace -c): none may grow with the number of calls.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py "$work"/
cd "$work"
for script in *.zv; do "$zolvw" "$script" > /dev/null; done
for bench in calls creations; do
  echo "== $bench: zolvw (A) against python3 (B)"
  farm-bench -n 3 --timeout 300 --vs "/usr/bin/python3 $bench.py" -- "$zolvw" "$bench.zv"
done
if command -v strace > /dev/null; then
  echo "== system calls of calls.zv (strace -c -f, top 5)"
  strace -c -f "$zolvw" calls.zv 2>&1 >/dev/null | sort -k4 -n -r | head -6
fi
