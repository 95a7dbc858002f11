#!/usr/bin/env python3
"""Runs one zolv-run-ir fixture (NAME.ll) on both roads, directly and through
an emitted, published and re-read object, and compares standard output,
standard error and the exit code with NAME.out, NAME.err and NAME.code
(empty, empty and 0 when absent). Both roads must agree."""
import argparse
import pathlib
import subprocess
import sys
import tempfile


def expected(fixture: pathlib.Path, suffix: str, default: str) -> str:
    path = fixture.with_suffix(suffix)
    return path.read_text() if path.exists() else default


def run(tool: str, fixture: pathlib.Path, extra: list) -> tuple:
    done = subprocess.run([tool, *extra, str(fixture)], capture_output=True, text=True, timeout=120)
    return done.stdout, done.stderr, done.returncode


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("fixture")
    args = parser.parse_args()
    fixture = pathlib.Path(args.fixture)
    want = (expected(fixture, ".out", ""), expected(fixture, ".err", ""), int(expected(fixture, ".code", "0")))
    failures = []
    with tempfile.TemporaryDirectory() as objects:
        roads = {"direct": [], "via-object": ["--via-object", objects]}
        results = {}
        for road, extra in roads.items():
            got = results[road] = run(args.tool, fixture, extra)
            for label, have, should in zip(("stdout", "stderr", "exit code"), got, want):
                if have != should:
                    failures.append(f"{road}: {label}\n--- expected\n{should!r}\n--- got\n{have!r}")
        objects_written = list(pathlib.Path(objects).iterdir())
        if [p.name for p in objects_written] != [fixture.stem + ".o"]:
            failures.append(f"via-object: expected only {fixture.stem}.o, found {[p.name for p in objects_written]}")
    if results["direct"] != results["via-object"]:
        failures.append("the two roads disagree")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
