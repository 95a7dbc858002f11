#!/usr/bin/env bash
# Start-up of a warm "zolvw hello.zv" (default build tree: build): hyperfine
# beside "zolvw --version", python3 and a C hello; the warm path's phases
# (median of 20 processes); the system calls of a warm run (strace -f -c) and
# every call that writes, renames, removes or lists.
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
phases="$build/bench/bench_startup_phases"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"
printf 'print("Hello, World!")\n' > hello.zv
printf '#include <stdio.h>\nint main(void) { puts("Hello, World!"); return 0; }\n' > hello.c
cc -O2 -o c_hello hello.c

"$zolvw" hello.zv > /dev/null # cold: compiles and caches the object
"$zolvw" hello.zv

echo "== hyperfine (warm)"
taskset -c 0-1 hyperfine -N --warmup 5 --runs 40 \
  "$zolvw hello.zv" "$zolvw --version" "/usr/bin/python3 -c 'print(1)'" "/usr/bin/python3 -S -c 'print(1)'" "./c_hello"

echo "== phases of the warm path (median of 20 processes)"
for i in $(seq 20); do taskset -c 0-1 "$phases" hello.zv 2>&1 >/dev/null; done |
  /usr/bin/python3 -c '
import sys, statistics
phases = {}
for line in sys.stdin:
    name, value = line[:14].strip(), float(line[14:].split()[0])
    phases.setdefault(name, []).append(value)
for name, values in phases.items():
    print(f"{name:<14} {statistics.median(values):8.3f} ms")
total = sum(statistics.median(v) for v in phases.values())
print("%-14s %8.3f ms" % ("sum", total))
'

echo "== strace -f -c (warm)"
strace -f -c -o strace.summary "$zolvw" hello.zv > /dev/null
cat strace.summary
echo "== calls that write, rename, remove or list (warm)"
strace -f -e trace=write,pwrite64,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,getdents64,openat \
  -o strace.calls "$zolvw" hello.zv > /dev/null
grep -E 'write\(|rename|unlink|rmdir|mkdir|getdents|O_WRONLY|O_RDWR|O_CREAT' strace.calls | grep -v '^[0-9]* *write(1,' || echo "(none)"
