#!/usr/bin/env bash
# The compilation of scripts of many module variables typed from other lines
# (module-vars.py: 100, 250, 500 and 1,000 variables, chained and
# independent), cold (--rebuild), whole processes: wall and processor time,
# median and range of RUNS runs. With a second zolvw (BASELINE), its runs are
# taken in turn with the build tree's (A B A B ...); every output is checked
# against the generator's own sum. Pin it: taskset -c N module-vars-run.sh ...
# Usage: module-vars-run.sh [BUILD_TREE (default build-ci/main)] [RUNS (default 5)] [BASELINE]
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
runs=${2:-5}
baseline=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$here/module-vars.py" "$build/bin/zolvw" "$runs" "$baseline" <<'PY'
import os, statistics, subprocess, sys
generator, zolvw, runs, baseline = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
binaries = [("zolvw", zolvw)] + ([("baseline", baseline)] if baseline else [])

def timed(binary, script, expected):
    # Each zolvw keeps a cache of its own: another compiler ABI would rebuild the other's.
    env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(os.environ["ZOLV_CACHE_HOME"], str(abs(hash(binary)))))
    subprocess.run(["/usr/bin/time", "-f", "%U %S %e", "-o", "usage.txt", binary, "--rebuild", script],
                   stdout=open("out.txt", "wb"), check=True, env=env)
    if open("out.txt").read() != expected:
        sys.exit(f"{binary}: the output of {script} differs from the generator's")
    user, system, wall = open("usage.txt").read().split()[-3:]
    return float(wall), float(user) + float(system)

for shape in ("chain", "independent"):
    for count in (100, 250, 500, 1000):
        script = f"{shape}-{count}.zv"
        with open(script, "w") as out:
            subprocess.run([sys.executable, generator, str(count), f"--{shape}"], stdout=out, check=True)
        expected = subprocess.run([sys.executable, generator, str(count), f"--{shape}", "--expect"],
                                  capture_output=True, text=True, check=True).stdout
        for _, binary in binaries:
            timed(binary, script, expected)  # the standard library into the cache
        walls = {name: [] for name, _ in binaries}
        cpus = {name: [] for name, _ in binaries}
        for _ in range(runs):
            for name, binary in binaries:
                wall, cpu = timed(binary, script, expected)
                walls[name].append(wall)
                cpus[name].append(cpu)
        for name, _ in binaries:
            w = walls[name]
            print(f"{shape:<11} {count:>5} {name:<9} {statistics.median(w):6.2f} s wall ({min(w):.2f} to {max(w):.2f}), "
                  f"{statistics.median(cpus[name]):6.2f} s processor")
        if baseline:
            print(f"{shape:<11} {count:>5} ratio     {statistics.median(walls['zolvw']) / statistics.median(walls['baseline']):6.3f} wall")
PY
