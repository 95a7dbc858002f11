#!/usr/bin/env bash
# Archive builds against "zip -0 -q -r" of the same tree, start of zolvw
# included, alternately, ROUNDS times (default 5); prints each side's median
# wall time and the median of the pairwise ratios.
#   ZAR: a generated project of 2,000 files (20 MiB: 1,000 sources, 1,000
#        data files) against zip of the project.          Aim: ratio <= 1.5.
#   ZAB: a project of 50 sources whose objects are current, against zip of
#        the tree the build stages (objects and manifest). Aim: ratio <= 2.
#   bench/zar/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds="${2:-5}"
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"

/usr/bin/python3 - <<'PY'
import os, random
generator = random.Random(7)
# 1,000 sources of 20 packages and 1,000 data files of 20 folders, 20 MiB in all.
for n in range(1000):
    package = "pkg%02d" % (n % 20)
    folder = os.path.join("big", "src", package)
    os.makedirs(folder, exist_ok=True)
    body = "".join("    # padding line %d of class C%d, to give the source its size\n" % (k, n) for k in range(150))
    with open(os.path.join(folder, "C%d.zv" % n), "w") as f:
        f.write("package %s\n\nclass C%d:\n%s    x as Int\n" % (package, n, body))
sources = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk("big") for f in fs)
each = (20 * 1024 * 1024 - sources) // 1000
for n in range(1000):
    folder = os.path.join("big", "data", "d%02d" % (n % 20))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "blob%d.bin" % n), "wb") as f:
        f.write(generator.randbytes(each))
# 50 sources, each class using the one before it.
for n in range(50):
    folder = os.path.join("small", "src", "app")
    os.makedirs(folder, exist_ok=True)
    uses = "    next() as C%d:\n        return C%d()\n" % (n - 1, n - 1) if n else ""
    with open(os.path.join(folder, "C%d.zv" % n), "w") as f:
        f.write("package app\n\nclass C%d:\n    x as Int\n%s    value() as Int:\n        return %d\n" % (n, uses, n))
PY
echo "ZAR tree: $(find big -type f | wc -l) files, $(du -sm --apparent-size big | cut -f1) MiB"

# Warm-up: the standard library's cache, the ZAB's objects, the page cache;
# then the tree the ZAB build stages, for its yardstick.
"$zolvw" --build-zar big > /dev/null
"$zolvw" --build-zab small > /dev/null
mkdir staged && (cd staged && unzip -q ../small.zab)
zip -0 -q -r big-zip.zip big
(cd staged && zip -0 -q -r ../staged-zip.zip .)

/usr/bin/python3 - "$zolvw" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time
zolvw, rounds = sys.argv[1], int(sys.argv[2])
def timed(command, cwd=None, remove=None):
    if remove and os.path.exists(remove):
        os.remove(remove)
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
def compare(label, ours, theirs):
    a, b = [], []
    for _ in range(rounds):
        a.append(ours())
        b.append(theirs())
    ratios = [x / y for x, y in zip(a, b)]
    print(f"{label}: zolvw median {statistics.median(a):.3f} s (min {min(a):.3f}), "
          f"zip -0 median {statistics.median(b):.3f} s (min {min(b):.3f}), "
          f"ratio median {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")
compare("ZAR, 2,000 files, 20 MiB",
        lambda: timed([zolvw, "--build-zar", "big"], remove="big.zar"),
        lambda: timed(["zip", "-0", "-q", "-r", "big-zip.zip", "big"], remove="big-zip.zip"))
compare("ZAB, 50 warm sources",
        lambda: timed([zolvw, "--build-zab", "small"], remove="small.zab"),
        lambda: timed(["zip", "-0", "-q", "-r", "../staged-zip.zip", "."], cwd="staged", remove="staged-zip.zip"))
PY
