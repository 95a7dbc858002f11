#!/usr/bin/env bash
# Parsing and analysing 200 query blocks (where and order by, joins with
# group by and having, left joins) beside the same file with each query
# written as a list comprehension, both with zolv-parse-dump (default build
# tree: build): CPU time of each process, best of 5 after a warm-up, and the
# ratio of the two, from one run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
tool="${ZOLV_PARSE_DUMP:-$build/bin/zolv-parse-dump}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
python3 "$here/generate.py" "$work/queries.zv" "$work/comprehensions.zv" "${QUERY_COUNT:-200}"
cd "$work"
for source in queries.zv comprehensions.zv; do
  if ! "$tool" "$source" > /dev/null 2> "$source.err"; then
    echo "zolv-parse-dump refused $source:" >&2
    cat "$source.err" >&2
    exit 1
  fi
done
/usr/bin/python3 - "$tool" <<'PY'
import resource, subprocess, sys
tool = sys.argv[1]

def timed(source):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([tool, source], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime

def best(source, runs=5):
    return min(timed(source) for _ in range(runs))

queries = best("queries.zv")
comprehensions = best("comprehensions.zv")
print(f"200 queries {queries:.3f} s, as list comprehensions {comprehensions:.3f} s, "
      f"ratio {queries / comprehensions:.2f} (aim <= 2)")
PY
