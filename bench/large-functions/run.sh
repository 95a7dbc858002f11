#!/usr/bin/env bash
# Compile time of very large code: one function of 5,000 statements
# `t = t + g(i)`, and 25,000, 50,000 and 100,000 top-level `print(i)`
# statements (default build tree: build). Each case is a forced
# "zolvw --rebuild" of the script, whole-process CPU time (user + system),
# median and range of RUNS runs (default 5); with a second build tree the two
# run interleaved, case by case, and their ratio is printed. The output is
# checked against python3's for the same program.
set -euo pipefail
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
def write(name, lines):
    with open(name, "w") as out:
        out.write("\n".join(lines) + "\n")
calls = ["def g(i as Int) as Int:", "    return i * 2 + 1", "", "def f() as Int:", "    t = 0"]
calls += [f"    t = t + g({i})" for i in range(5000)]
calls += ["    return t", "", "print(f())"]
write("calls5000.zv", calls)
with open("calls5000.expected", "w") as out:
    out.write(f"{sum(i * 2 + 1 for i in range(5000))}\n")
for count in (25000, 50000, 100000):
    write(f"prints{count}.zv", [f"print({i})" for i in range(count)])
    with open(f"prints{count}.expected", "w") as out:
        out.write("".join(f"{i}\n" for i in range(count)))
PY

trees=("$build")
[ -n "$other" ] && trees+=("$other")
for tree in "${trees[@]}"; do
  for case in calls5000 prints25000; do
    ZOLV_CACHE_HOME="$work/cache-$(basename "$tree")" "$tree/bin/zolvw" "$case.zv" | cmp - "$case.expected" ||
      { echo "output of $case differs ($tree)" >&2; exit 1; }
  done
done

/usr/bin/python3 - "$work" "$runs" "${trees[@]}" <<'PY'
import os, statistics, sys
work, runs, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def cpu(tree, script):
    pid = os.fork()
    if pid == 0:
        os.environ["ZOLV_CACHE_HOME"] = os.path.join(work, "cache-" + os.path.basename(tree))
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(os.path.join(tree, "bin", "zolvw"), ["zolvw", "--rebuild", script])
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise SystemExit(f"{tree}: {script} failed")
    return usage.ru_utime + usage.ru_stime

print(f"load {os.getloadavg()[0]:.0f}, {runs} runs, CPU seconds median (min-max)")
for case in ("calls5000", "prints25000", "prints50000", "prints100000"):
    times = {tree: [] for tree in trees}
    for _ in range(runs):
        for tree in trees:
            times[tree].append(cpu(tree, os.path.join(work, case + ".zv")))
    cells = [f"{statistics.median(t):7.2f} ({min(t):.2f}-{max(t):.2f})" for t in times.values()]
    line = f"{case:<13} " + "   ".join(cells)
    if len(trees) == 2:
        a, b = (statistics.median(times[tree]) for tree in trees)
        line += f"   ratio {a / b:.2f}"
    print(line)
PY
