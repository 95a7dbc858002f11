#!/usr/bin/env bash
# Writes driver/zolvw-symbol-order.txt: the functions of zolvw that a warm
# "zolvw hello.zv", "zolvw --version" and a binary archive build from current
# objects execute, which the link places together at the start of the text
# (fewer pages of code touched per run).
# Usage: bench/startup/symbol-order.sh [BUILD_DIR]   (default: build)
# Needs valgrind. Names that a later build no longer has are skipped by the
# linker, so a stale list costs only its benefit; rerun after large changes.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# valgrind reads the debug information of an optimised build poorly: run a
# copy without it, beside the installation's library folder.
mkdir -p "$work/inst/bin"
objcopy --strip-debug "$build/bin/zolvw" "$work/inst/bin/zolvw"
ln -s "$build/lib" "$work/inst/lib"
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"
printf 'print("Hello, World!")\n' > hello.zv
inst/bin/zolvw hello.zv > /dev/null # compiles and caches the object
valgrind -q --tool=callgrind --demangle=no --callgrind-out-file=warm.out inst/bin/zolvw hello.zv > /dev/null
valgrind -q --tool=callgrind --demangle=no --callgrind-out-file=version.out inst/bin/zolvw --version > /dev/null
# A project of a few classes, each using the one before it.
mkdir -p project/src/app
for n in 0 1 2 3; do
  {
    printf 'package app\n\nclass C%d:\n    x as Int\n' "$n"
    if [ "$n" -gt 0 ]; then printf '    next() as C%d:\n        return C%d()\n' "$((n - 1))" "$((n - 1))"; fi
    printf '    value() as Int:\n        return %d\n' "$n"
  } > "project/src/app/C$n.zv"
done
inst/bin/zolvw --build-zab project > /dev/null # compiles and caches the objects
valgrind -q --tool=callgrind --demangle=no --callgrind-out-file=archive.out inst/bin/zolvw --build-zab project > /dev/null
python3 - warm.out version.out archive.out > "$repo/driver/zolvw-symbol-order.txt" <<'PY'
import re, sys
# Callgrind names each object and function once, "(id) name", then by id.
names, seen = [], set()
for path in sys.argv[1:]:
    objects, functions, current = {}, {}, None
    for line in open(path):
        match = re.match(r'^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
        if not match:
            continue
        kind, key, name = match.groups()
        table = objects if kind.endswith('ob') else functions
        if name:
            table[key] = name
        if kind == 'ob':
            current = objects.get(key, '')
        elif kind == 'fn' and current.endswith('/bin/zolvw'):
            function = functions.get(key, '')
            if function and not function.startswith('0x') and function not in seen:
                seen.add(function)
                names.append(function)
print('\n'.join(names))
PY
wc -l < "$repo/driver/zolvw-symbol-order.txt"
