#!/usr/bin/env bash
# The first launch of a version (default build tree: build): the cold
# bootstrap of the standard library into a fresh cache by phase; the whole
# cold "zolvw hello.zv" with the whole library asked for
# (ZOLV_PREPARE_WHOLE_LIBRARY=1; median of 5 fresh caches) beside llc-22 -O1 over the
# same units' IR, as many jobs in parallel as there are cores (the figure to
# keep: ratio at most 2); and a warm run under strace -c, which must read the
# marker and neither lock, list the library nor write first-launch state.
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
phases="$build/bench/bench_first_launch_phases"
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work"
export ZOLV_HOME="$build"
unset ZLASSPATH ZOLVPATH XDG_CACHE_HOME
printf 'print("Hello, World!")\n' > hello.zv

echo "== cold bootstrap by phase"
mkdir ir
ZOLV_CACHE_HOME="$work/phases" "$phases" ir
units=$(ls ir | wc -l)

echo "== cold zolvw hello.zv, the whole library (fresh cache, median of 5) beside llc-22 -O1 over the $units units' IR, $jobs jobs"
/usr/bin/python3 - "$zolvw" "$work" "$jobs" <<'PY'
import os, statistics, subprocess, sys, time
zolvw, work, jobs = sys.argv[1:]
cold = []
for run in range(5):
    env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(work, f"cold{run}"), ZOLV_PREPARE_WHOLE_LIBRARY="1")
    begin = time.perf_counter()
    done = subprocess.run([zolvw, "hello.zv"], cwd=work, env=env, capture_output=True, text=True)
    cold.append(time.perf_counter() - begin)
    if done.returncode != 0 or done.stdout != "Hello, World!\n":
        sys.exit(f"cold run failed: {done.stderr}")
llc = []
for run in range(5):
    begin = time.perf_counter()
    subprocess.run(f"ls ir/*.ll | xargs -P {jobs} -n 1 llc-22 -O1 -filetype=obj -o /dev/null", shell=True,
                   cwd=work, check=True)
    llc.append(time.perf_counter() - begin)
c, l = statistics.median(cold), statistics.median(llc)
print(f"cold zolvw hello.zv      {c * 1000:9.1f} ms")
print(f"llc-22 -O1, {jobs} jobs     {l * 1000:9.1f} ms")
print(f"ratio                    {c / l:9.2f}  (at most 2)")
PY

echo "== warm run: strace -c"
export ZOLV_CACHE_HOME="$work/cold0"
strace -f -c -o warm.summary "$zolvw" hello.zv > /dev/null
sed -n '1,40p' warm.summary
strace -f -qq -e trace=%file,flock,getdents64 -o warm.trace "$zolvw" hello.zv > /dev/null
echo "marker reads: $(grep -c 'zolv-stdlib-ready' warm.trace)"
echo "lock calls:   $(grep -c -E 'flock\(|stdlib-bootstrap-' warm.trace || true)"
echo "state writes: $(grep '.first-launch' warm.trace | grep -c -E 'O_WRONLY|O_RDWR|O_CREAT|rename|mkdir|unlink' || true)"
echo "listings:     $(grep -c 'getdents64' warm.trace || true) getdents64 calls in all"
