#!/usr/bin/env bash
# Threads through zolvw (default build tree: build), ratios from one run.
# CPU time of each process (best of 5, warm object cache), less the start-up
# of an empty script (or an empty C program for the yardsticks):
#  - a field-heavy loop (10^7 rounds) before and after one idle thread starts;
#  - 4 threads x 10^6 atomic += beside atomic_fetch_add in 4 pthreads;
#  - 10^6 Mutex lock/unlock pairs beside pthread_mutex, with one Mutex alive,
#    with 10,000 alive, and spread over 10,000 (each locked 100 times in turn).
# The C yardsticks are built with clang-22 -O2 -pthread in a temporary folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.c "$work"/
printf 'print(1)\n' > "$work/empty.zv"
printf 'int main(void) { return 0; }\n' > "$work/empty.c"
cd "$work"
for c in *.c; do clang-22 -O2 -pthread -o "${c%.c}" "$c"; done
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

z0 = cpu([zolvw, "empty.zv"])
c0 = cpu(["./empty"])
def z(name): return cpu([zolvw, name + ".zv"]) - z0
def c(name): return cpu(["./" + name]) - c0
def ratio(a, b): return a / max(b, 1e-3)

plain, idle = z("fields"), z("fields_idle")
print(f"field loop, 10^7 rounds: no thread {plain:.3f} s, one idle thread {idle:.3f} s, ratio {ratio(idle, plain):.2f}")
za, ca = z("atomic"), c("atomic")
print(f"4 threads x 10^6 atomic +=: zolvw {za:.3f} s, C atomic_fetch_add {ca:.3f} s, ratio {ratio(za, ca):.2f}")
cm = c("mutex")
one, many = z("mutex"), z("mutex_many")
print(f"10^6 lock/unlock pairs, one Mutex alive: zolvw {one:.3f} s, C pthread_mutex {cm:.3f} s, ratio {ratio(one, cm):.2f}")
print(f"10^6 lock/unlock pairs, 10,000 Mutex alive: zolvw {many:.3f} s, C pthread_mutex {cm:.3f} s, ratio {ratio(many, cm):.2f}")
zs, cs = z("mutex_spread"), c("mutex_spread")
print(f"10^6 lock/unlock pairs over 10,000 Mutex: zolvw {zs:.3f} s, C pthread_mutex {cs:.3f} s, ratio {ratio(zs, cs):.2f}")
PY
