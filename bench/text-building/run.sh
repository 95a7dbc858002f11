#!/usr/bin/env bash
# Text building through zolvw (default build tree: build), each case beside
# its python3 twin: s += t on a String local in a function (2*10^4 and 10^6
# appends) and at the top level (2*10^4), and 10^6 StringBuilder appends
# against a list and "".join. CPU time of each process (best of 5, warm
# object cache), less the start-up of an empty script, peak resident memory,
# and the ratios, all from one run.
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
cd "$work"
for script in *.zv; do "$zolvw" "$script" > /dev/null; done
for script in *.zv; do
  case=${script%.zv}
  cmp <("$zolvw" "$script") <(/usr/bin/python3 "$case.py") > /dev/null || { echo "outputs differ: $case" >&2; exit 1; }
done
/usr/bin/python3 - "$zolvw" <<'PY'
import os, resource, sys
zolvw = sys.argv[1]

def cpu(command, runs=5):
    best = None
    peak = 0
    for _ in range(runs):
        pid = os.fork()
        if pid == 0:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execv(command[0], command)
        _, status, usage = os.wait4(pid, 0)
        if status != 0:
            raise SystemExit(f"{command} failed")
        used = usage.ru_utime + usage.ru_stime
        best = used if best is None else min(best, used)
        peak = max(peak, usage.ru_maxrss)
    return best, peak

zolv_empty, _ = cpu([zolvw, "empty.zv"])
python_empty, _ = cpu(["/usr/bin/python3", "empty.py"])
for case, what, python_runs in (("appends_small", "s += t in a function, 2*10^4 appends", 5),
                                ("appends_function", "s += t in a function, 10^6 appends", 5),
                                ("appends_top", "s += t at the top level, 2*10^4 appends", 5),
                                ("builder", "StringBuilder, 10^6 appends (python3: list and join)", 5)):
    z, zpeak = cpu([zolvw, f"{case}.zv"])
    p, ppeak = cpu(["/usr/bin/python3", f"{case}.py"], python_runs)
    z -= zolv_empty
    p -= python_empty
    print(f"{what}: zolvw {z:.3f} s ({zpeak // 1024} MiB), python3 {p:.3f} s ({ppeak // 1024} MiB), "
          f"ratio {z / max(p, 1e-3):.2f}")
PY
