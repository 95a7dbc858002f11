#!/usr/bin/env bash
# Programs written the ordinary way (classes with fields in lists, Double[]
# and Int[] parameters, small functions in inner loops, f-strings), each run
# by zolvw (warm cache) beside the same algorithm and operation order in C
# (gcc -O2), and beside python3 at a smaller size (zolvw at that size too);
# binary-trees and object-list also beside Java. The outputs of every pair
# must be equal. object-list also gives the bytes one object costs: the
# difference of the peak resident sizes at 10^6 objects and at one, over 10^6.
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
# LABEL PROGRAM FULL-SIZE SMALL-SIZE: the sizes are the list each PROGRAM.zv
# reads ("sizes as ... = [...]"); a LABEL names one size of a program.
table="nbody nbody 5000000 200000
spectral-norm spectral-norm 3000 400
mandelbrot mandelbrot 3000 600
fannkuch-redux fannkuch-redux 10 9
binary-trees-16 binary-trees 16 13
binary-trees binary-trees 18 15
fields fields 1000000,100 200000,10
object-list object-list 1000000 200000
string-builder string-builder 1000000 1000000
string-builder-10m string-builder 10000000 1000000"
selected="$*"
while read -r label name full small; do
  [ -z "$selected" ] || [[ " $selected " == *" $label "* ]] || continue
  [ -x "$name" ] || gcc -O2 -o "$name" "$here/$name.c" -lm
  sed "/^sizes/s/\[.*\]/[${full//,/, }]/" "$here/$name.zv" > "$label.zv"
  sed "/^sizes/s/\[.*\]/[${small//,/, }]/" "$here/$name.zv" > "${label}_small.zv"
  "$build/bin/zolvw" "$label.zv" > /dev/null
  "$build/bin/zolvw" "${label}_small.zv" > /dev/null
  echo "$label $name $full $small" >> table.txt
done <<< "$table"
if grep -q '^object-list' table.txt; then
  sed "/^sizes/s/\[.*\]/[1]/" "$here/object-list.zv" > object-list_one.zv
  "$build/bin/zolvw" object-list_one.zv > /dev/null
fi
java_ok=0
if command -v javac > /dev/null && grep -q '^binary-trees\|^object-list' table.txt; then
  javac -d . "$here/BinaryTrees.java" "$here/ObjectList.java" && java_ok=1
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

def pair(a, b, count, same=True):
    ta, tb, ma, mb, ratios = [], [], [], [], []
    for _ in range(count):
        t1, m1, out_a = run(a)
        t2, m2, out_b = run(b)
        assert out_a == out_b or not same, (a, out_a, b, out_b)
        ta.append(t1); tb.append(t2); ma.append(m1); mb.append(m2)
        ratios.append(t1 / max(t2, 1e-3))
    med = statistics.median
    return med(ta), med(tb), med(ratios), max(ma), max(mb)

print(f"{'program':<22}{'zolvw':>9}{'yardstick':>11}{'ratio':>7}{'zolvw MiB':>11}{'its MiB':>9}")
java_classes = {"binary-trees": "BinaryTrees", "object-list": "ObjectList"}
for line in open("table.txt"):
    label, name, full, small = line.split()
    z, c, r, mz, mc = pair([zolvw, f"{label}.zv"], [f"./{name}", *full.split(",")], runs)
    print(f"{label + ' C':<22}{z:8.3f}s{c:10.3f}s{r:7.2f}{mz:11.1f}{mc:9.1f}")
    if name in java_classes and java_ok:
        z, j, r, mz, mj = pair([zolvw, f"{label}.zv"], ["java", "-cp", ".", java_classes[name], full], runs)
        print(f"{label + ' Java':<22}{z:8.3f}s{j:10.3f}s{r:7.2f}{mz:11.1f}{mj:9.1f}")
    if name == "object-list":
        # Bytes per object: peak resident size at 10^6 objects less at one.
        _, _, _, one_z, one_c = pair([zolvw, "object-list_one.zv"], [f"./{name}", "1"], 1)
        per = lambda big, one: (big - one) * 1024 * 1024 / int(full)
        line = f"{'bytes per object':<22}zolvw {per(mz, one_z):.0f}, C {per(mc, one_c):.0f}"
        if java_ok:
            _, _, _, big_j, one_j = pair(["java", "-cp", ".", "ObjectList", full], ["java", "-cp", ".", "ObjectList", "1"], 1, same=False)
            line += f", Java {per(big_j, one_j):.0f}"
        print(line)
    z, p, r, mz, mp = pair([zolvw, f"{label}_small.zv"], ["/usr/bin/python3", python_program, name, *small.split(",")], max(1, runs // 2))
    print(f"{label + ' py3 ' + small:<22}{z:8.3f}s{p:10.3f}s{r:7.2f}{mz:11.1f}{mp:9.1f}")
PY
