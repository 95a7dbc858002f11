#!/usr/bin/env bash
# The first run of a generated program of many small classes and functions
# (generate.py, 1,000 and 4,000 lines), cold (--rebuild: the script's own unit
# compiled again; the standard library stays cached) and warm (from the cache),
# whole processes: processor time (user + system) and wall time, median and
# range of RUNS runs. With a second zolvw (BASELINE), its runs are taken in
# turn with the build tree's (A B A B ...), outputs checked equal, and the
# ratios of the medians are printed. On 2 processors: taskset -c 0,1 run.sh.
# Usage: run.sh [BUILD_TREE (default build-ci/main)] [RUNS (default 5)] [BASELINE]
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
runs=${2:-5}
baseline=${3:+$(realpath "$3")}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
for lines in 1000 4000; do /usr/bin/python3 "$here/generate.py" "$lines" > "app-$lines.zv"; done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$build/bin/zolvw" "$runs" "$baseline" <<'PY'
import os, statistics, subprocess, sys
zolvw, runs, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]
binaries = [("zolvw", zolvw)] + ([("baseline", baseline)] if baseline else [])

def cpu(command):
    # Each zolvw keeps a cache of its own: another compiler ABI would rebuild the other's.
    env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(os.environ["ZOLV_CACHE_HOME"], str(abs(hash(command[0])))))
    subprocess.run(["/usr/bin/time", "-f", "%U %S %e", "-o", "usage.txt", *command],
                   stdout=open("out.txt", "wb"), check=True, env=env)
    user, system, wall = open("usage.txt").read().split()[-3:]
    walls.append(float(wall))
    return float(user) + float(system), open("out.txt", "rb").read()

outputs = {}
for lines in (1000, 4000):
    script = f"app-{lines}.zv"
    walls = []
    for _, binary in binaries:
        cpu([binary, script])  # the standard library and the unit into the cache
    times = {(name, mode): [] for name, _ in binaries for mode in ("cold", "warm")}
    wall_times = {(name, mode): [] for name, _ in binaries for mode in ("cold", "warm")}
    for _ in range(runs):
        for name, binary in binaries:
            walls = wall_times[(name, "cold")]
            seconds, out = cpu([binary, "--rebuild", script])
            times[(name, "cold")].append(seconds)
            outputs.setdefault(lines, out)
            if out != outputs[lines]:
                sys.exit(f"{name}: the output of {script} differs")
            walls = wall_times[(name, "warm")]
            seconds, out = cpu([binary, script])
            times[(name, "warm")].append(seconds)
            if out != outputs[lines]:
                sys.exit(f"{name}: the output of {script} from the cache differs")
    for mode in ("cold", "warm"):
        medians = {}
        wall_medians = {}
        for name, _ in binaries:
            values = times[(name, mode)]
            medians[name] = statistics.median(values)
            w = wall_times[(name, mode)]
            wall_medians[name] = statistics.median(w)
            print(f"{lines:>5} lines {mode} {name:<9} {medians[name]:7.3f} s processor "
                  f"({min(values):.3f} to {max(values):.3f}), {wall_medians[name]:7.3f} s wall "
                  f"({min(w):.3f} to {max(w):.3f})")
        # A warm run can take less than the clock's 10 ms tick: no ratio then.
        if baseline and medians['baseline'] > 0 and wall_medians['baseline'] > 0:
            print(f"{lines:>5} lines {mode} ratio     {medians['zolvw'] / medians['baseline']:7.3f} processor, "
                  f"{wall_medians['zolvw'] / wall_medians['baseline']:7.3f} wall")
PY
