#!/usr/bin/env python3
"""Checks the project's libraries against the folder table of the top README.

The link graph is the one CMake writes at configure time
(cmake/ZolvLinkGraph.cmake: BUILD/zolv-link-graph.txt). Each library belongs
to the table folder that holds its sources (a library whose sources lie in two
folders is a fault). An interface library stands for what it links. The check
fails on:
- a link from a library to one in a folder its row does not allow (an upward
  link), unless the debts file lists it;
- a cycle between libraries, other than through the table's declared cycle
  (its "(cycle: NAME)" entries) or a link that the debts file lists;
- a line of the debts file whose link no longer exists (so the list only
  shrinks);
- a link to a system library that only one folder may link (Xlib and its
  extensions, fontconfig and FreeType: platform/display/) from a library of
  another folder.
Executables, and the object libraries that install a stage's seams while a
program starts (names ending in "_installed"), compose the stages and are not
checked. Targets outside the table's folders (tests, benchmarks) are ignored.

The debts file (default: scripts/link-debts.txt) lists "library -> library",
one a line, '#' starting a comment.

Usage: check-link-layers.py --graph FILE [--root DIR] [--readme FILE] [--debts FILE]
Exit status: 0 when the graph keeps the table, 1 otherwise (each fault is
printed), 2 when the table or the graph cannot be read.
"""

import argparse
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GENEX_NAME = re.compile(r"\$<(?:TARGET_OBJECTS|LINK_ONLY|BUILD_INTERFACE):([A-Za-z0-9_.+-]+)>")
LIBRARY_TYPES = ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY")


def load_include_check():
    spec = importlib.util.spec_from_file_location("check_includes", os.path.join(HERE, "check-includes.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class GraphError(Exception):
    pass


class Target:
    def __init__(self, name, kind, directory, sources, links):
        self.name = name
        self.kind = kind
        self.directory = directory
        self.sources = sources
        self.links = links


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
    targets = {}
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("|")
            if len(fields) != 6:
                raise GraphError(f"{path}:{number}: expected 6 fields, found {len(fields)}")
            name, kind, directory, sources, links, interface = fields
            targets[name] = Target(name, kind, directory, [s for s in sources.split(";") if s],
                                   split_items(links) + split_items(interface))
    if not targets:
        raise GraphError(f"{path}: no targets")
    return targets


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
                raise GraphError(f"{path}: bad line {line!r} (expected 'library -> library')")
            source, target = (part.strip() for part in line.split(" -> ", 1))
            debts.add((source, target))
    return debts


def library_folders(targets, rows, root, module):
    """The table folder of every library with sources; faults for libraries across folders."""
    folders, faults = {}, []

    def folders_of(target, seen):
        found = set()
        for source in target.sources:
            objects = GENEX_NAME.findall(source)
            if objects:
                for name in objects:
                    if name in targets and name not in seen:
                        found |= folders_of(targets[name], seen | {name})
                continue
            path = source if os.path.isabs(source) else os.path.join(root, target.directory, source)
            relative = os.path.relpath(os.path.normpath(path), root).replace(os.sep, "/")
            folder = module.folder_of(relative, rows)
            if folder is not None:
                found.add(folder)
        return found

    for target in targets.values():
        if target.kind == "INTERFACE_LIBRARY" or target.kind not in LIBRARY_TYPES:
            continue
        found = folders_of(target, {target.name})
        if len(found) > 1:
            faults.append(f"{target.name}: its sources lie in {', '.join(sorted(found))}: one library per folder")
        elif found:
            folders[target.name] = found.pop()
    return folders, faults


def library_edges(targets, folders):
    """Links between libraries with folders; interface libraries stand for what they link."""
    def expand(name, seen):
        target = targets.get(name)
        if target is None or name in seen:
            return set()
        if target.kind == "INTERFACE_LIBRARY":
            out = set()
            for item in target.links:
                out |= expand(item, seen | {name})
            return out
        return {name} if name in folders else set()

    edges = {}
    for name in folders:
        if name.endswith("_installed"):
            continue
        linked = set()
        for item in targets[name].links:
            linked |= expand(item, {name})
        edges[name] = {other for other in linked if other != name and not other.endswith("_installed")}
    return edges


# System libraries that only the libraries of one folder may link.
OWNED_SYSTEM_LIBRARIES = (("X11::", "platform/display/"), ("Freetype::", "platform/display/"),
                          ("Fontconfig::", "platform/display/"))


def system_library_faults(targets, folders):
    faults = []
    for name, folder in sorted(folders.items()):
        for item in targets[name].links:
            for prefix, owner in OWNED_SYSTEM_LIBRARIES:
                if prefix in item and not folder.startswith(owner):
                    library = re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", item)
                    faults.append(f"{name} ({folder}) links {library}: only {owner} may link it")
    return faults


def find_cycle(graph):
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for target in sorted(graph.get(node, ())):
            if state.get(target) == 1:
                return stack[stack.index(target):] + [target]
            if target not in state:
                loop = visit(target)
                if loop:
                    return loop
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            loop = visit(node)
            if loop:
                return loop
    return None


def check(targets, rows, cycle_edges, debts, root, module):
    folders, faults = library_folders(targets, rows, root, module)
    edges = library_edges(targets, folders)
    seen_debts = set()
    graph = {}
    for source, linked in sorted(edges.items()):
        source_folder = folders[source]
        graph[source] = set()
        for target in sorted(linked):
            target_folder = folders[target]
            if (source, target) in debts:
                seen_debts.add((source, target))
                continue
            declared_cycle = any(target_folder.startswith(entry) for folder, entry in cycle_edges
                                 if folder == source_folder)
            if declared_cycle:
                continue
            if not module.allowed(source_folder, target_folder, rows):
                faults.append(f"{source} ({source_folder}) links {target} ({target_folder}): "
                              f"{source_folder} may not include {target_folder}")
            graph[source].add(target)
    faults.extend(system_library_faults(targets, folders))
    loop = find_cycle(graph)
    if loop:
        faults.append("cycle between libraries: " + " -> ".join(loop))
    for source, target in sorted(debts - seen_debts):
        faults.append(f"link debts: '{source} -> {target}' no longer links: remove the line")
    return folders, faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--graph", required=True, help="the link graph CMake wrote")
    parser.add_argument("--root", default=os.path.dirname(HERE))
    parser.add_argument("--readme", help="the README holding the table (default: ROOT/README.md)")
    parser.add_argument("--debts", help="the list of known links outside the table (default: ROOT/scripts/link-debts.txt)")
    arguments = parser.parse_args(argv)
    root = os.path.abspath(arguments.root)
    readme = arguments.readme or os.path.join(root, "README.md")
    debts_path = arguments.debts or os.path.join(root, "scripts", "link-debts.txt")
    module = load_include_check()
    try:
        rows, cycle_edges = module.read_table_and_cycle(readme)
        targets = read_graph(arguments.graph)
        debts = read_debts(debts_path)
    except (OSError, GraphError, module.TableError) as error:
        print(f"check-link-layers: {error}", file=sys.stderr)
        return 2
    folders, faults = check(targets, rows, cycle_edges, debts, root, module)
    for fault in faults:
        print(fault)
    print(f"check-link-layers: {len(folders)} libraries, {len(debts)} listed debts, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
