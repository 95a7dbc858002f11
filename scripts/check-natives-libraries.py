#!/usr/bin/env python3
"""Checks the libraries of natives against zolv_runtime and their README table.

A library of natives lies in a folder of runtime/lib/ and is made by
zolv_natives_library() (runtime/lib/CMakeLists.txt), which registers it, so
that zolv_runtime links it. The link graph is the one CMake writes at
configure time (cmake/ZolvLinkGraph.cmake: BUILD/zolv-link-graph.txt); the
table is the one of runtime/lib/README.md ("| `folder/` | `library`, ... |").
The check fails on:
- a library whose sources lie in a folder of runtime/lib/ that zolv_runtime
  does not link (made without zolv_natives_library: zolvw, the tools and the
  tests would miss its natives);
- a library of natives without its folder's row in the table, or missing
  from that row;
- a row that names a library that is no library of natives of its folder.

Usage: check-natives-libraries.py --graph FILE [--root DIR] [--readme FILE]
Exit status: 0 when all hold, 1 otherwise (each fault is printed), 2 when
the graph or the table cannot be read.
"""

import argparse
import os
import re
import sys

NATIVES_FOLDER = "runtime/lib"
RUNTIME = "zolv_runtime"
ROW = re.compile(r"^\|\s*`([A-Za-z0-9_./-]+/)`\s*\|([^|]*)\|")
NAME = re.compile(r"`([A-Za-z0-9_]+)`")
GENEX_NAME = re.compile(r"\$<(?:TARGET_OBJECTS|LINK_ONLY|BUILD_INTERFACE):([A-Za-z0-9_.+-]+)>")


class InputError(Exception):
    pass


def split_items(field):
    items = []
    for item in field.split(";"):
        item = item.strip()
        if not item or item.startswith("::@"):
            continue
        genex = GENEX_NAME.findall(item)
        items.extend(genex if genex else [item])
    return items


def read_graph(path):
    """name -> (type, folder, links)"""
    targets = {}
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("|")
            if len(fields) != 6:
                raise InputError(f"{path}:{number}: expected 6 fields, found {len(fields)}")
            name, kind, folder, _sources, links, interface = fields
            targets[name] = (kind, folder, split_items(links) + split_items(interface))
    if not targets:
        raise InputError(f"{path}: no targets")
    return targets


def read_table(path):
    """folder (relative to runtime/lib, without its '/') -> library names"""
    rows = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            found = ROW.match(line)
            if found:
                rows[found.group(1).rstrip("/")] = NAME.findall(found.group(2))
    if not rows:
        raise InputError(f"{path}: no table of folders and libraries")
    return rows


def natives_folder_of(folder):
    """The folder below runtime/lib/ ("gui/paint"); None for any other."""
    prefix = NATIVES_FOLDER + "/"
    return folder[len(prefix):] if folder.startswith(prefix) else None


def check(targets, rows, readme_name):
    faults = []
    if RUNTIME not in targets:
        raise InputError(f"the graph holds no {RUNTIME}")
    linked = set(targets[RUNTIME][2])
    natives = {}
    for name, (kind, folder, _links) in sorted(targets.items()):
        below = natives_folder_of(folder)
        if kind != "STATIC_LIBRARY" or below is None:
            continue
        natives[name] = below
        if name not in linked:
            faults.append(f"{name} ({folder}) holds natives that {RUNTIME} does not link: "
                          "make it with zolv_natives_library()")
    for name, below in sorted(natives.items()):
        if below not in rows:
            faults.append(f"{name} ({NATIVES_FOLDER}/{below}) has no row `{below}/` in {readme_name}")
        elif name not in rows[below]:
            faults.append(f"the row `{below}/` of {readme_name} does not name {name}")
    for below, names in sorted(rows.items()):
        for name in names:
            if natives.get(name) != below:
                faults.append(f"the row `{below}/` of {readme_name} names {name}, "
                              f"which is no library of natives of {NATIVES_FOLDER}/{below}")
    return natives, faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--graph", required=True, help="the link graph CMake wrote")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--readme", help="the README holding the table (default: ROOT/runtime/lib/README.md)")
    arguments = parser.parse_args(argv)
    readme = arguments.readme or os.path.join(arguments.root, NATIVES_FOLDER, "README.md")
    try:
        targets = read_graph(arguments.graph)
        rows = read_table(readme)
        natives, faults = check(targets, rows, f"{NATIVES_FOLDER}/README.md")
    except (OSError, InputError) as error:
        print(f"check-natives-libraries: {error}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    print(f"check-natives-libraries: {len(natives)} libraries of natives, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
