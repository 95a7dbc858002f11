#!/usr/bin/env python3
"""Tests of scripts/check-natives-libraries.py on small link graphs and
README tables written here: the faults it exists for, planted one at a time."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(REPO, "scripts", "check-natives-libraries.py")

# name, type, folder, links: a slice of the product's graph that holds (the
# core, two areas, one of them with two libraries and a folder below it, the
# library services at the folder's root, the start-up object, zolv_runtime).
RUNTIME_LINKS = ("zolv_runtime_library_installed;$<TARGET_OBJECTS:zolv_runtime_library_installed>;"
                 "zolv_rt_library_services;zolv_rt_gui_paint;zolv_rt_gui;zolv_rt_ndarray;zolv_rt_math;zolv_rt_text;"
                 "zolv_rt_core")
BASE_GRAPH = [
    ("zolv_rt_core", "STATIC_LIBRARY", "runtime/core", "zolv_base"),
    ("zolv_rt_text", "STATIC_LIBRARY", "runtime/lib/text", "zolv_rt_core"),
    ("zolv_rt_math", "STATIC_LIBRARY", "runtime/lib/math", "zolv_rt_core"),
    ("zolv_rt_ndarray", "STATIC_LIBRARY", "runtime/lib/math", "zolv_rt_math;zolv_rt_core"),
    ("zolv_rt_gui_paint", "STATIC_LIBRARY", "runtime/lib/gui/paint", "zolv_rt_core"),
    ("zolv_rt_gui", "STATIC_LIBRARY", "runtime/lib/gui", "zolv_rt_gui_paint;zolv_rt_text;zolv_rt_core"),
    ("zolv_rt_library_services", "STATIC_LIBRARY", "runtime/lib", "zolv_rt_text;zolv_rt_core"),
    ("zolv_runtime_library_installed", "OBJECT_LIBRARY", "runtime/lib", "zolv_rt_library_services"),
    ("zolv_runtime", "INTERFACE_LIBRARY", "runtime/lib", RUNTIME_LINKS),
    ("zolv_test_double", "STATIC_LIBRARY", "tests/support", "zolv_rt_core"),
]
BASE_TABLE = """# runtime/lib

| folder | library | what |
|---|---|---|
| `text/` | `zolv_rt_text` | the text natives |
| `math/` | `zolv_rt_math`, `zolv_rt_ndarray` | maths and arrays |
| `gui/` | `zolv_rt_gui` | windows |
| `gui/paint/` | `zolv_rt_gui_paint` | the drawing layer |

Prose that names `zolv_rt_core` is no row.
"""


class Tree:
    def __init__(self, extra=(), replace=None, table=BASE_TABLE):
        self.root = tempfile.mkdtemp(prefix="check-natives-libraries-")
        replace = replace or {}
        rows = [replace.get(row[0], row) for row in BASE_GRAPH] + list(extra)
        self.graph = os.path.join(self.root, "graph.txt")
        with open(self.graph, "w", encoding="utf-8") as handle:
            for name, kind, folder, links in rows:
                if kind is not None:
                    interface = links if kind == "INTERFACE_LIBRARY" else ""
                    own = "" if kind == "INTERFACE_LIBRARY" else links
                    handle.write(f"{name}|{kind}|{folder}|Source.cpp|{own}|{interface}\n")
        self.readme = os.path.join(self.root, "README.md")
        with open(self.readme, "w", encoding="utf-8") as handle:
            handle.write(table)

    def run(self):
        result = subprocess.run([sys.executable, SCRIPT, "--graph", self.graph, "--readme", self.readme],
                                capture_output=True, text=True)
        shutil.rmtree(self.root)
        return result.returncode, result.stdout + result.stderr


class NativesLibrariesTest(unittest.TestCase):
    def test_registered_libraries_with_their_rows_pass(self):
        status, output = Tree().run()
        self.assertEqual(status, 0, output)
        self.assertIn("5 libraries of natives, 0 faults", output)

    def test_a_library_made_without_the_function_fails(self):
        # zolv_rt_time made with zolv_library(): linked by nothing, or only
        # by another library of natives, never by zolv_runtime.
        status, output = Tree(extra=[
            ("zolv_rt_time", "STATIC_LIBRARY", "runtime/lib/time", "zolv_rt_core"),
            ("zolv_rt_svg", "STATIC_LIBRARY", "runtime/lib/gui/svg", "zolv_rt_gui_paint"),
        ], replace={
            "zolv_rt_gui": ("zolv_rt_gui", "STATIC_LIBRARY", "runtime/lib/gui", "zolv_rt_svg;zolv_rt_core"),
        }, table=BASE_TABLE.replace("| `gui/paint/`", "| `time/` | `zolv_rt_time` | time |\n"
                                    "| `gui/svg/` | `zolv_rt_svg` | icons |\n| `gui/paint/`")).run()
        self.assertEqual(status, 1, output)
        self.assertIn("zolv_rt_time (runtime/lib/time) holds natives that zolv_runtime does not link: "
                      "make it with zolv_natives_library()", output)
        self.assertIn("zolv_rt_svg (runtime/lib/gui/svg) holds natives that zolv_runtime does not link", output)
        self.assertIn("2 faults", output)

    def test_a_library_without_its_row_fails(self):
        status, output = Tree(table=BASE_TABLE.replace("| `gui/paint/` | `zolv_rt_gui_paint` | the drawing layer |\n",
                                                       "")).run()
        self.assertEqual(status, 1, output)
        self.assertIn("zolv_rt_gui_paint (runtime/lib/gui/paint) has no row `gui/paint/` in runtime/lib/README.md",
                      output)
        self.assertIn("1 faults", output)

    def test_a_library_missing_from_its_folders_row_fails(self):
        status, output = Tree(table=BASE_TABLE.replace("`zolv_rt_math`, `zolv_rt_ndarray`", "`zolv_rt_math`")).run()
        self.assertEqual(status, 1, output)
        self.assertIn("the row `math/` of runtime/lib/README.md does not name zolv_rt_ndarray", output)
        self.assertIn("1 faults", output)

    def test_a_row_naming_what_is_no_library_of_its_folder_fails(self):
        table = BASE_TABLE.replace("| `gui/` | `zolv_rt_gui` |", "| `gui/` | `zolv_rt_gui`, `zolv_rt_gui_paint` |")
        table += "| `time/` | `zolv_rt_time` | a row for a library that is gone |\n"
        status, output = Tree(table=table).run()
        self.assertEqual(status, 1, output)
        self.assertIn("the row `gui/` of runtime/lib/README.md names zolv_rt_gui_paint, "
                      "which is no library of natives of runtime/lib/gui", output)
        self.assertIn("the row `time/` of runtime/lib/README.md names zolv_rt_time, "
                      "which is no library of natives of runtime/lib/time", output)
        self.assertIn("2 faults", output)

    def test_the_root_of_runtime_lib_and_other_folders_hold_no_natives(self):
        # The library services and a test double are no libraries of natives.
        status, output = Tree(extra=[
            ("zolv_rt_more_services", "STATIC_LIBRARY", "runtime/lib", "zolv_rt_core"),
        ]).run()
        self.assertEqual(status, 0, output)

    def test_a_graph_without_the_runtime_cannot_be_checked(self):
        status, output = Tree(replace={"zolv_runtime": ("zolv_runtime", None, "", "")}).run()
        self.assertEqual(status, 2, output)
        self.assertIn("the graph holds no zolv_runtime", output)


if __name__ == "__main__":
    unittest.main()
