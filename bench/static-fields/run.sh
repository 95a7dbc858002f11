#!/usr/bin/env bash
# Static fields: Counter.count += 1 ten million times in a Zolv loop (a read
# and a write of the static-field table each time) beside python3 doing the
# same to a class attribute; one run of each after a warm-up run that
# compiles and caches the script. Default build tree: build.
# Measured (build-ci/main, a shared and busy machine): zolvw 3.52 s, python3
# 2.18 s, ratio 1.61; before the derived keys were kept per class-name
# constant, about 2.5.
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"

cat > counter.zv <<'ZV'
final class Counter:
    static count as Int = 0

i = 0
while i < 10000000:
    Counter.count += 1
    i += 1
print(Counter.count)
ZV
cat > counter.py <<'PY'
class Counter:
    count = 0

i = 0
while i < 10000000:
    Counter.count += 1
    i += 1
print(Counter.count)
PY

"$zolvw" counter.zv > /dev/null
/usr/bin/python3 - "$zolvw" <<'PY'
import subprocess, sys, time

def seconds(command):
    start = time.perf_counter()
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    assert out.strip() == "10000000", out
    return time.perf_counter() - start

zolv = seconds([sys.argv[1], "counter.zv"])
python = seconds(["/usr/bin/python3", "counter.py"])
print(f"zolvw   {zolv:.2f} s")
print(f"python3 {python:.2f} s")
print(f"ratio   {zolv / python:.2f} (zolvw / python3; the goal is at most 2)")
PY
