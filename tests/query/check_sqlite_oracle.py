#!/usr/bin/env python3
"""Runs a query script through the real zolvw and its SQL twin (the same
name with ".sql") through python's sqlite3 on an in-memory database, and
compares the two section by section, row by row, in order.

The script prints "== name" before the rows of each query and each row as
its values joined by " | ", NULL for null. The SQL file creates and fills
the tables, then holds one statement after each "-- == name" comment line.
Numbers compare by value (an integral float equals the integer; floats to
1e-9 relative), texts exactly, NULL only with NULL.

  check_sqlite_oracle.py --zolvw BIN --script shop-oracle.zv
"""
import argparse
import math
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from prepared_library import seed_cache_home  # noqa: E402

SECTION = re.compile(r"^-- == (.+)$")


def sql_sections(path):
    """The setup statements and, per section name in order, its query."""
    setup, sections, current, name = [], [], [], None
    for line in open(path, encoding="utf-8"):
        match = SECTION.match(line.rstrip("\n"))
        if match:
            if name is not None:
                sections.append((name, "".join(current)))
            name, current = match.group(1), []
        elif name is None:
            setup.append(line)
        else:
            current.append(line)
    if name is not None:
        sections.append((name, "".join(current)))
    return "".join(setup), sections


def sqlite_rows(setup, query):
    db = sqlite3.connect(":memory:")
    db.executescript(setup)
    return [tuple(row) for row in db.execute(query)]


def script_sections(text):
    sections, name = [], None
    for line in text.splitlines():
        if line.startswith("== "):
            name = line[3:]
            sections.append((name, []))
        elif name is not None:
            sections[-1][1].append(line.split(" | "))
        else:
            raise ValueError("output before the first section: " + line)
    return sections


def same_cell(printed, expected):
    if expected is None:
        return printed == "NULL"
    if isinstance(expected, str):
        return printed == expected
    try:
        value = float(printed)
    except ValueError:
        return False
    return math.isclose(value, float(expected), rel_tol=1e-9, abs_tol=1e-12)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    sql_path = os.path.splitext(args.script)[0] + ".sql"
    setup, expected = sql_sections(sql_path)
    tmp = tempfile.mkdtemp(prefix="zolv-sqlite-oracle-")
    try:
        script = os.path.join(tmp, os.path.basename(args.script))
        shutil.copyfile(args.script, script)
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
        env["HOME"] = tmp
        env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
        zolvw = os.path.abspath(args.zolvw)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        run = subprocess.run([zolvw, script], cwd=tmp, env=env, capture_output=True, text=True, timeout=240)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if run.returncode != 0:
        print(f"zolvw ended with {run.returncode}:\n{run.stdout}{run.stderr}")
        return 1
    printed = script_sections(run.stdout)
    failures = []
    if [name for name, _ in printed] != [name for name, _ in expected]:
        failures.append(f"sections differ: {[n for n, _ in printed]} against {[n for n, _ in expected]}")
    for (name, rows), (_, query) in zip(printed, expected):
        want = sqlite_rows(setup, query)
        if len(rows) != len(want) or not all(
                len(row) == len(wanted) and all(same_cell(p, e) for p, e in zip(row, wanted))
                for row, wanted in zip(rows, want)):
            failures.append(f"== {name}\n  zolvw:   {[' | '.join(r) for r in rows]}\n  sqlite3: {want}")
        else:
            print(f"ok   {name} ({len(rows)} rows)")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
