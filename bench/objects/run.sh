#!/usr/bin/env bash
# Objects: a binary tree of depth 20 (2^21 - 1 Node objects, each built by
# its constructor, then walked by field reads) in Zolv beside the same in
# python3, in one run: the ratio of the two, and the shares of allocation
# (building only) and field access (the walk) of the Zolv time. The Zolv
# programs run through zolvw (default build tree: build-ci/main) in a cache
# of their own, warmed by one run each, so the figures are of cached runs.
# Each figure is the median of three runs.
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/tree.zv" tree.zv
# The same tree built and not walked; and nothing built (start-up, JIT).
sed -e 's/^print(walk(root))$/print(1)/' "$here/tree.zv" > build_only.zv
sed -e 's/^root = build(20)$/root = build(0)/' -e 's/^print(walk(root))$/print(1)/' "$here/tree.zv" > empty.zv
ZOLV_CACHE_HOME="$work/cache" /usr/bin/python3 - "$build/bin/zolvw" "$here/tree.py" <<'PY'
import statistics, subprocess, sys, time
zolvw, python_program = sys.argv[1], sys.argv[2]
def median(command):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        times.append(time.perf_counter() - start)
    return statistics.median(times), out
for program in ("tree.zv", "build_only.zv", "empty.zv"):
    subprocess.run([zolvw, program], capture_output=True, check=True)
zolv, zolv_out = median([zolvw, "tree.zv"])
built, _ = median([zolvw, "build_only.zv"])
empty, _ = median([zolvw, "empty.zv"])
python, python_out = median(["/usr/bin/python3", python_program])
assert zolv_out == python_out, (zolv_out, python_out)
work = zolv - empty
print(f"zolv     {zolv:7.3f} s   (start-up and JIT {empty:.3f} s)")
print(f"python3  {python:7.3f} s")
print(f"ratio zolv/python3: {zolv / python:.2f}")
print(f"allocation share (building): {(built - empty) / work:.0%}")
print(f"field access share (walk):   {(zolv - built) / work:.0%}")
PY
