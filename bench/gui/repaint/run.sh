#!/usr/bin/env bash
# Window painting through zolvw (default build tree: build), figures from one
# run, on a display of its own (xvfb-run with openbox, which gives the typed
# keys' window the focus):
#  - repaint.zv: full repaints of an 800 x 600 window holding 200 opaque
#    widgets, frames per second beside yardstick.c filling the same 200
#    rectangles into a shared-memory image put with XShmPutImage; then
#    repaints of one TextBox alone, their cost as a share of a full one.
#  - typing.zv: 1,000 characters typed with xdotool --delay 0 into a
#    TextBox; how long after the last key the box holds them all.
# The yardstick is built with clang-22 -O2 -lX11 -lXext.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.c "$work"/
cd "$work"
clang-22 -O2 -o yardstick yardstick.c -lX11 -lXext
cat > session.sh <<SH
#!/bin/sh
openbox --sm-disable >/dev/null 2>&1 &
manager=\$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done
"$zolvw" repaint.zv >/dev/null
zolv=\$("$zolvw" repaint.zv)
c=\$(./yardstick)
"$zolvw" typing.zv >/dev/null
typing=\$("$zolvw" typing.zv)
kill \$manager
/usr/bin/python3 - "\$zolv" "\$c" "\$typing" <<'PY'
import re, sys
full, partial = map(int, re.findall(r"\d+", sys.argv[1]))
c = int(re.findall(r"\d+", sys.argv[2])[0])
print(f"800 x 600, 200 opaque widgets, full repaints: zolvw {full} fps, C {c} fps, ratio {c / max(full, 1):.2f}")
print(f"one TextBox repainted alone: {partial} fps, {full / max(partial, 1):.3f} of a full repaint")
print(sys.argv[3])
PY
SH
chmod +x session.sh
xvfb-run -a -s "-screen 0 1920x1080x24" ./session.sh
