#!/usr/bin/env bash
# Reading 100,000 rows of 10 columns (4 integers, 3 doubles, 3 short texts)
# through ODBC with zolvw (default build tree: build) beside python3's
# pyodbc through the same driver, from SQLite (libsqliteodbc) and from
# PostgreSQL 15 (psqlODBC, on a server of its own on a Unix socket); ratios
# from one run, best of 3. Each program times its own query and reads
# (Application.monotonicMs, time.monotonic); zolvw's object cache is warm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
server="$here/../../tests/unit/runtime/lib/odbc/postgres_server.py"
work=$(mktemp -d)
pg="/tmp/zolv-odbc-bench-$$"
trap 'cd /; python3 "$server" stop "$pg"; rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/read-rows.zv "$here"/read_rows.py "$work"/
cd "$work"

rows="WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000)
  SELECT x, x * 7, x % 1000, -x, x / 3.0, x * 1.5, 1.0 / x, 'name-' || x, 'city ' || (x % 97), 'k' || (x * 13 % 10007) FROM n"
columns="i1 INTEGER, i2 INTEGER, i3 INTEGER, i4 BIGINT, d1 DOUBLE PRECISION, d2 DOUBLE PRECISION, d3 DOUBLE PRECISION,
  t1 VARCHAR(20), t2 VARCHAR(20), t3 VARCHAR(20)"
sqlite3 "$work/wide.db" "CREATE TABLE wide ($columns); INSERT INTO wide $rows;"
python3 "$server" start "$pg" 2> /dev/null
export ODBCSYSINI="$pg/odbcsys"
PGPASSWORD=zolv-secret psql -q -X -h "$pg" -U zolv -d zolvdb -c "CREATE TABLE wide ($columns); INSERT INTO wide $rows;"

sqlite="Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=$work/wide.db"
postgres="Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;Servername=$pg;Port=5432;Database=zolvdb;UID=zolv;PWD=zolv-secret"
"$zolvw" read-rows.zv "$sqlite" > /dev/null
/usr/bin/python3 - "$zolvw" "$sqlite" "$postgres" <<'PY'
import subprocess, sys
zolvw, sqlite, postgres = sys.argv[1:4]

def inner(command, runs=3):
    """The best of the milliseconds the program reports as its last word, in seconds."""
    best = None
    for _ in range(runs):
        out = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout.split()
        assert out[0] == "100000", out
        used = float(out[-1]) / 1000
        best = used if best is None else min(best, used)
    return best

for name, connection in (("SQLite", sqlite), ("PostgreSQL", postgres)):
    z = inner([zolvw, "read-rows.zv", connection])
    p = inner(["/usr/bin/python3", "read_rows.py", connection])
    print(f"{name}, 100,000 rows x 10 columns: zolvw {z:.3f} s, pyodbc {p:.3f} s, ratio {z / p:.2f}")
PY
