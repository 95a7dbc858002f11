#!/usr/bin/env bash
# For loops through zolvw (default build tree: build): a counted loop of 10^8
# values beside the same C loop at -O2, and a for-in sum over a list of 10^7
# Ints beside python3's for loop. CPU time of each process (best of 5, warm
# object cache); the list sums less the scripts that only build the list;
# the ratios, all from one run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py "$work"/
printf 'print(1)\n' > "$work/empty.zv"
cc -O2 -o "$work/range" "$here/range.c"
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
zolv = cpu([zolvw, "range.zv"]) - empty
c = cpu(["./range"])
print(f"counted loop s = s * 31 + i, 10^8 values: zolvw {zolv:.3f} s, C -O2 {c:.3f} s, ratio {zolv / max(c, 1e-3):.2f}")
z = cpu([zolvw, "list_sum.zv"]) - cpu([zolvw, "list_base.zv"])
p = cpu(["/usr/bin/python3", "list_sum.py"]) - cpu(["/usr/bin/python3", "list_base.py"])
print(f"for-in sum over 10^7 Ints: zolvw {z:.3f} s, python3 {p:.3f} s, ratio {z / max(p, 1e-3):.2f}")
PY
