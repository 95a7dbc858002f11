#!/usr/bin/env bash
# Indexing through zolvw (default build tree: build), each case beside its
# yardstick: read-modify-write of a local Int[] and of an ArrayList<Int>, and
# appends to an ArrayList<Int>, against C -O2; Map<String, Int> reads and
# writes and s[i] over 10^5 characters against python3. CPU time of each
# process (best of 5, warm object cache), less the start-up of an empty
# script, and the ratios, all from one run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py "$work"/
printf 'print(1)\n' > "$work/empty.zv"
printf 'print(1)\n' > "$work/empty.py"
cc -O2 -o "$work/int_array" "$here/int_array.c"
cc -O2 -o "$work/int_list" "$here/int_list.c"
cc -O2 -o "$work/int_append" "$here/int_append.c"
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

zolv_empty = cpu([zolvw, "empty.zv"])
python_empty = cpu(["/usr/bin/python3", "empty.py"])
for case, what in (("int_array", "local Int[] read-modify-write, 10^9 elements"),
                   ("int_list", "ArrayList<Int> read-modify-write, 10^7 elements"),
                   ("int_append", "ArrayList<Int> appends and sum, 10^7 elements")):
    z = cpu([zolvw, f"{case}.zv"]) - zolv_empty
    c = cpu([f"./{case}"])
    print(f"{what}: zolvw {z:.3f} s, C -O2 {c:.3f} s, ratio {z / max(c, 1e-3):.2f}")
for case, what in (("string_map", "Map<String, Int> reads and writes, 2*10^6 stores"),
                   ("string_chars", "s[i] over 10^5 characters, 20 passes")):
    z = cpu([zolvw, f"{case}.zv"]) - zolv_empty
    p = cpu(["/usr/bin/python3", f"{case}.py"]) - python_empty
    print(f"{what}: zolvw {z:.3f} s, python3 {p:.3f} s, ratio {z / max(p, 1e-3):.2f}")
PY
