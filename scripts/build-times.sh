#!/usr/bin/env bash
# Prints what a build folder's compiles cost, from its .ninja_log: the total
# compile and link time, and the slowest translation units (for a unity batch,
# the sources it holds). The times are those of the latest build of each
# output, so after a full build they are the cost of the whole build.
#
#   bash scripts/build-times.sh [BUILD_FOLDER] [COUNT]     (defaults: build 15)
#
# A unity batch names its sources only; configure a folder with
# -DZOLV_UNITY_BUILD=OFF to see the cost of every file on its own.
set -euo pipefail
folder=${1:-build}
count=${2:-15}
log="$folder/.ninja_log"
if [ ! -f "$log" ]; then
  echo "build-times: no $log; build first" >&2
  exit 1
fi
exec python3 - "$folder" "$count" <<'PYTHON'
import os
import re
import sys

folder, count = sys.argv[1], int(sys.argv[2])
# Each output's latest run: (start, end, command hash). A step with several
# outputs has one line per output; they count once, under the first output.
runs = {}
with open(os.path.join(folder, ".ninja_log"), encoding="utf-8", errors="replace") as log:
    for line in log:
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 5:
            continue
        runs[fields[3]] = (int(fields[0]), int(fields[1]), fields[4])
latest = {}  # output -> seconds
seen = set()
for output, run in runs.items():
    if run in seen:
        continue
    seen.add(run)
    latest[output] = (run[1] - run[0]) / 1000.0

objects = {out: t for out, t in latest.items() if out.endswith(".o")}
precompiled = {out: t for out, t in latest.items() if out.endswith((".gch", ".pch"))}
others = {out: t for out, t in latest.items() if out not in objects and out not in precompiled}


def minutes(seconds):
    return f"{seconds:8.1f} s ({seconds / 60:.1f} min)"


print(f"build times of {folder} (sum over outputs; parallel jobs overlap them)")
print(f"  compiles:            {len(objects):4d}  {minutes(sum(objects.values()))}")
print(f"  precompiled headers: {len(precompiled):4d}  {minutes(sum(precompiled.values()))}")
print(f"  links, test lists:    {len(others):4d}  {minutes(sum(others.values()))}")
print(f"  all:                 {len(latest):4d}  {minutes(sum(latest.values()))}")
print(f"slowest translation units:")

include = re.compile(r'#include\s+"([^"]+)"')
for output, seconds in sorted(objects.items(), key=lambda item: -item[1])[:count]:
    print(f"  {seconds:7.1f} s  {output}")
    # A unity batch: the generated source beside the object lists what it holds.
    source = os.path.join(folder, output[: -len(".o")])
    if "/Unity/" in output and os.path.isfile(source):
        with open(source, encoding="utf-8", errors="replace") as batch:
            held = [os.path.basename(m.group(1)) for m in include.finditer(batch.read())]
        if held:
            print("             " + " ".join(held))
PYTHON
