#!/usr/bin/env bash
# A hello built with `zolvw -x` beside the same hello's C++ source built by
# `c++ -O2`: each program run 1,000 times by a shell loop, the two loops in
# turn for five rounds; the medians of wall and CPU time (the loop and the
# programs it ran) and their ratio, -x over c++. Usage: run.sh [build tree]
# (default: build).
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"
printf 'print("Hello, World!")\n' > hello.zv
printf '#include <cstdio>\nint main() { std::puts("Hello, World!"); return 0; }\n' > c_hello.cpp
"$zolvw" -x hello.zv
c++ -O2 -o c_hello c_hello.cpp
[ "$(./hello)" = "Hello, World!" ] && [ "$(./c_hello)" = "Hello, World!" ]
ls -l hello c_hello

/usr/bin/python3 - <<'PY'
import os, resource, statistics, subprocess, time

def loop(program):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["sh", "-c", f"for i in $(seq 1000); do {program}; done >/dev/null"], check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu

figures = {"./hello": [], "./c_hello": []}
loop("./hello"); loop("./c_hello")  # warm-up
for _ in range(5):
    for program in figures:
        figures[program].append(loop(program))
medians = {}
for program, runs in figures.items():
    wall = statistics.median(w for w, _ in runs)
    cpu = statistics.median(c for _, c in runs)
    medians[program] = (wall, cpu)
    print(f"{program:<10} 1,000 runs: wall {wall:.3f} s, cpu {cpu:.3f} s (median of 5)")
(zw, zc), (cw, cc) = medians["./hello"], medians["./c_hello"]
print(f"ratio -x / c++: wall {zw / cw:.2f}, cpu {zc / cc:.2f} (aim: at most 3)")
PY
