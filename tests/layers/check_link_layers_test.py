#!/usr/bin/env python3
"""Tests of scripts/check-link-layers.py on small link graphs written here,
checked against the top README's real table."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(REPO, "scripts", "check-link-layers.py")

# name, type, folder, sources, links: a slice of the product's graph that
# keeps the table (the parser above the nodes, the declared cycle of the
# node classes, an interface library, an object library of a start-up install).
BASE_GRAPH = [
    ("zolv_base", "STATIC_LIBRARY", "compiler/base", "Token.cpp", ""),
    ("zolv_context", "STATIC_LIBRARY", "compiler/context", "Context.cpp", "zolv_base"),
    ("zolv_sources", "STATIC_LIBRARY", "compiler/sources", "SourceManager.cpp", "zolv_context"),
    ("zolv_codegen_ir", "STATIC_LIBRARY", "compiler/codegen", "ir/Module.cpp", "zolv_context;zolv_sources"),
    ("zolv_codegen_nodes", "STATIC_LIBRARY", "compiler/codegen", "nodes/AbstractNode.cpp",
     "zolv_codegen_ir;zolv_codegen_calls"),
    ("zolv_codegen_expressions", "STATIC_LIBRARY", "compiler/codegen", "expressions/ValueExpressionNode.cpp",
     "zolv_codegen_nodes"),
    ("zolv_codegen_calls", "STATIC_LIBRARY", "compiler/codegen", "calls/CalleeResolution.cpp",
     "zolv_codegen_expressions"),
    ("zolv_codegen_module", "STATIC_LIBRARY", "compiler/codegen", "module/FileNode.cpp", "zolv_codegen_calls"),
    ("zolv_nodes", "INTERFACE_LIBRARY", "compiler/codegen", "", "zolv_codegen_module"),
    ("zolv_parser", "STATIC_LIBRARY", "compiler/syntax", "TreeGenerator.cpp", "zolv_nodes;::@(0x1);zolv_sources;::@"),
    ("zolv_parser_installed", "OBJECT_LIBRARY", "compiler/syntax", "AtStartUp.cpp", "zolv_parser"),
    ("zolv_classloader_installed", "OBJECT_LIBRARY", "compiler/sources", "AtStartUp.cpp",
     "zolv_parser_installed;$<TARGET_OBJECTS:zolv_parser_installed>"),
    ("zolvw", "EXECUTABLE", "driver", "main.cpp", "zolv_parser;zolv_classloader_installed"),
    ("zolv_test_only", "STATIC_LIBRARY", "tests/support", "Double.cpp", "zolv_parser"),
]


class Graph:
    def __init__(self, extra=(), replace=None, debts=""):
        self.root = tempfile.mkdtemp(prefix="check-link-layers-")
        rows = [row for row in BASE_GRAPH if not replace or row[0] not in replace] + list(replace.values() if replace else [])
        lines = [f"{name}|{kind}|{folder}|{sources}|{links}|\n" for name, kind, folder, sources, links in rows + list(extra)]
        self.graph = os.path.join(self.root, "graph.txt")
        with open(self.graph, "w", encoding="utf-8") as handle:
            handle.writelines(lines)
        self.debts = os.path.join(self.root, "debts.txt")
        with open(self.debts, "w", encoding="utf-8") as handle:
            handle.write(textwrap.dedent(debts))

    def run(self):
        result = subprocess.run([sys.executable, SCRIPT, "--root", self.root, "--readme", os.path.join(REPO, "README.md"),
                                 "--graph", self.graph, "--debts", self.debts], capture_output=True, text=True)
        shutil.rmtree(self.root)
        return result.returncode, result.stdout + result.stderr


class LinkLayersTest(unittest.TestCase):
    def test_downward_graph_and_declared_cycle_pass(self):
        status, output = Graph().run()
        self.assertEqual(status, 0, output)
        self.assertIn("0 faults", output)

    def test_upward_links_fail_directly_and_through_an_interface_library(self):
        status, output = Graph(extra=[
            ("zolv_planted", "STATIC_LIBRARY", "compiler/context", "Planted.cpp", "zolv_codegen_ir"),
            ("zolv_through", "STATIC_LIBRARY", "compiler/sources", "Through.cpp", "$<LINK_ONLY:zolv_nodes>"),
        ]).run()
        self.assertEqual(status, 1, output)
        self.assertIn("zolv_planted (compiler/context/) links zolv_codegen_ir (compiler/codegen/ir/): "
                      "compiler/context/ may not include compiler/codegen/ir/", output)
        self.assertIn("zolv_through (compiler/sources/) links zolv_codegen_module (compiler/codegen/module/)", output)
        self.assertIn("2 faults", output)

    def test_display_libraries_are_linked_by_the_display_folder_only(self):
        status, output = Graph(extra=[
            ("zolv_display", "STATIC_LIBRARY", "platform/display", "DisplayConnection.cpp",
             "X11::X11;$<LINK_ONLY:Fontconfig::Fontconfig>"),
            ("zolv_rt_gui", "STATIC_LIBRARY", "runtime/lib/gui", "Windows.cpp", "zolv_display"),
            ("zolv_rt_text", "STATIC_LIBRARY", "runtime/lib/text", "Planted.cpp", "zolv_display;$<LINK_ONLY:X11::X11>"),
        ]).run()
        self.assertEqual(status, 1, output)
        self.assertIn("zolv_rt_text (runtime/lib/) links zolv_display (platform/display/): "
                      "runtime/lib/ may not include platform/display/", output)
        self.assertIn("zolv_rt_text (runtime/lib/) links X11::X11: only platform/display/ may link it", output)
        self.assertNotIn("zolv_rt_gui", output)
        self.assertIn("2 faults", output)

    def test_cycle_inside_one_folder_fails(self):
        status, output = Graph(extra=[
            ("zolv_one", "STATIC_LIBRARY", "compiler/context", "One.cpp", "zolv_two"),
            ("zolv_two", "STATIC_LIBRARY", "compiler/context", "Two.cpp", "zolv_one"),
        ]).run()
        self.assertEqual(status, 1, output)
        self.assertIn("cycle between libraries: zolv_one -> zolv_two -> zolv_one", output)

    def test_way_back_outside_the_declared_cycle_fails(self):
        # nodes -> calls is the declared cycle; a way back from expressions
        # up to module is not.
        status, output = Graph(replace={"zolv_codegen_expressions": (
            "zolv_codegen_expressions", "STATIC_LIBRARY", "compiler/codegen", "expressions/ValueExpressionNode.cpp",
            "zolv_codegen_nodes;zolv_codegen_module")}).run()
        self.assertEqual(status, 1, output)
        self.assertIn("compiler/codegen/expressions/ may not include compiler/codegen/module/", output)

    def test_library_across_two_folders_fails(self):
        status, output = Graph(extra=[
            ("zolv_wide", "STATIC_LIBRARY", "compiler", "context/A.cpp;sources/B.cpp", "zolv_base"),
        ]).run()
        self.assertEqual(status, 1, output)
        self.assertIn("zolv_wide: its sources lie in compiler/context/, compiler/sources/: one library per folder", output)

    def test_debts_excuse_listed_links_and_must_shrink(self):
        planted = [("zolv_planted", "STATIC_LIBRARY", "compiler/context", "Planted.cpp", "zolv_parser")]
        debts = """\
            # a comment
            zolv_planted -> zolv_parser
            """
        status, output = Graph(extra=planted, debts=debts).run()
        self.assertEqual(status, 0, output)
        self.assertIn("1 listed debts, 0 faults", output)
        status, output = Graph(debts=debts).run()
        self.assertEqual(status, 1, output)
        self.assertIn("'zolv_planted -> zolv_parser' no longer links: remove the line", output)

    def test_unreadable_graph_is_refused(self):
        root = tempfile.mkdtemp(prefix="check-link-layers-")
        try:
            path = os.path.join(root, "graph.txt")
            with open(path, "w", encoding="utf-8") as handle:
                handle.write("zolv_bad|STATIC_LIBRARY\n")
            result = subprocess.run([sys.executable, SCRIPT, "--root", root, "--readme", os.path.join(REPO, "README.md"),
                                     "--graph", path], capture_output=True, text=True)
        finally:
            shutil.rmtree(root)
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
