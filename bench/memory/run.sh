#!/usr/bin/env bash
# Peak memory of programs that drop large results: ten rounds of a + b and
# a.sqrt() on 10^7 doubles (array-rounds.zv beside the same in C, gcc -O2,
# which frees each result when the next replaces it), and thirty rebuilds
# of a Map<String, String> of 200,000 texts (map-rebuilds.zv beside
# python3). zolvw runs from a warm cache. Whole processes, taken in turn
# (A B A B ...): the median CPU time (user + system) and the median peak
# resident size of RUNS runs each, and the ratio of the medians; the outputs
# of a pair must be equal. Usage: run.sh [BUILD_TREE (default
# build-ci/main)] [RUNS (default 3)].
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
gcc -O2 -o array-rounds "$here/array-rounds.c" -lm
for program in array-rounds map-rebuilds; do
  cp "$here/$program.zv" .
  "$build/bin/zolvw" "$program.zv" > /dev/null
done
/usr/bin/python3 - "$build/bin/zolvw" "$here" "$runs" <<'PY'
import os, statistics, subprocess, sys
zolvw, here, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def run(command):
    """CPU seconds, peak resident MiB and output of one whole run."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, command
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, out

print(f"{'program':<22}{'zolvw':>9}{'MiB':>9}{'yardstick':>20}{'MiB':>9}{'time':>7}{'memory':>8}")
for name, other, label in (("array-rounds", ["./array-rounds"], "C"),
                           ("map-rebuilds", ["/usr/bin/python3", f"{here}/map-rebuilds.py"], "python3")):
    za, zm, oa, om = [], [], [], []
    for _ in range(runs):
        t, m, out_z = run([zolvw, f"{name}.zv"])
        za.append(t); zm.append(m)
        t, m, out_o = run(other)
        oa.append(t); om.append(m)
        assert out_z == out_o, (name, out_z, out_o)
    med = statistics.median
    print(f"{name:<22}{med(za):8.2f}s{med(zm):9.1f}{label:>11}{med(oa):8.2f}s{med(om):9.1f}"
          f"{med(za) / max(med(oa), 1e-3):7.2f}{med(zm) / med(om):8.2f}")
PY
