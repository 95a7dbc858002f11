#!/usr/bin/env bash
# Element-wise a + b and a.sqrt() on 10^7 doubles through zolvw (warm cache)
# beside C (cc -O2) doing the same: each figure is the median of five whole
# runs of 11 rounds less the median of five runs of one round (start-up,
# compilation and the arrays' filling taken out), so it is the time of ten
# rounds; the ratio is printed (aim <= 1.5), then the peak resident sizes
# of whole 11-round runs. Default build tree:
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
import os, statistics, subprocess, sys, time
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
def peak(command):
    """The most resident memory of one whole run, in MiB (its own resource usage)."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, command
    return usage.ru_maxrss / 1024
peaks_zolv = sorted(peak([zolvw, "rounds.zv"]) for _ in range(3))
peaks_c = sorted(peak(["./yardstick", "11"]) for _ in range(3))
print(f"peak resident size, 11 rounds (median of 3)     zolv {peaks_zolv[1]:7.1f} MiB   C {peaks_c[1]:7.1f} MiB   "
      f"ratio {peaks_zolv[1] / peaks_c[1]:5.2f}")
PY
