#!/usr/bin/env bash
# Programs written the ordinary way (classes with fields in lists, Double[]
# and Int[] parameters, small functions in inner loops, f-strings), each run
# by zolvw (warm cache) beside the same algorithm and operation order in C
# (gcc -O2), and beside python3 at a smaller size (zolvw at that size too);
# binary-trees also beside Java. The outputs of every pair must be equal.
# Whole processes, CPU time (user + system) and peak resident memory, median
# of RUNS runs taken in turn (A B A B ...), the ratio zolvw / yardstick per
# pair. Usage: run.sh [BUILD_TREE (default build-ci/main)] [RUNS (default 3)]
# [NAME...] (default: every program).
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
runs=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
# NAME FULL-SIZE SMALL-SIZE: the sizes are the list each NAME.zv reads ("sizes as ... = [...]").
table="nbody 5000000 200000
spectral-norm 3000 400
mandelbrot 3000 600
fannkuch-redux 10 9
binary-trees 18 15
fields 1000000,100 200000,10"
selected="$*"
while read -r name full small; do
  [ -z "$selected" ] || [[ " $selected " == *" $name "* ]] || continue
  gcc -O2 -o "$name" "$here/$name.c" -lm
  sed "/^sizes/s/\[.*\]/[${full//,/, }]/" "$here/$name.zv" > "$name.zv"
  sed "/^sizes/s/\[.*\]/[${small//,/, }]/" "$here/$name.zv" > "${name}_small.zv"
  "$build/bin/zolvw" "$name.zv" > /dev/null
  "$build/bin/zolvw" "${name}_small.zv" > /dev/null
  echo "$name $full $small" >> table.txt
done <<< "$table"
java_ok=0
if command -v javac > /dev/null && grep -q '^binary-trees' table.txt; then
  javac -d . "$here/BinaryTrees.java" && java_ok=1
fi
/usr/bin/python3 - "$build/bin/zolvw" "$here/programs.py" "$runs" "$java_ok" <<'PY'
import os, statistics, subprocess, sys
zolvw, python_program, runs, java_ok = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"

def run(command):
    # /usr/bin/time measures the command alone: a child of this process would
    # inherit its peak resident size.
    subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", "usage.txt", *command],
                   stdout=open("out.txt", "wb"), check=True)
    user, system, peak = open("usage.txt").read().split()[-3:]
    return float(user) + float(system), int(peak) / 1024.0, open("out.txt", "rb").read()

def pair(a, b, count):
    ta, tb, ma, mb, ratios = [], [], [], [], []
    for _ in range(count):
        t1, m1, out_a = run(a)
        t2, m2, out_b = run(b)
        assert out_a == out_b, (a, out_a, b, out_b)
        ta.append(t1); tb.append(t2); ma.append(m1); mb.append(m2)
        ratios.append(t1 / max(t2, 1e-3))
    med = statistics.median
    return med(ta), med(tb), med(ratios), max(ma), max(mb)

print(f"{'program':<15}{'zolvw':>9}{'yardstick':>11}{'ratio':>7}{'zolvw MiB':>11}{'its MiB':>9}")
for line in open("table.txt"):
    name, full, small = line.split()
    z, c, r, mz, mc = pair([zolvw, f"{name}.zv"], [f"./{name}", *full.split(",")], runs)
    print(f"{name + ' C':<15}{z:8.3f}s{c:10.3f}s{r:7.2f}{mz:11.1f}{mc:9.1f}")
    if name == "binary-trees" and java_ok:
        z, j, r, mz, mj = pair([zolvw, f"{name}.zv"], ["java", "-cp", ".", "BinaryTrees", full], runs)
        print(f"{name + ' Java':<15}{z:8.3f}s{j:10.3f}s{r:7.2f}{mz:11.1f}{mj:9.1f}")
    z, p, r, mz, mp = pair([zolvw, f"{name}_small.zv"], ["/usr/bin/python3", python_program, name, *small.split(",")], max(1, runs // 2))
    print(f"{name + ' py3 ' + small:<15}{z:8.3f}s{p:10.3f}s{r:7.2f}{mz:11.1f}{mp:9.1f}")
PY
