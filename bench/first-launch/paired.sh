#!/usr/bin/env bash
# Paired first launches of hello.zv, each in a fresh cache home, whole
# processes on the given processors (taskset): this build's zolvw against a
# BASELINE zolvw in turn (A B A B ...), each from an installation of its own
# that has no cache seed, then this build's from an installation whose seed
# scripts/prepare-cache-seed.sh prepared (what an installed zolvw's first
# launch costs). Prints the load, the median and range of the wall and
# processor times and the ratio of the medians; every output must be
# "Hello, World!", or with a SCRIPT of one's own (my-app.zv here uses a few
# library units) the output of its first run.
# Usage: paired.sh [BUILD_TREE (default build)] [BASELINE_ZOLVW] [RUNS (default 5)] [CPUS (default 0,1)] [SCRIPT]
set -euo pipefail
build=$(realpath "${1:-build}")
baseline=${2:+$(realpath "$2")}
runs=${3:-5}
cpus=${4:-0,1}
script=${5:+$(realpath "$5")}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "$build/.bench-first-launch.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset ZOLV_HOME ZLASSPATH ZOLVPATH XDG_CACHE_HOME

# install NAME ZOLVW: an installation of that zolvw beside its own library.
install() {
  local root="$work/$1" zolvw=$2
  mkdir -p "$root/bin" "$root/lib"
  ln "$zolvw" "$root/bin/zolvw" 2>/dev/null || cp "$zolvw" "$root/bin/zolvw"
  local library
  library=$(dirname "$(dirname "$zolvw")")/lib
  for entry in "$library"/*; do ln -s "$(realpath "$entry")" "$root/lib/$(basename "$entry")"; done
}
install plain "$build/bin/zolvw"
install seeded "$build/bin/zolvw"
bash "$here/../../scripts/prepare-cache-seed.sh" "$work/seeded/bin/zolvw" >/dev/null
[ -z "$baseline" ] || install baseline "$baseline"
printf 'print("Hello, World!")\n' > "$work/hello.zv"
[ -z "$script" ] || cp "$script" "$work/hello.zv"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg); processors $cpus; $runs runs each"
/usr/bin/python3 - "$work" "$runs" "$cpus" "${baseline:+baseline}" "${script:+own}" <<'PY'
import os, resource, statistics, subprocess, sys, time
work, runs, cpus, with_baseline, own = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
expected = None if own else b"Hello, World!\n"
names = ["plain"] + (["baseline"] if with_baseline else []) + ["seeded"]
labels = {"plain": "this build, no seed", "baseline": "baseline, no seed", "seeded": "this build, seeded"}
walls = {name: [] for name in names}
cpus_used = {name: [] for name in names}
count = 0

def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime

# The first round warms the page cache and is not counted.
for round_number in range(runs + 1):
    for name in names:
        count += 1
        home = os.path.join(work, f"home{count}")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, ZOLV_CACHE_HOME=os.path.join(home, "cache"))
        cpu_before = children_cpu()
        begin = time.perf_counter()
        done = subprocess.run(["taskset", "-c", cpus, os.path.join(work, name, "bin", "zolvw"), "hello.zv"],
                              cwd=work, env=env, capture_output=True)
        wall = time.perf_counter() - begin
        cpu = children_cpu() - cpu_before
        if expected is None:
            expected = done.stdout
        if done.returncode != 0 or done.stdout != expected:
            sys.exit(f"{name}: exit {done.returncode}, output {done.stdout!r}: {done.stderr.decode(errors='replace')}")
        subprocess.run(["rm", "-rf", home], check=True)
        if round_number > 0:
            walls[name].append(wall)
            cpus_used[name].append(cpu)
for name in names:
    w, c = walls[name], cpus_used[name]
    print(f"{labels[name]:<21} wall {statistics.median(w):7.3f} s ({min(w):.3f} to {max(w):.3f}), "
          f"processor {statistics.median(c):7.3f} s ({min(c):.3f} to {max(c):.3f})")
if with_baseline:
    ratios = sorted(a / b for a, b in zip(walls["plain"], walls["baseline"]))
    print(f"{'wall ratio, no seed':<21} {statistics.median(ratios):7.3f} pair by pair "
          f"({ratios[0]:.3f} to {ratios[-1]:.3f}; this build / baseline)")
PY
