#!/usr/bin/env bash
# Completion dispatch through zolvw (default build tree: build), ratio from
# one run: 10^6 LLMChatSession.send calls reaching a session class's complete
# (dispatch.zv), beside python3 calling getattr(session, "complete")(request)
# 10^6 times (dispatch.py). Wall time of each process (best of 3, warm
# object cache), less the start-up of an empty script or python3 program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/dispatch.zv "$here"/dispatch.py "$work"/
printf 'print(1)\n' > "$work/empty.zv"
printf 'pass\n' > "$work/empty.py"
cd "$work"
"$zolvw" empty.zv > /dev/null
"$zolvw" dispatch.zv > /dev/null
/usr/bin/python3 - "$zolvw" <<'PY'
import subprocess, sys, time
zolvw = sys.argv[1]

def wall(command, runs=3):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        used = time.monotonic() - start
        best = used if best is None else min(best, used)
    return best

z0, p0 = wall([zolvw, "empty.zv"]), wall(["/usr/bin/python3", "empty.py"])
z, p = wall([zolvw, "dispatch.zv"]) - z0, wall(["/usr/bin/python3", "dispatch.py"]) - p0
print(f"10^6 complete dispatches: zolvw {z:.3f} s, python3 getattr {p:.3f} s, ratio {z / max(p, 1e-3):.2f}")
PY
