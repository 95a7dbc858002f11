#!/usr/bin/env bash
# Errors through zolvw (default build tree: build): a division by a zero
# parameter raised and caught 10^6 times beside python3 catching
# ZeroDivisionError the same number of times. CPU time of each process (best
# of 5, warm object cache), less the start-up of an empty script, and the
# ratio, from one run. Then the IR size of one function holding three nested
# try/finally statements (zolv-emit-ir of the build tree).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py "$work"/
printf 'print(1)\n' > "$work/empty.zv"
printf 'print(1)\n' > "$work/empty.py"
cd "$work"
for script in *.zv; do "$zolvw" "$script" > /dev/null; done
/usr/bin/python3 - "$zolvw" <<'PY'
import resource, subprocess, sys
zolvw = sys.argv[1]

def cpu(command, runs=5):
    best = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        used = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
        best = used if best is None else min(best, used)
    return best

z = cpu([zolvw, "errors.zv"]) - cpu([zolvw, "empty.zv"])
p = cpu(["/usr/bin/python3", "errors.py"]) - cpu(["/usr/bin/python3", "empty.py"])
print(f"raise and catch 10^6 ZeroDivision errors: zolvw {z:.3f} s, python3 {p:.3f} s, ratio {z / max(p, 1e-3):.2f}")
PY
emit="$build/tests/zolv-emit-ir"
if [ -x "$emit" ]; then
  "$emit" nested.zv | awk '/^define i64 @nested\(/ { on = 1 } on { lines++; bytes += length($0) + 1 } on && /^}/ { exit }
    END { printf "three nested try/finally levels: %d IR lines, %d bytes in one function\n", lines, bytes }'
fi
