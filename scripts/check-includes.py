#!/usr/bin/env python3
"""Checks every quoted include of the product against the folder table.

The table is the one in the top README, between the markers
"<!-- include-table:begin -->" and "<!-- include-table:end -->": one row per
folder, "| `folder/` | `lower/`, `other/` |", naming the folders its files may
include besides their own folder, `compiler/base/` and `platform/` (a folder
below those two that has a row of its own is not part of them: only the rows
that name it may include it). A file
belongs to the row of the longest folder that holds it; an entry allows its
folder and everything below it. An entry written "`folder/` (cycle: NAME)"
closes a cycle; the table may hold one such name only, and every other part of
it must be free of cycles.

System headers ("#include <...>") belong to platform/, the only code that
knows the operating system. Outside it a file may include the C++ standard
library and the headers of the README's second table, between
"<!-- system-headers:begin -->" and "<!-- system-headers:end -->": one row
per library, "| `name.h`, `prefix/` | `folder/`, ... or every folder | what |"
(an entry ending in "/" allows every header below it; the row "the C++
standard library" stands for the standard's own headers; a README without
the table allows that row alone). Any other system header outside platform/
is a fault.

Upward includes that are known and not yet replaced by seams are listed, one
"file -> header" a line, in the debts file (default: scripts/include-debts.txt
beside this script, read relative to the root). The check fails on an include
outside the table that the file does not list, and on a listed line that no
longer occurs (so the list only shrinks).

Usage: check-includes.py [--root DIR] [--readme FILE] [--debts FILE]
Exit status: 0 when every include is allowed, 1 otherwise (each fault is
printed), 2 when the table cannot be read.
"""

import argparse
import os
import re
import sys

