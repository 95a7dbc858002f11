#!/usr/bin/env bash
# HttpClient through zolvw (default build tree: build): 200 GETs of a 1 KiB
# page from the python3 peer of tests/net (gets.zv), beside the same GETs
# through python3's urllib (urllib-gets.py), and with the curl program forced
# (ZOLV_HTTP_CURL_PROGRAM) beside a shell loop running curl 200 times with
# the same options (curl-loop.sh). Paired runs (RUNS, default 7): each round
# runs every program once, in turn, and checks that their outputs are equal;
# the figures are medians of wall time less the start-up of an empty script,
# an empty python3 or an empty shell.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
runs=${RUNS:-7}
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/gets.zv "$here"/urllib-gets.py "$here"/curl-loop.sh "$work"/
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
/usr/bin/python3 - "$zolvw" "$port" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
zolvw, port, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
program = dict(os.environ, ZOLV_HTTP_CURL_PROGRAM="1")
commands = {
    "zolvw": ([zolvw, "gets.zv", port], None),
    "urllib": (["/usr/bin/python3", "urllib-gets.py", port], None),
    "zolvw-curl": ([zolvw, "gets.zv", port], program),
    "curl-loop": (["bash", "curl-loop.sh", port], None),
    "empty-zolvw": ([zolvw, "empty.zv"], None),
    "empty-python": (["/usr/bin/python3", "-c", "pass"], None),
    "empty-bash": (["bash", "-c", "true"], None),
}
times = {name: [] for name in commands}
for _ in range(runs):
    outputs = {}
    for name, (command, env) in commands.items():
        start = time.monotonic()
        done = subprocess.run(command, stdout=subprocess.PIPE, check=True, env=env)
        times[name].append(time.monotonic() - start)
        outputs[name] = done.stdout
    gets = {outputs[name] for name in ("zolvw", "urllib", "zolvw-curl")}
    if len(gets) != 1 or outputs["zolvw"].strip() != b"204800":
        sys.exit("outputs differ: %r" % outputs)
median = {name: statistics.median(values) for name, values in times.items()}
z = median["zolvw"] - median["empty-zolvw"]
u = median["urllib"] - median["empty-python"]
zc = median["zolvw-curl"] - median["empty-zolvw"]
c = median["curl-loop"] - median["empty-bash"]
print(f"200 GETs of 1 KiB, medians of {runs} paired runs less start-up:")
print(f"  in process:    zolvw HttpClient {z:.3f} s, python3 urllib {u:.3f} s, ratio {z / max(u, 1e-3):.2f}")
print(f"  curl program:  zolvw HttpClient {zc:.3f} s, shell loop of curl {c:.3f} s, ratio {zc / max(c, 1e-3):.2f}")
print(f"  raw medians: " + ", ".join(f"{name} {value:.3f} s" for name, value in median.items()))
PY
