#!/usr/bin/env bash
# HttpClient through zolvw (default build tree: build), ratio from one run:
# 300 GETs of a 1 KiB page from the python3 peer of tests/net (gets.zv),
# beside a shell loop running curl 300 times with the same options
# (curl-loop.sh). Wall time of each process (best of 3, warm object cache),
# less the start-up of an empty script or an empty shell.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/gets.zv "$here"/curl-loop.sh "$work"/
printf 'print(1)\n' > "$work/empty.zv"
cd "$work"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 "$here/../../tests/net/http_peer.py" --port "$port" < /dev/null > /dev/null 2>&1 &
server=$!
until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do
  sleep 0.1
done
"$zolvw" empty.zv > /dev/null
"$zolvw" gets.zv "$port" > /dev/null
/usr/bin/python3 - "$zolvw" "$port" <<'PY'
import subprocess, sys, time
zolvw, port = sys.argv[1], sys.argv[2]

def wall(command, runs=3):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        used = time.monotonic() - start
        best = used if best is None else min(best, used)
    return best

z0, s0 = wall([zolvw, "empty.zv"]), wall(["bash", "-c", "true"])
z, s = wall([zolvw, "gets.zv", port]) - z0, wall(["bash", "curl-loop.sh", port]) - s0
print(f"300 GETs of 1 KiB: zolvw HttpClient {z:.3f} s, shell loop of curl {s:.3f} s, ratio {z / max(s, 1e-3):.2f}")
PY
