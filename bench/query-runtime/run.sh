#!/usr/bin/env bash
# The query runtime over in-memory lists (default build tree: build): a
# where + group by + order by and a where + order by + limit 5 over 100,000
# rows, a correlated exists of 1,000 rows over 1,000 rows, a join of 100,000
# rows over a to-one link with a where, group by, having and order by, and
# an equality join of 100,000 rows with 1,000 elements of an independent
# source, with zolvw (warm object cache) beside python's
# sqlite3 running the same SQL on in-memory tables without indexes. Each
# program times its own queries, best of 3; ratios from one run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/city-totals.zv "$here"/city_totals.py "$work"/
cd "$work"
sizes=(100000 1000 1000 3 1000 100000)
"$zolvw" city-totals.zv 10 10 10 1 10 10 > /dev/null
zolv=$("$zolvw" city-totals.zv "${sizes[@]}")
sql=$(/usr/bin/python3 city_totals.py "${sizes[@]}")
/usr/bin/python3 - "$zolv" "$sql" <<'PY'
import sys
zolv = dict((l.split()[0], l.split()[1:]) for l in sys.argv[1].splitlines())
sql = dict((l.split()[0], l.split()[1:]) for l in sys.argv[2].splitlines())
for name, label, aim in (("grouped", "100,000 rows where + group by + order by", 5),
                         ("top", "100,000 rows where + order by + limit 5", 3),
                         ("exists", "correlated exists, 1,000 x 1,000 rows", 10),
                         ("linked", "100,000 rows join of a to-one link + where + group by + having + order by", 3),
                         ("joined", "100,000 x 1,000 rows equality join + where", 3)):
    z, s = float(zolv[name][0]), float(sql[name][0])
    same = "same rows" if zolv[name][1] == sql[name][1] else f"ROWS DIFFER ({zolv[name][1]} vs {sql[name][1]})"
    print(f"{label}: zolvw {z:.1f} ms, sqlite3 {s:.1f} ms, ratio {z / s:.2f} (aim <= {aim}); {same}")
PY
# With MEMORY=1, the peak resident memory of both programs over 10^6 rows
# (one run of each query); python3's twice: with its rows streamed straight
# into the tables, and with them also held in lists of objects of small
# classes, as the Zolv program holds its rows (city_totals.py --hold).
if [ "${MEMORY:-0}" = 1 ]; then
  big=(1000000 10 10 1 1000 1000000)
  z=$( { /usr/bin/time -f %M "$zolvw" city-totals.zv "${big[@]}" > /dev/null; } 2>&1 | tail -1)
  p=$( { /usr/bin/time -f %M /usr/bin/python3 city_totals.py "${big[@]}" > /dev/null; } 2>&1 | tail -1)
  h=$( { /usr/bin/time -f %M /usr/bin/python3 city_totals.py --hold "${big[@]}" > /dev/null; } 2>&1 | tail -1)
  echo "10^6 rows, peak resident memory: zolvw $((z / 1024)) MiB, python3 sqlite3 $((p / 1024)) MiB (the rows streamed into the tables), $((h / 1024)) MiB (the rows also held in lists of objects, as the Zolv program holds them)"
fi