BEGIN = "<!-- include-table:begin -->"
END = "<!-- include-table:end -->"
SYSTEM_BEGIN = "<!-- system-headers:begin -->"
SYSTEM_END = "<!-- system-headers:end -->"
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
PLATFORM = "platform/"
STANDARD_ROW = "the C++ standard library"
EVERY_FOLDER = "every folder"
# The headers of the C++23 standard library, the C library's in their <cname> form.
STANDARD_HEADERS = frozenset("""
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution expected filesystem flat_map flat_set format
    forward_list fstream functional future generator initializer_list iomanip ios iosfwd iostream istream
    iterator latch limits list locale map mdspan memory memory_resource mutex new numbers numeric optional
    ostream print queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
    source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token streambuf
    string string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo
    unordered_map unordered_set utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
    cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())
ALWAYS = ("compiler/base/", "platform/")
SOURCE_SUFFIXES = (".h", ".cpp", ".def", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ENTRY = re.compile(r"`([^`]+/)`(\s*\(cycle:\s*([^)]+)\))?")


class TableError(Exception):
    pass


def read_table(readme):
    return read_table_and_cycle(readme)[0]


def read_table_and_cycle(readme):
    """The rows of the table, and the (folder, entry) pairs of its declared cycle."""
    with open(readme, encoding="utf-8") as handle:
        text = handle.read()
    if BEGIN not in text or END not in text:
        raise TableError(f"{readme}: no include table between {BEGIN} and {END}")
    body = text.split(BEGIN, 1)[1].split(END, 1)[0]
    rows = {}
    cycle_names = set()
    cycle_edges = set()
    for line in body.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].startswith("`"):
            continue
        folder_match = ENTRY.fullmatch(cells[0])
        if not folder_match:
            raise TableError(f"{readme}: bad folder cell {cells[0]!r}")
        folder = folder_match.group(1)
        if folder in rows:
            raise TableError(f"{readme}: folder {folder} has two rows")
        allowed = []
        for match in ENTRY.finditer(cells[1]):
            allowed.append(match.group(1))
            if match.group(3):
                cycle_names.add(match.group(3).strip())
                cycle_edges.add((folder, match.group(1)))
        rows[folder] = allowed
    if not rows:
        raise TableError(f"{readme}: the include table has no rows")
    if len(cycle_names) > 1:
        raise TableError(f"{readme}: more than one declared cycle: {', '.join(sorted(cycle_names))}")
    check_acyclic(readme, rows, cycle_edges)
    return rows, cycle_edges


def read_system_headers(readme):
    """The rows of the system-header table: (header entries, folders or None for every folder)."""
    with open(readme, encoding="utf-8") as handle:
        text = handle.read()
    if SYSTEM_BEGIN not in text or SYSTEM_END not in text:
        # Without the table only the C++ standard library is allowed outside platform/.
        return [([("standard", None)], None)]
    body = text.split(SYSTEM_BEGIN, 1)[1].split(SYSTEM_END, 1)[0]
    rows = []
    for line in body.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2 or cells[0] in ("headers", "") or set(cells[0]) <= {"-"}:
            continue
        if cells[0] == STANDARD_ROW:
            headers = [("standard", None)]
        else:
            headers = [("prefix" if name.endswith("/") else "exact", name)
                       for name in re.findall(r"`([^`]+)`", cells[0])]
            if not headers:
                raise TableError(f"{readme}: bad system-header cell {cells[0]!r}")
        if cells[1] == EVERY_FOLDER:
            folders = None
        else:
            folders = re.findall(r"`([^`]+/)`", cells[1])
            if not folders:
                raise TableError(f"{readme}: system-header row {cells[0]!r} names no folder")
        rows.append((headers, folders))
    if not rows:
        raise TableError(f"{readme}: the system-header table has no rows")
    return rows


def system_header_allowed(path, header, system_rows):
    if path.startswith(PLATFORM):
        return True
    for headers, folders in system_rows:
        if folders is not None and not any(path.startswith(folder) for folder in folders):
            continue
        for kind, name in headers:
            if kind == "standard" and header in STANDARD_HEADERS:
                return True
            if kind == "exact" and header == name:
                return True
            if kind == "prefix" and header.startswith(name):
                return True
    return False


def folder_of(path, rows):
    best = None
    for folder in rows:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def check_acyclic(readme, rows, cycle_edges):
    """The table's edges, less the declared cycle's, must form no cycle."""
    graph = {}
    for folder, allowed in rows.items():
        targets = set()
        for entry in allowed:
            if (folder, entry) in cycle_edges:
                continue
            for other in rows:
                if other != folder and other.startswith(entry) and not folder.startswith(other):
                    targets.add(other)
        graph[folder] = targets
    state = {}

    def visit(node, trail):
        state[node] = 1
        for target in sorted(graph[node]):
            if state.get(target) == 1:
                loop = trail[trail.index(target):] + [target] if target in trail else [node, target]
                raise TableError(f"{readme}: undeclared cycle in the include table: {' -> '.join(loop)}")
            if target not in state:
                visit(target, trail + [target])
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])


def allowed(source_folder, target, rows):
    if target.startswith(source_folder):
        return True
    # A folder under the floor with a row of its own is not part of the floor.
    if any(target.startswith(floor) for floor in ALWAYS) and folder_of(target, rows) in (None, *ALWAYS):
        return True
    return any(target.startswith(entry) for entry in rows[source_folder])


def read_debts(path):
    debts = set()
    if not os.path.exists(path):
        return debts
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if " -> " not in line:
                raise TableError(f"{path}: bad line {line!r} (expected 'file -> header')")
            source, target = (part.strip() for part in line.split(" -> ", 1))
            debts.add((source, target))
    return debts


def scan(root, rows, system_rows=()):
    """Yields (file, header, fault) for every include that leaves the tables."""
    tops = sorted({folder.split("/", 1)[0] for folder in rows})
    for top in tops:
        for directory, subdirectories, files in os.walk(os.path.join(root, top)):
            subdirectories.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
                source_folder = folder_of(path, rows)
                if source_folder is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
                    for line in handle:
                        system = SYSTEM_INCLUDE.match(line)
                        if system:
                            header = system.group(1)
                            if not system_header_allowed(path, header, system_rows):
                                yield path, f"<{header}>", (f"includes <{header}>, a system header: only platform/ "
                                                            f"calls the operating system (README: system headers)")
                            continue
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        header = match.group(1)
                        if folder_of(header, rows) is None:
                            if header.split("/", 1)[0] in tops:
                                yield path, header, f"includes {header}, whose folder has no row in the table"
                            continue
                        if not allowed(source_folder, header, rows):
                            yield path, header, (f"includes {header}: {source_folder} may not include "
                                                 f"{folder_of(header, rows)}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--readme", help="the README holding the table (default: ROOT/README.md)")
    parser.add_argument("--debts", help="the list of known upward includes (default: ROOT/scripts/include-debts.txt)")
    arguments = parser.parse_args(argv)
    root = arguments.root
    readme = arguments.readme or os.path.join(root, "README.md")
    debts_path = arguments.debts or os.path.join(root, "scripts", "include-debts.txt")
    try:
        rows = read_table(readme)
        system_rows = read_system_headers(readme)
        debts = read_debts(debts_path)
    except (OSError, TableError) as error:
        print(f"check-includes: {error}", file=sys.stderr)
        return 2
    faults = []
    seen = set()
    for path, header, fault in scan(root, rows, system_rows):
        if (path, header) in debts:
            seen.add((path, header))
            continue
        faults.append(f"{path}: {fault}")
    for path, header in sorted(debts - seen):
        faults.append(f"{os.path.relpath(debts_path, root)}: '{path} -> {header}' no longer occurs: remove the line")
    for fault in faults:
        print(fault)
    print(f"check-includes: {len(rows)} folders, {len(debts)} listed debts, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
