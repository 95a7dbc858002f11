#!/usr/bin/env bash
# Sockets and TLS through zolvw (default build tree: build), ratios from one
# run. Wall time of each process (best of 3, warm object cache), less the
# start-up of an empty script (or an empty C or python3 program):
#  - 256 MiB echoed over an OS loopback TCP connection in 64 KiB sends,
#    beside C doing the same;
#  - 100,000 one-line round trips over an in-process connection, beside C
#    over a socketpair;
#  - 500 TLS handshakes against openssl s_server, beside a python3 ssl client.
# The C yardsticks are built with clang-22 -O2 -pthread in a temporary folder;
# the TLS certificates are made there by tests/unit/runtime/lib/net/make_tls_pki.py.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.c "$here"/*.py "$work"/
printf 'print(1)\n' > "$work/empty.zv"
printf 'int main(void) { return 0; }\n' > "$work/empty.c"
printf 'pass\n' > "$work/empty.py"
cd "$work"
for c in *.c; do clang-22 -O2 -pthread -o "${c%.c}" "$c"; done
/usr/bin/python3 "$here/../../tests/unit/runtime/lib/net/make_tls_pki.py" --openssl openssl --out "$work/pki"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
openssl s_server -quiet -accept "127.0.0.1:$port" -cert pki/leaf.pem -key pki/leaf.key -www \
  < /dev/null > /dev/null 2>&1 &
server=$!
until /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do
  sleep 0.1
done
for script in echo.zv lines.zv empty.zv; do "$zolvw" "$script" > /dev/null; done
"$zolvw" handshakes.zv "$port" pki/ca.pem > /dev/null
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

z0, c0, p0 = wall([zolvw, "empty.zv"]), wall(["./empty"]), wall(["/usr/bin/python3", "empty.py"])
def ratio(a, b): return a / max(b, 1e-3)

ze, ce = wall([zolvw, "echo.zv"]) - z0, wall(["./echo"]) - c0
print(f"256 MiB echoed over TCP in 64 KiB sends: zolvw {ze:.3f} s, C {ce:.3f} s, ratio {ratio(ze, ce):.2f}")
zl, cl = wall([zolvw, "lines.zv"]) - z0, wall(["./lines"]) - c0
print(f"100,000 line round trips in process: zolvw {zl:.3f} s, C socketpair {cl:.3f} s, ratio {ratio(zl, cl):.2f}")
tls = [port, "pki/ca.pem"]
zt, pt = wall([zolvw, "handshakes.zv"] + tls) - z0, wall(["/usr/bin/python3", "handshakes.py"] + tls) - p0
print(f"500 TLS handshakes: zolvw {zt:.3f} s, python3 ssl {pt:.3f} s, ratio {ratio(zt, pt):.2f}")
PY
