#!/usr/bin/env python3
"""Runs one zolv-run-ir fixture (NAME.ll) on both roads, directly and through
an emitted, published and re-read object, and compares standard output,
standard error and the exit code with NAME.out, NAME.err and NAME.code
(empty, empty and 0 when absent). Both roads must agree."""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile


def expected(fixture: pathlib.Path, suffix: str, default: str) -> str:
    path = fixture.with_suffix(suffix)
    return path.read_text() if path.exists() else default


def unit_names_hidden(text: str) -> str:
    """Eval unit names hash the calling file's absolute path: shown as HASH."""
    return re.sub(r"/tmp/zolv_eval_[0-9a-f]+\.zv", "/tmp/zolv_eval_HASH.zv", text)


def run(tool: str, fixture: pathlib.Path, extra: list) -> tuple:
    # Beside the fixtures, which name eval_site.zv as a calling file.
    done = subprocess.run([str(pathlib.Path(tool).resolve()), *extra, str(fixture.resolve())], capture_output=True, text=True, timeout=120,
                          cwd=fixture.resolve().parent)
    return unit_names_hidden(done.stdout), unit_names_hidden(done.stderr), done.returncode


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
