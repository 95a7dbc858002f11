#!/usr/bin/env bash
# Cold compilation of a generated script of about 1,000 lines (default build
# tree: build): the Compiler's phases (median of 10 processes, cores 0-1),
# a whole forced "zolvw --rebuild" beside llc-22 -O1 on the unit's IR.
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
phases="$build/bench/bench_compile_phases"
emit_ir="$build/tests/zolv-emit-ir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"

# 98 functions of ten lines (locals, a loop, a branch, arithmetic, a call of
# the previous function) and a main part printing a checksum.
/usr/bin/python3 - > big.zv <<'PY'
count = 98
for i in range(count):
    callee = f"f{i - 1}(n - 1)" if i else "n"
    print(f"def f{i}(n as Int) as Int:")
    print("    total = 0")
    print("    i = 0")
    print("    while i < n:")
    print(f"        if i % {i % 5 + 2} == 0:")
    print(f"            total = total + i * {i + 1}")
    print("        else:")
    print("            total = total - 1")
    print("        i = i + 1")
    print(f"    return total + {callee}")
    print()
print("checksum = 0")
for i in range(0, count, 7):
    print(f"checksum = checksum + f{i}(20)")
print("print(checksum)")
PY
wc -l big.zv

"$zolvw" big.zv > /dev/null
echo "== phases of a forced compilation (median of 10 processes)"
for i in $(seq 10); do taskset -c 0-1 "$phases" big.zv 2>&1 >/dev/null; done |
  /usr/bin/python3 -c '
import sys, statistics
phases = {}
for line in sys.stdin:
    name, value = line[:22].strip(), float(line[22:].split()[0])
    phases.setdefault(name, []).append(value)
for name, values in phases.items():
    print(f"{name:<22} {statistics.median(values):9.3f} ms")
'

echo "== whole process, forced, beside llc-22 -O1 on the same IR"
if [ -x "$emit_ir" ] && "$emit_ir" big.zv > big.ll 2> /dev/null; then
  taskset -c 0-1 hyperfine -N --warmup 2 --runs 10 "$zolvw --rebuild big.zv" "llc-22 -O1 -filetype=obj -o big.o big.ll"
else
  taskset -c 0-1 hyperfine -N --warmup 2 --runs 10 "$zolvw --rebuild big.zv"
fi
