#!/usr/bin/env bash
# 100 small scripts run by one "zolvw --run-list" process, against the
# yardstick of 100 warm "zolvw SCRIPT" processes started by a shell loop.
# Both run on a warm cache (every object current), alternately, ROUNDS times
# (default 5); prints each side's median wall time and the ratio
# list / loop (median of the pairwise ratios). Aim: below 0.5.
#   bench/run-list/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds="${2:-5}"
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"

# Small scripts of a few kinds: text, arithmetic, a loop, a class, a list.
for i in $(seq 1 100); do
  case $((i % 5)) in
    0) printf 'name = "script %d"\nprint(name + " done")\n' "$i" ;;
    1) printf 'total = 0\nk = 0\nwhile k < %d:\n    k += 1\n    total += k\nprint(total)\n' "$((i * 10))" ;;
    2) printf 'def twice(x as Int) as Int:\n    return x * 2\nprint(twice(%d))\n' "$i" ;;
    3) printf 'class Point:\n    x as Int\n    Point(x as Int):\n        this.x = x\np = Point(%d)\nprint(p.x)\n' "$i" ;;
    4) printf 'values = [%d, 2, 3]\nprint(values.size)\n' "$i" ;;
  esac > "s$i.zv"
  echo "s$i.zv"
done > list.txt
printf 'for f in $(cat list.txt); do "%s" "$f" > /dev/null; done\n' "$zolvw" > loop.sh

# Warm-up: every object compiled, the list itself run once, and every script once.
"$zolvw" --run-list list.txt > warm.out 2>&1 || { cat warm.out; exit 1; }
grep -q "Test summary: 100/100 passed." warm.out || { cat warm.out; exit 1; }
sh loop.sh

/usr/bin/python3 - "$zolvw" "$rounds" <<'PY'
import statistics, subprocess, sys, time
zolvw, rounds = sys.argv[1], int(sys.argv[2])
def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start
lists, loops = [], []
for _ in range(rounds):
    lists.append(timed([zolvw, "--run-list", "list.txt"]))
    loops.append(timed(["sh", "loop.sh"]))
ratios = [a / b for a, b in zip(lists, loops)]
print(f"run list, 100 scripts in one process: median {statistics.median(lists):.3f} s "
      f"(min {min(lists):.3f}, max {max(lists):.3f})")
print(f"shell loop, 100 warm processes:       median {statistics.median(loops):.3f} s "
      f"(min {min(loops):.3f}, max {max(loops):.3f})")
print(f"ratio list/loop: median {statistics.median(ratios):.3f} (min {min(ratios):.3f}, max {max(ratios):.3f})")
PY
