#!/usr/bin/env bash
# Work a user waits for, each program of this folder run by zolvw (warm
# object cache) beside its python3 peer (peers.py) in paired runs taken in
# turn (A B A B ...): SHA-256 and AES-256-GCM (with the Base64 of the
# ciphertext) of a text built in memory, a JSON parse and compact write, a
# word frequency count. Each side prints its result lines, checked equal,
# then the processor time (user and system, every thread) of the measured
# part in ms; the table gives the medians and the median of the pair ratios
# zolvw / python3, after the load average.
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
"$python" - "$build/bin/zolvw" "$here" "$runs" "$table" <<'PY'
import statistics, subprocess, sys
zolvw, here, runs, table = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def run(command):
    lines = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout.splitlines()
    return lines[:-1], float(lines[-1])

print(f"{'work':<16}{'zolvw ms':>10}{'python3 ms':>12}{'ratio':>7}")
for line in table.splitlines():
    name, argument = line.split()
    ours, theirs, ratios = [], [], []
    for _ in range(runs):
        out_a, a = run([zolvw, f"{here}/{name}.zv", argument])
        out_b, b = run(["/usr/bin/python3", f"{here}/peers.py", name, argument])
        assert out_a == out_b, (name, out_a, out_b)
        ours.append(a)
        theirs.append(b)
        ratios.append(a / max(b, 1.0))
    med = statistics.median
    print(f"{name:<16}{med(ours):10.0f}{med(theirs):12.0f}{med(ratios):7.2f}")
PY
