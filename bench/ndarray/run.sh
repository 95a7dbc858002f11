#!/usr/bin/env bash
# Element-wise a + b and a.sqrt() on 10^7 doubles through zolvw (warm cache)
# beside C (cc -O2) doing the same: each figure is the median of five whole
# runs of 11 rounds less the median of five runs of one round (start-up,
# compilation and the arrays' filling taken out), so it is the time of ten
# rounds; the ratio is printed (aim <= 1.5). Default build tree:
# build-ci/main. The natives alone beside C loops: bench_ndarray.
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZOLV_CACHE_HOME="$work/cache"
sed 's/ROUNDS/11/' "$here/elementwise.zv" > rounds.zv
sed 's/ROUNDS/1/' "$here/elementwise.zv" > once.zv
cc -O2 -o yardstick "$here/elementwise.c" -lm
for program in rounds.zv once.zv; do "$build/bin/zolvw" "$program" > /dev/null; done
/usr/bin/python3 - "$build/bin/zolvw" <<'PY'
import statistics, subprocess, sys, time
zolvw = sys.argv[1]
def median(command):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        times.append(time.perf_counter() - start)
    return statistics.median(times), out
zolv, zolv_out = median([zolvw, "rounds.zv"])
zolv -= median([zolvw, "once.zv"])[0]
c, c_out = median(["./yardstick", "11"])
c -= median(["./yardstick", "1"])[0]
assert float(zolv_out) == float(c_out), (zolv_out, c_out)
print(f"10 rounds of a + b and a.sqrt(), 10^7 doubles   zolv {zolv:7.3f} s   C {c:7.3f} s   ratio {zolv / c:5.2f} (aim <= 1.5)")
PY
