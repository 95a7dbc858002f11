#!/usr/bin/env python3
"""f-strings through zolvw against python3's format().

  fstring_oracle.py --zolvw BIN

Writes one Zolv script that prints a table of values under a table of format
specifiers, runs it with zolvw in a fresh cache, and compares every line
with what python3's f-strings print for the same value and specifier.
Deviations from python3, left out of the table: Zolv writes Booleans as
true/false and formats a Boolean under a numeric specifier as 0 or 1; a
floating value under a specifier without a type is fixed-point ("f", where
python writes the general form); there is no fill character, sign option,
alternate form or grouping.
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

VALUES = [
    ("0", 0), ("42", 42), ("-42", -42), ("123456789", 123456789), ("9223372036854775807", 9223372036854775807),
    ("0.0", 0.0), ("3.14159", 3.14159), ("-2.5", -2.5), ("1234.5", 1234.5), ("0.000123", 0.000123),
    ("1e20", 1e20), ("0.256", 0.256), ('"text"', "text"), ('"é😀"', "é😀"), ('""', ""),
]
INT_SPECS = ["", "5", "05", "<6", "^7", ">6", "d", "8d", "<8d", "^9d", "x", "X", "04x", "b", "o", "^10b"]
FLOAT_SPECS = ["", ".2f", "8.3f", "<10.2f", "^10.1f", "010.3f", "e", ".2e", "E", "g", ".3g", "G", ".1%", "8.0%",
               "F", ".0f"]
TEXT_SPECS = ["", "8", "<8", ">8", "^8", "^9", "s", "3"]


def specs_for(value):
    if isinstance(value, str):
        return TEXT_SPECS
    if isinstance(value, int):
        return INT_SPECS + FLOAT_SPECS
    return FLOAT_SPECS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    args = parser.parse_args()
    lines, expected = [], []
    for index, (source, value) in enumerate(VALUES):
        name = "v%d" % index
        lines.append(name + " = " + source)
        for spec in specs_for(value):
            field = "{" + name + "}" if spec == "" else "{" + name + ":" + spec + "}"
            lines.append('print(f"[' + field + ']")')
            expected.append(("[" + format(value, spec) + "]", source, spec))
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "fstring_oracle.zv")
        with open(script, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(work, "cache"), HOME=work)
        seed_cache_home(args.zolvw, env["ZOLV_CACHE_HOME"], work)
        run = subprocess.run([args.zolvw, script], cwd=work, env=env, capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        print("zolvw failed:", run.returncode, run.stderr, file=sys.stderr)
        return 1
    got = [line for line in run.stdout.splitlines() if not line.startswith("[zolv] ")]
    if len(got) != len(expected):
        print("expected %d lines, zolvw printed %d" % (len(expected), len(got)), file=sys.stderr)
        return 1
    failures = 0
    for line, (want, source, spec) in zip(got, expected):
        if line != want:
            failures += 1
            print("v = %s, spec %r: python %r, zolvw %r" % (source, spec, want, line), file=sys.stderr)
    print("%d f-string fields compared, %d differ" % (len(expected), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
