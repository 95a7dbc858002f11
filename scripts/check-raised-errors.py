#!/usr/bin/env python3
"""Checks that the natives raise error types only through the runtime's table.

The table is runtime/core/frames/RaisedErrors.def: one row per error type the
runtime raises by name, with its one spelling and its superclass; code names a
type through its constant (raised::ConnectException). This check fails on

- a string literal in runtime/ that spells an error type ("IOException",
  "zolv.net.ConnectException", "Exception" ...) outside the table, since such a
  spelling bypasses it: a second spelling, or a type whose chain no handler
  knows unless its class was loaded;
- a call of Zolv_raise or setPendingError anywhere else in the product (the
  natives of the class loader and of eval, the host symbol stubs) whose type
  argument is a string literal.

Comment lines are not read. The few names the runtime raises that are no class
of the library and that no handler takes are listed in ALLOWED, each with the
file that defines it.

Usage: check-raised-errors.py [--root DIR]
Exit status: 0 when every raise goes through the table, 1 otherwise (each
fault is printed).
"""

import argparse
import os
import re
import sys

TABLE = "runtime/core/frames/RaisedErrors.def"
SOURCE_SUFFIXES = (".h", ".cpp", ".def", ".inc")
# A type spelling: an optional package, then a capitalised name ending in
# Exception or Error (the root "Exception" included).
SPELLING = re.compile(r'"((?:[a-z][a-z0-9]*\.)*(?:[A-Z][A-Za-z0-9]*)?(?:Exception|Error))"')
LITERAL_RAISE = re.compile(r'\b(?:Zolv_raise|setPendingError)\s*\(\s*"')
OTHER_FOLDERS = ("compiler", "driver", "repl", "lsp", "archive", "query", "platform")
# file -> spellings that name no library class: errors no handler takes.
ALLOWED = {
    "runtime/core/frames/PendingErrors.h": {"InterruptedError"},
}


def source_files(root, folder):
    base = os.path.join(root, folder)
    for directory, _, names in os.walk(base):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def code_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            stripped = line.lstrip()
            if stripped.startswith("//") or stripped.startswith("*"):
                continue
            yield number, line


def check(root):
    faults = []
    for rel in source_files(root, "runtime"):
        if rel == TABLE:
            continue
        allowed = ALLOWED.get(rel, set())
        for number, line in code_lines(os.path.join(root, rel)):
            for match in SPELLING.finditer(line):
                if match.group(1) not in allowed:
                    faults.append(f"{rel}:{number}: the error type \"{match.group(1)}\" is spelled outside {TABLE}")
    for folder in OTHER_FOLDERS:
        for rel in source_files(root, folder):
            for number, line in code_lines(os.path.join(root, rel)):
                if LITERAL_RAISE.search(line):
                    faults.append(f"{rel}:{number}: raises a type spelled in place, not one of {TABLE}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    opts = parser.parse_args()
    if not os.path.exists(os.path.join(opts.root, TABLE)):
        print(f"no table at {TABLE}")
        return 1
    faults = check(opts.root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
