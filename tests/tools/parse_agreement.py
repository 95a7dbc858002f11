#!/usr/bin/env python3
"""The parse tool agrees with zolvw: every .zv file under the given
directories is parsed by zolv-parse-dump and compiled (not run) by
zolv-front-end, which is zolvw's main routine with the product's services.

  parse_agreement.py --parse-dump TOOL --front-end TOOL --root DIR PATH...

Each PATH is a directory (every .zv below it) or a file, relative to DIR,
which is the working directory of both tools, so that both name the file
alike. Per file:
  - zolv-front-end says on its last line whether the compilation got past its
    parse ("front end: accepted") or failed in it ("front end: refused");
  - zolv-parse-dump exits 0 (accepted) or 1 with "PATH:LINE:COLUMN: MESSAGE"
    (or "PATH: MESSAGE") as the first line of its standard error.
Both must accept, or both refuse with the same message at the same place:
zolvw's report "Exception in thread "main" TYPE: MESSAGE" followed by the
frame "at NAME(PATH [column C, line L])" must give the tool's line. Every file
runs in a fresh cache home.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

HEAD = re.compile(r'^Exception in thread "main" (?:[A-Za-z_.$]+)(?:: (.*))?$')
FRAME = re.compile(r"^\s+at .*\((.*) \[column (\d+), line (\d+)\]\)$")
VERDICT = re.compile(r"^front end: (accepted|refused)$")
TIMEOUT = 120


def run(command, root, cache):
    env = dict(os.environ)
    env.pop("ZLASSPATH", None)
    env.pop("ZOLVPATH", None)
    env.pop("ZOLV_HOME", None)
    env["ZOLV_CACHE_HOME"] = cache
    env["HOME"] = cache
    return subprocess.run(command, cwd=root, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, errors="replace", timeout=TIMEOUT)


def zolvw_refusal(stderr):
    """The tool-style line of zolvw's report: 'PATH:L:C: MESSAGE' or the message alone."""
    lines = stderr.splitlines()
    for index, line in enumerate(lines):
        head = HEAD.match(line)
        if not head:
            continue
        message = head.group(1) or ""
        frame = FRAME.match(lines[index + 1]) if index + 1 < len(lines) else None
        if frame:
            return f"{frame.group(1)}:{frame.group(3)}:{frame.group(2)}: {message}"
        return message
    return None


def check(tools, root, relative):
    with tempfile.TemporaryDirectory(prefix="zolv-agree-") as work:
        cache = os.path.join(work, "cache")
        zolvw = os.path.join(os.path.dirname(os.path.abspath(tools.front_end)), "zolvw")
        if not (os.path.exists(zolvw) and seed_cache_home(zolvw, cache, work)):
            os.mkdir(cache, 0o700)
        dump = run([tools.parse_dump, relative], root, cache)
        probe = run([tools.front_end, relative], root, cache)
    verdict = None
    lines = probe.stderr.splitlines()
    if lines:
        match = VERDICT.match(lines[-1])
        verdict = match.group(1) if match else None
    if verdict is None:
        return f"{relative}: zolv-front-end gave no verdict (exit {probe.returncode}):\n{probe.stderr}"
    if dump.returncode not in (0, 1):
        return f"{relative}: zolv-parse-dump exited {dump.returncode}:\n{dump.stderr}"
    tool_line = dump.stderr.splitlines()[0] if dump.returncode == 1 and dump.stderr else ""
    if verdict == "accepted":
        if dump.returncode == 0:
            return None
        return f"{relative}: zolvw's front end accepts it, the tool refuses: {tool_line}"
    zolvw_line = zolvw_refusal(probe.stderr)
    if dump.returncode == 0:
        return f"{relative}: the tool accepts it, zolvw's front end refuses: {zolvw_line or probe.stderr}"
    if zolvw_line is None:
        return f"{relative}: zolvw's report has no error line:\n{probe.stderr}"
    # Without a position, the tool writes "PATH: MESSAGE" and zolvw the message.
    if tool_line == zolvw_line or tool_line == f"{relative}: {zolvw_line}":
        return None
    return f"{relative}: both refuse, differently:\n  tool:  {tool_line}\n  zolvw: {zolvw_line}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parse-dump", required=True)
    parser.add_argument("--front-end", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("paths", nargs="+")
    tools = parser.parse_args()
    root = pathlib.Path(tools.root)
    files = []
    for given in tools.paths:
        path = root / given
        found = sorted(path.rglob("*.zv")) if path.is_dir() else [path]
        files += [str(f.relative_to(root)) for f in found]
    if not files:
        print("parse_agreement: no files", file=sys.stderr)
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        outcomes = list(pool.map(lambda f: check(tools, root, f), files))
    failures = [o for o in outcomes if o]
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"parse_agreement: {len(files) - len(failures)} of {len(files)} files agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
