#!/usr/bin/env bash
# The GUI message loop through zolvw (default build tree: build), ratio from
# one run, on a display of its own (xvfb-run): wall time of each process
# (best of 3, warm object cache), less the start-up of a script that shows
# and closes a window (or of the C program doing the same with no work):
#  - loop.zv: 10,000 repaint requests from a second thread and 1,000 ticks
#    of a 1 ms timer, beside loop.c doing the same with Xlib, poll and an
#    eventfd.
# The yardstick is built with clang-22 -O2 -pthread -lX11.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.c "$work"/
printf 'import zolv.gui.windows\nw = Window("Empty", 320, 240)\nw.show()\nw.close()\n' > "$work/empty.zv"
cd "$work"
clang-22 -O2 -pthread -o loop loop.c -lX11
sed 's/ticks >= 1000/ticks >= 0/' loop.c > empty.c
clang-22 -O2 -pthread -o empty empty.c -lX11
xvfb-run -a -s "-screen 0 1920x1080x24" /usr/bin/python3 - "$zolvw" <<'PY'
import subprocess, sys, time
zolvw = sys.argv[1]
for script in ("loop.zv", "empty.zv"):
    subprocess.run([zolvw, script], stdout=subprocess.DEVNULL, check=True)

def wall(command, runs=3):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        used = time.monotonic() - start
        best = used if best is None else min(best, used)
    return best

z0, c0 = wall([zolvw, "empty.zv"]), wall(["./empty"])
zl, cl = wall([zolvw, "loop.zv"]) - z0, wall(["./loop"]) - c0
print(f"10,000 repaints from a thread and 1,000 ticks of a 1 ms timer: zolvw {zl:.3f} s, C {cl:.3f} s, "
      f"ratio {zl / max(cl, 1e-3):.2f}")
PY
