#!/usr/bin/env bash
# Scalar kernels: each program of this folder run by zolvw (warm cache) beside
# the same algorithm in C (clang-22 -O2, or cc -O2 without it; KERNELS_CC
# names another compiler) at the same
# size, and beside python3 at a smaller size (the same size for the zolvw run
# of that pair); the outputs of each pair must agree. Whole processes, CPU
# time (user + system), median of five runs taken in turn (A B A B ...), the
# ratio zolvw / yardstick printed per pair (default build tree:
# build-ci/main). A zolvw figure includes its warm start-up (a few ms).
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
# KERNELS_CC names another C compiler (gcc, say) for the C twin.
compiler=${KERNELS_CC:-$(command -v clang-22 || command -v cc)}
"$compiler" -O2 -o kernels "$here/kernels.c"
# NAME SIZE PYTHON_SIZE: SIZE is the one each NAME.zv reads from its list.
kernels="fib 38 30
int_div 100000000 4000000
long_div 100000000 4000000
double_cmp 100000000 6000000
grid 20000 1500
skip 500000000 12000000"
while read -r name size small; do
  cp "$here/$name.zv" .
  sed "/^sizes/s/\[$size\]/[$small]/" "$name.zv" > "${name}_small.zv"
  "$build/bin/zolvw" "$name.zv" > /dev/null
  "$build/bin/zolvw" "${name}_small.zv" > /dev/null
done <<< "$kernels"
/usr/bin/python3 - "$build/bin/zolvw" "$here/kernels.py" "$kernels" <<'PY'
import resource, statistics, subprocess, sys
zolvw, python_program, table = sys.argv[1], sys.argv[2], sys.argv[3]

def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime, out

def pair(a, b, runs=5):
    times_a, times_b, ratios = [], [], []
    for _ in range(runs):
        ta, out_a = run(a)
        tb, out_b = run(b)
        assert out_a == out_b, (a, out_a, b, out_b)
        times_a.append(ta)
        times_b.append(tb)
        ratios.append(ta / max(tb, 1e-3))
    return statistics.median(times_a), statistics.median(times_b), statistics.median(ratios)

print(f"{'kernel':<12}{'zolvw':>9}{'C -O2':>9}{'ratio':>7}   {'zolvw':>9}{'python3':>9}{'ratio':>7}")
for line in table.splitlines():
    name, size, small = line.split()
    z, c, rc = pair([zolvw, f"{name}.zv"], ["./kernels", name, size])
    zs, p, rp = pair([zolvw, f"{name}_small.zv"], ["/usr/bin/python3", python_program, name, small], runs=3)
    print(f"{name:<12}{z:8.3f}s{c:8.3f}s{rc:7.2f}   {zs:8.3f}s{p:8.3f}s{rp:7.2f}")
PY
