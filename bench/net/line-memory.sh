#!/usr/bin/env bash
# The memory of a threaded line server: CONNECTIONS loopback connections
# (default 50), each pipelining LINES lines (default 2,000) of SIZE bytes
# (default 2,048) that the server echoes from a thread per connection;
# line-server.zv through zolvw (warm cache) beside python3's line_server.py.
# Prints each server's peak resident size (/usr/bin/time) and its resident
# size once every connection has ended; line_client.py checks every line
# that comes back. With BASELINE_TREE set (another build's tree, such as
# main's), its zolvw serves the same load after ours.
# Usage: line-memory.sh [BUILD_TREE] [CONNECTIONS] [LINES] [SIZE]
set -euo pipefail
build=$(realpath "${1:-build-ci/main}")
connections=${2:-50}
lines=${3:-2000}
size=${4:-2048}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"
uptime
serve() {
  local name=$1
  shift
  rm -f port
  /usr/bin/time -f "$name peak %M kB" -o "$name.time" "$@" port "$connections" > "$name.out" &
  local server=$!
  /usr/bin/python3 "$here/line_client.py" port "$connections" "$lines" "$size"
  wait "$server"
  echo "$name: $(cat "$name.out"), $(cat "$name.time")"
}
# Warm the object cache with one short connection.
rm -f port
"$build/bin/zolvw" "$here/line-server.zv" port 1 > /dev/null &
/usr/bin/python3 "$here/line_client.py" port 1 1 16 > /dev/null
wait
serve zolvw "$build/bin/zolvw" "$here/line-server.zv"
if [ -n "${BASELINE_TREE:-}" ]; then
  baseline=$(realpath "$BASELINE_TREE")/bin/zolvw
  rm -f port
  "$baseline" "$here/line-server.zv" port 1 > /dev/null &
  /usr/bin/python3 "$here/line_client.py" port 1 1 16 > /dev/null
  wait
  serve baseline "$baseline" "$here/line-server.zv"
fi
serve python3 /usr/bin/python3 "$here/line_server.py"
