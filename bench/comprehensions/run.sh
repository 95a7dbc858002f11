#!/usr/bin/env bash
# Comprehensions through zolvw (default build tree: build), beside C -O2 for
# the buffered primitive case and python3 for the boxed ones: CPU time of
# each process (best of 5, warm object cache), less the start-up of an empty
# script (zolvw) or of the shared source-list script (boxed cases), and the
# ratios, all from one run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py "$work"/
printf 'print(1)\n' > "$work/empty.zv"
cc -O2 -o "$work/primitive" "$here/primitive.c"
cd "$work"
for script in *.zv; do "$zolvw" "$script" > /dev/null; done
/usr/bin/python3 - "$zolvw" <<'PY'
import resource, subprocess, sys
zolvw = sys.argv[1]

def cpu(command, runs=5):
    best = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        used = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
        best = used if best is None else min(best, used)
    return best

empty = cpu([zolvw, "empty.zv"])
zolv = cpu([zolvw, "primitive.zv"]) - empty
c = cpu(["./primitive"])
print(f"buffered comprehension, filter, sort, sum (10^6 passes): zolvw {zolv:.3f} s, C -O2 {c:.3f} s, "
      f"ratio {zolv / c:.2f}")
zolv_base = cpu([zolvw, "boxed_base.zv"])
python_base = cpu(["python3", "boxed_base.py"])
for case, what in (("list", "20 ArrayList<Int> comprehensions"), ("map", "map comprehension"),
                   ("set", "set comprehension")):
    z = cpu([zolvw, f"boxed_{case}.zv"]) - zolv_base
    p = cpu(["python3", f"boxed_{case}.py"]) - python_base
    print(f"{what} of 10^5 boxed entries: zolvw {z:.3f} s, python3 {p:.3f} s, ratio {z / max(p, 1e-3):.2f}")
PY
