#!/usr/bin/env python3
"""Golden sessions of the interactive loop, piped into the real zolvw.

  run_repl.py --zolvw BIN --session NAME.in [--update]

NAME.in is standard input. It runs twice, cold and warm, in one fresh cache
and working directory; both runs must give:
  NAME.out   standard output (exact)
  NAME.err   standard error (exact; empty when the file is absent)
  NAME.exit  exit code (default 0)
NAME.timeout, when present, holds the seconds each run may take (240 when
absent): a session that must not take long fails when it does.
Nothing a chunk makes may reach the shared cache: after the runs no file
below the cache names a chunk ("repl_chunk_") or the loop's unit ("<REPL-").
In the golden files the escape character is written as the two characters
"\\e", so colour sequences read as \\e[31m.

--update writes what the warm run gave into the golden files and fails, so
that an updated golden is read and checked before it is trusted.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402


def shown(text):
    return text.replace("\x1b", "\\e")


def read_golden(path):
    return path.read_text(encoding="utf-8") if path.exists() else ""


def loop_environment(directory, cache):
    """The environment of a loop that runs in directory with its own cache,
    without the caller's library and class path settings or an update check."""
    environment = dict(os.environ)
    for name in ("ZOLV_HOME", "ZLASSPATH", "ZOLVPATH", "XDG_CACHE_HOME"):
        environment.pop(name, None)
    environment["ZOLV_CACHE_HOME"] = str(cache)
    environment["HOME"] = str(directory)
    environment["ZOLV_UPDATE_CHECK_COMMAND"] = ""
    return environment


def run(zolvw, stdin_bytes, directory, cache, seconds):
    """(stdout, stderr, exit code) of one run, or None when it took longer than seconds."""
    try:
        result = subprocess.run([zolvw], input=stdin_bytes, cwd=directory, env=loop_environment(directory, cache),
                                capture_output=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        return None
    return (shown(result.stdout.decode("utf-8", "replace")), shown(result.stderr.decode("utf-8", "replace")),
            result.returncode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--session", required=True)
    parser.add_argument("--update", action="store_true")
    arguments = parser.parse_args()
    session = pathlib.Path(arguments.session)
    stem = session.with_suffix("")
    expected_out = read_golden(stem.with_suffix(".out"))
    expected_err = read_golden(stem.with_suffix(".err"))
    exit_path = stem.with_suffix(".exit")
    expected_exit = int(exit_path.read_text().strip()) if exit_path.exists() else 0
    timeout_path = stem.with_suffix(".timeout")
    seconds = float(timeout_path.read_text().strip()) if timeout_path.exists() else 240
    stdin_bytes = session.read_bytes()
    failures = []
    with tempfile.TemporaryDirectory(prefix="zolv-repl-") as temporary:
        directory = pathlib.Path(temporary) / "work"
        directory.mkdir()
        cache = pathlib.Path(temporary) / "cache"
        seed_cache_home(arguments.zolvw, str(cache), temporary)
        for phase in ("cold", "warm"):
            ran = run(arguments.zolvw, stdin_bytes, directory, cache, seconds)
            if ran is None:
                failures.append(f"{phase}: the session took more than {seconds:g} s")
                continue
            out, err, code = ran
            if arguments.update and phase == "warm":
                stem.with_suffix(".out").write_text(out, encoding="utf-8")
                if err:
                    stem.with_suffix(".err").write_text(err, encoding="utf-8")
                print(f"updated the goldens of {session.name}: read them before trusting them")
                return 1
            if out != expected_out:
                failures.append(f"{phase}: standard output differs\n--- expected\n{expected_out}--- got\n{out}")
            if err != expected_err:
                failures.append(f"{phase}: standard error differs\n--- expected\n{expected_err}--- got\n{err}")
            if code != expected_exit:
                failures.append(f"{phase}: exit code {code}, expected {expected_exit}")
        for path in sorted(cache.rglob("*")):
            if path.is_file():
                data = path.read_bytes()
                if b"repl_chunk_" in data or b"<REPL-" in data or "repl_chunk_" in path.name:
                    failures.append(f"the shared cache holds what a chunk made: {path.relative_to(cache)}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
