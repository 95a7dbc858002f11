#!/usr/bin/env bash
# 200 one-line chunks (default build tree: build): piped into zolvw, cold and
# warm, for the time a chunk takes end to end; the loop's phases per chunk
# (bench_repl_phases loop); the yardstick that parses and links the same
# chunk modules into one LLJIT (bench_repl_phases yardstick); and the ratio of
# zolvw's warm time per chunk to the yardstick's.
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
phases="$build/bench/bench_repl_phases"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
export ZOLV_UPDATE_CHECK_COMMAND=
cd "$work"

# Assignments that build on the chunk before, a function, calls of it and
# echoed expressions.
/usr/bin/python3 - > chunks.txt <<'PY'
lines = ["v0 = 1"]
i = 0
while len(lines) < 200:
    i += 1
    lines.append(f"v{i} = v{i - 1} + {i}")
    if i % 8 == 0:
        lines.append(f"v{i} * 2")
    if i % 8 == 4:
        lines.append(f"s{i} = \"chunk {i}\"")
print("\n".join(lines[:200]))
PY
wc -l < chunks.txt

millis() { date +%s%N; }
per_chunk_us=0
for run in cold warm; do
  start=$(millis)
  "$zolvw" < chunks.txt > "out.$run"
  end=$(millis)
  per_chunk_us=$(( (end - start) / 200000 ))
  echo "zolvw, $run: $(( (end - start) / 1000000 )) ms for 200 chunks (process included), $per_chunk_us us per chunk"
done
if grep -q "Exception" out.warm; then echo "a chunk failed"; exit 1; fi
echo "== the loop's phases per chunk (bench_repl_phases loop, warm cache)"
"$phases" loop < chunks.txt 2> loop.txt > /dev/null
cat loop.txt
echo "== the yardstick on the same chunk modules"
"$phases" engine chunks.txt ir 2> /dev/null
"$phases" yardstick ir 2> yardstick.txt
cat yardstick.txt
yard=$(awk '/^yardstick total/ {print $3}' yardstick.txt)
awk -v e="$per_chunk_us" -v y="$yard" 'BEGIN { printf "ratio zolvw (warm, per chunk) / yardstick: %.2f\n", e / 1000 / y }'
