#!/usr/bin/env python3
"""emit_ir_errors.py EMITTER TABLE: each case of the table is compiled by
EMITTER --class-bodies as a file named case.zv in a fresh folder; it must
fail with exit code 1, the expected first line of the message (position
included) and the expected reported error type.

A case of the table: a line "=== name", a line "error: " + the expected
first line, a line "reported as: " + the type, then the source up to the
next "=== " line."""
import os
import subprocess
import sys
import tempfile


def cases(text):
    for block in text.split("\n=== ")[1:]:
        name, rest = block.split("\n", 1)
        error_line, reported_line, source = rest.split("\n", 2)
        assert error_line.startswith("error: ") and reported_line.startswith("reported as: "), name
        yield name, error_line[len("error: "):], reported_line[len("reported as: "):], source


def main():
    emitter, table = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(table, encoding="utf-8") as f:
        text = "\n" + f.read()
    failures = 0
    count = 0
    for name, error, reported, source in cases(text):
        count += 1
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "case.zv"), "w", encoding="utf-8") as f:
                f.write(source)
            run = subprocess.run([emitter, "--class-bodies", "case.zv"], cwd=folder, capture_output=True, text=True)
        lines = run.stderr.splitlines()
        got = (run.returncode, lines[0] if lines else "", lines[1] if len(lines) > 1 else "")
        want = (1, error, "reported as " + reported)
        if got != want:
            failures += 1
            print(f"{name}: expected {want}, got {got}")
    print(f"{count} cases, {failures} failed")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
