#!/usr/bin/env bash
# The yardstick of gets.zv: curl started 200 times by a shell loop with the
# options HttpClient gives it (a header dump file, the URL in a config file
# read with -K, the status line appended), its output read through a pipe.
set -euo pipefail
port=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'url = "http://127.0.0.1:%s/bytes/1024"\n' "$port" > "$work/config"
chmod 600 "$work/config"
total=0
for ((i = 0; i < 200; i++)); do
  body=$(curl -sS -D "$work/headers" -X GET -K "$work/config" -w '\n__ZOLV_HTTP_STATUS__:%{http_code}\n' 2>&1)
  total=$((total + ${#body}))
done
echo "$total"
