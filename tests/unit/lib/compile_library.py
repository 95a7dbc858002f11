#!/usr/bin/env python3
"""Every standard-library source through zolvw's compile road.

  compile_library.py --zolvw BIN --library DIR --status FILE [--jobs N]

DIR is the standard-library root that BIN uses (DIR/zolv/...). FILE gives,
for every source under DIR/zolv, one line "PATH: OUTCOME" (PATH relative to
DIR; blank lines and lines starting with '#' are skipped), OUTCOME one of
  compiles        the run exits 0 with nothing on standard error
  generic         a generic template: compiled per instance, not run here
  stops           the run fails at a stage that this build lacks: the first
                  line of standard error ends with "not available in this
                  build"
Each run has its own working directory, HOME and cache home. A source
without a line, a line without a source, and every other outcome fail the
test; a source listed as stopping that now compiles fails too, so that its
line is changed to "compiles" and it keeps compiling from then on.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from prepared_library import seed_cache_home  # noqa: E402

REBUILDING = "[zolv] Rebuilding standard library cache..."


def read_status(path):
    status = {}
    problems = []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            source, sep, outcome = line.partition(": ")
            outcome = outcome.strip()
            if not sep or outcome not in ("compiles", "generic", "stops"):
                problems.append(f"{path}:{number}: not 'PATH: compiles|generic|stops'")
            elif source in status:
                problems.append(f"{path}:{number}: {source} listed twice")
            else:
                status[source] = outcome
    return status, problems


def library_sources(root):
    found = []
    for directory, _, files in os.walk(os.path.join(root, "zolv"), followlinks=True):
        for name in files:
            if name.endswith(".zv"):
                found.append(os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/"))
    return sorted(found)


def run_source(zolvw, root, source):
    with tempfile.TemporaryDirectory(prefix="zolv-library-") as work:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
        env["HOME"] = os.path.join(work, "home")
        env["ZOLV_CACHE_HOME"] = os.path.join(work, "cache")
        os.makedirs(env["HOME"])
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], work)
        try:
            done = subprocess.run([zolvw, os.path.join(root, source)], cwd=work, env=env, capture_output=True,
                                  text=True, timeout=120)
        except subprocess.TimeoutExpired:
            return None, "", "timed out after 120 s"
        return done.returncode, done.stdout, done.stderr


def judge(outcome, result):
    code, stdout, stderr = result
    if code is None:
        return stderr
    first = stderr.splitlines()[0] if stderr else ""
    unexpected_output = [line for line in stdout.splitlines() if line != REBUILDING]
    if outcome == "compiles":
        if code == 0 and not stderr and not unexpected_output:
            return None
        return f"does not compile (exit {code}): {first or stdout.strip()}"
    if code == 0 and not stderr:
        return "now compiles: mark it 'compiles' in the status file"
    if code != 0 and first.endswith("not available in this build"):
        return None
    return f"expected to stop at a stage this build lacks, got (exit {code}): {first}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--status", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    args.zolvw = os.path.abspath(args.zolvw)
    args.library = os.path.abspath(args.library)

    status, failures = read_status(args.status)
    sources = library_sources(args.library)
    failures += [f"{source}: no line in {args.status}" for source in sources if source not in status]
    failures += [f"{source}: listed but not found" for source in status if source not in sources]

    runs = [source for source in sources if status.get(source, "generic") != "generic"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = dict(zip(runs, pool.map(lambda source: run_source(args.zolvw, args.library, source), runs)))
    counts = {}
    for source in runs:
        problem = judge(status[source], results[source])
        if problem:
            failures.append(f"{source}: {problem}")
        else:
            counts[status[source]] = counts.get(status[source], 0) + 1
    print(f"{len(sources)} sources: {counts.get('compiles', 0)} compile, {counts.get('stops', 0)} stop at a missing stage, "
          f"{sum(1 for s in sources if status.get(s) == 'generic')} generic")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
