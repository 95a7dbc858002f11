#!/usr/bin/env bash
# Work a user waits for, each program of this folder run by zolvw (warm
# object cache) beside its python3 peer (peers.py) in paired runs taken in
# turn (A B A B ...): SHA-256 and AES-256-GCM (with the Base64 of the
# ciphertext) of a text built in memory, a JSON parse and compact write, a
# word frequency count. Each side prints its result lines, checked equal,
# then the processor time (user and system, every thread) of the measured
# part in ms; the table gives the medians and the median of the pair ratios
# zolvw / python3, after the load average. With BASELINE_TREE set (another
# build's tree, such as main's), its zolvw takes its turn in each pair too
# (A B C A B C ...), its output checked equal, and the table adds its median
# and the median ratio zolvw / baseline. WORKS limits the table to the
# works named (space-separated).
# Usage: run.sh [BUILD_TREE (default build-ci/main)] [RUNS (default 5)]
# [MEGABYTES of the texts: 100 for the digests, 20 for the others].
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"
python=/usr/bin/python3
"$python" "$here/peers.py" make-json 20 > doc.json
"$python" "$here/peers.py" make-words 20 > words.txt
table="sha256-memory 100
aes-memory 100
json-roundtrip doc.json
word-frequency words.txt"
# Warm the object cache (and the library's on a first run).
while read -r name argument; do
  "$build/bin/zolvw" "$here/$name.zv" 1 > /dev/null 2>&1 || true
done <<< "$table"
uptime
baseline=${BASELINE_TREE:+$(realpath "$BASELINE_TREE")/bin/zolvw}
# The baseline keeps a cache of its own: two builds of different object ABIs
# would take turns rebuilding the library's objects in one.
export BASELINE_CACHE_HOME="$work/baseline-cache"
if [ -n "$baseline" ]; then
  while read -r name argument; do
    ZOLV_CACHE_HOME="$BASELINE_CACHE_HOME" "$baseline" "$here/$name.zv" 1 > /dev/null 2>&1 || true
  done <<< "$table"
fi
"$python" - "$build/bin/zolvw" "$here" "$runs" "$table" "$baseline" "${WORKS:-}" <<'PY'
import os, statistics, subprocess, sys
zolvw, here, runs, table = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
baseline, works = sys.argv[5], sys.argv[6].split()

def run(command, env=None):
    lines = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True, env=env).stdout.splitlines()
    return lines[:-1], float(lines[-1])

extra = f"{'base ms':>9}{'/base':>7}" if baseline else ""
print(f"{'work':<16}{'zolvw ms':>10}{'python3 ms':>12}{'ratio':>7}{extra}")
for line in table.splitlines():
    name, argument = line.split()
    if works and name not in works:
        continue
    ours, theirs, ratios, base, base_ratios = [], [], [], [], []
    for _ in range(runs):
        out_a, a = run([zolvw, f"{here}/{name}.zv", argument])
        out_b, b = run(["/usr/bin/python3", f"{here}/peers.py", name, argument])
        assert out_a == out_b, (name, out_a, out_b)
        ours.append(a)
        theirs.append(b)
        ratios.append(a / max(b, 1.0))
        if baseline:
            out_c, c = run([baseline, f"{here}/{name}.zv", argument],
                           dict(os.environ, ZOLV_CACHE_HOME=os.environ["BASELINE_CACHE_HOME"]))
            assert out_c == out_b, (name, out_c, out_b)
            base.append(c)
            base_ratios.append(a / max(c, 1.0))
    med = statistics.median
    tail = f"{med(base):9.0f}{med(base_ratios):7.2f}" if baseline else ""
    print(f"{name:<16}{med(ours):10.0f}{med(theirs):12.0f}{med(ratios):7.2f}{tail}")
PY
