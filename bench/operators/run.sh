#!/usr/bin/env bash
# Operators: counting to 10^8 with i++ and with i += 1, 10^6 additions
# through a class's operator+ and 10^6 Math.sqrt calls, run by zolvw (warm
# cache) beside a C yardstick (counting, sqrt in a loop) and python3's
# __add__; ratios in one run (default build tree: build-ci/main). Each zolvw
# and C figure is the median of five runs, less the run of the same program
# with a loop of one round (start-up, compilation and class loading taken
# out); python3's is the whole run.
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv .
for program in count count_add vector sqrt; do
  sed 's/100000000/1/; s/1000000/1/' "$program.zv" > "${program}_once.zv"
done
cc -O2 -o yardstick "$here/yardstick.c" -lm
for program in *.zv; do "$build/bin/zolvw" "$program" > /dev/null; done
/usr/bin/python3 - "$build/bin/zolvw" "$here/vector.py" <<'PY'
import statistics, subprocess, sys, time
zolvw, python_program = sys.argv[1], sys.argv[2]
def median(command):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        times.append(time.perf_counter() - start)
    return statistics.median(times), out
def loop(name):
    full, out = median([zolvw, name + ".zv"])
    once, _ = median([zolvw, name + "_once.zv"])
    return full - once, out, once
count, count_out, empty = loop("count")
count_add, count_add_out, _ = loop("count_add")
vector, vector_out, _ = loop("vector")
sqrt, sqrt_out, _ = loop("sqrt")
c_count, c_count_out = median(["./yardstick", "count"])
c_count -= median(["./yardstick", "count", "once"])[0]
c_sqrt, c_sqrt_out = median(["./yardstick", "sqrt"])
c_sqrt -= median(["./yardstick", "sqrt", "once"])[0]
python, python_out = median(["/usr/bin/python3", python_program])
assert count_out == count_add_out == c_count_out, (count_out, count_add_out, c_count_out)
assert vector_out == python_out, (vector_out, python_out)
assert sqrt_out == c_sqrt_out, (sqrt_out, c_sqrt_out)
i, a, v, s = count, count_add, vector, sqrt
print(f"a run with a loop of one round  {empty:7.3f} s")
print(f"i++ to 10^8      zolv {i:7.3f} s   C {c_count:7.3f} s   ratio {i / c_count:5.2f}   i += 1 {a:7.3f} s   i++/(i += 1) {i / a:5.2f}")
print(f"operator+ 10^6   zolv {v:7.3f} s   python3 __add__ {python:7.3f} s   zolv/python3 {v / python:5.2f}")
print(f"Math.sqrt 10^6   zolv {s:7.3f} s   C {c_sqrt:7.3f} s   ratio {s / c_sqrt:5.2f}")
PY
