#!/usr/bin/env bash
# Reflection: 10^6 reads of a property of a value typed Object, found by name
# at run time, 10^6 calls of a two-argument method through Method.invokeOn,
# and 10^6 objects made through the constructor that the argument values
# select, each beside python3 doing the same with getattr (getattr(o, name)(a,
# b), cls(*args)). Ratios in one run (default build tree:
# build-ci/main). Each figure is the median of three runs, less the start-up
# of an empty program (python3's less its own empty start-up).
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py .
echo 'print(3000000)' > empty.zv
echo 'pass' > empty.py
for program in property.zv invoke.zv construct.zv empty.zv; do "$build/bin/zolvw" "$program" > /dev/null; done
/usr/bin/python3 - "$build/bin/zolvw" <<'PY'
import statistics, subprocess, sys, time
zolvw = sys.argv[1]
def median(command):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        times.append(time.perf_counter() - start)
    return statistics.median(times), out
empty, _ = median([zolvw, "empty.zv"])
python_empty, _ = median(["/usr/bin/python3", "empty.py"])
for name in ("property", "invoke", "construct"):
    zolv, zolv_out = median([zolvw, name + ".zv"])
    python, python_out = median(["/usr/bin/python3", name + ".py"])
    assert zolv_out == python_out, (zolv_out, python_out)
    z, p = zolv - empty, python - python_empty
    print(f"{name:9} zolv {z:7.3f} s   python3 {p:7.3f} s   zolv/python3 {z / p:.2f}")
PY
