#!/usr/bin/env bash
# Comprehensions through zolvw (default build tree: build), all from one run.
# The buffered primitive case beside C -O2: CPU time of each process (best
# of 5, warm object cache), zolvw's less the start-up of an empty script.
# The boxed cases beside python3: each program repeats its comprehension
# over 10^5 boxed entries until either side runs for a good part of a
# second, both print the same total (checked here), and the two run in
# turn, zolvw then python3, five counted pairs after one warm-up pair. The
# figures are whole-process CPU times (median of the five) and the median
# of the five pair ratios, so a machine whose speed drifts during the run
# moves both sides of a pair alike.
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
import resource, statistics, subprocess, sys
zolvw = sys.argv[1]

def timed(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    output = subprocess.run(command, stdout=subprocess.PIPE, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime, output

def best(command, runs=5):
    return min(timed(command)[0] for _ in range(runs))

empty = best([zolvw, "empty.zv"])
zolv = best([zolvw, "primitive.zv"]) - empty
c = best(["./primitive"])
print(f"buffered comprehension, filter, sort, sum (10^6 passes): zolvw {zolv:.3f} s, C -O2 {c:.3f} s, "
      f"ratio {zolv / c:.2f}")

def paired(case, pairs=5):
    zolv_command, python_command = [zolvw, f"boxed_{case}.zv"], ["/usr/bin/python3", f"boxed_{case}.py"]
    _, zolv_output = timed(zolv_command)
    _, python_output = timed(python_command)
    if zolv_output != python_output:
        sys.exit(f"boxed_{case}: zolvw printed {zolv_output!r}, python3 {python_output!r}")
    zolv_times, python_times = [], []
    for _ in range(pairs):
        zolv_times.append(timed(zolv_command)[0])
        python_times.append(timed(python_command)[0])
    ratios = [z / max(p, 1e-3) for z, p in zip(zolv_times, python_times)]
    return statistics.median(zolv_times), statistics.median(python_times), statistics.median(ratios)

for case, what in (("list", "100 ArrayList<Int> comprehensions with a filter"),
                   ("map", "50 map comprehensions"), ("set", "50 set comprehensions")):
    z, p, ratio = paired(case)
    print(f"{what} of 10^5 boxed entries, whole process: zolvw {z:.3f} s, python3 {p:.3f} s, ratio {ratio:.2f}")
PY
