#!/usr/bin/env python3
"""Tests of scripts/check-includes.py on small trees made here.

Each tree carries the top README of this repository (so the real table is
what is checked) or a table of its own, a few source files and a debts file.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(REPO, "scripts", "check-includes.py")


def run(root):
    result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class Tree:
    def __init__(self, readme_text=None):
        self.root = tempfile.mkdtemp(prefix="check-includes-")
        if readme_text is None:
            shutil.copy(os.path.join(REPO, "README.md"), os.path.join(self.root, "README.md"))
        else:
            self.write("README.md", readme_text)
        os.makedirs(os.path.join(self.root, "scripts"))
        self.write("scripts/include-debts.txt", "")

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(textwrap.dedent(text))

    def remove(self):
        shutil.rmtree(self.root)


class RealTableTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()
        self.tree.write("compiler/context/Context.h", '#pragma once\n#include "compiler/base/Token.h"\n')
        self.tree.write("compiler/context/Context.cpp",
                        '#include "compiler/context/Context.h"\n#include "Local.h"\n#include <vector>\n')
        self.tree.write("compiler/codegen/nodes/AbstractNode.h", '#include "compiler/context/Context.h"\n')
        self.tree.write("compiler/codegen/ir/Module.h", '#include "platform/FileSystem.h"\n')
        self.tree.write("compiler/semantic/typing/ExpressionTyping.cpp",
                        '#include "compiler/codegen/nodes/AbstractNode.h"\n#include "compiler/syntax/Tokenizer.h"\n')
        self.tree.write("driver/main.cpp", '#include "compiler/jit/Compiler.h"\n#include "runtime/core/objects/GcFront.h"\n')

    def tearDown(self):
        self.tree.remove()

    def test_downward_includes_pass(self):
        status, output = run(self.tree.root)
        self.assertEqual(status, 0, output)
        self.assertIn("0 faults", output)

    def test_context_into_codegen_fails(self):
        self.tree.write("compiler/context/Planted.cpp", '#include "compiler/codegen/statements/ClassNode.h"\n')
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("compiler/context/Planted.cpp: includes compiler/codegen/statements/ClassNode.h: "
                      "compiler/context/ may not include compiler/codegen/statements/", output)
        self.assertIn("1 faults", output)

    def test_rows_of_subfolders_hold_inside_a_stage(self):
        # ir/ lies below nodes/; nodes/ may reach expressions/ only through the declared cycle.
        self.tree.write("compiler/codegen/ir/Planted.cpp", '#include "compiler/codegen/nodes/AbstractNode.h"\n')
        self.tree.write("compiler/codegen/nodes/Cycle.cpp", '#include "compiler/codegen/expressions/CallArguments.h"\n')
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("compiler/codegen/ir/Planted.cpp: includes compiler/codegen/nodes/AbstractNode.h", output)
        self.assertNotIn("Cycle.cpp", output)

    def test_floor_reaching_up_fails(self):
        self.tree.write("compiler/base/Planted.h", '#include "driver/Runtime.h"\n')
        self.tree.write("runtime/core/Planted.cpp", '#include "compiler/jit/JitSession.h"\n')
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("compiler/base/ may not include driver/", output)
        self.assertIn("runtime/core/ may not include compiler/jit/", output)

    def test_display_folder_is_not_part_of_the_platform_floor(self):
        self.tree.write("runtime/lib/gui/Windows.cpp", '#include "platform/display/DisplayConnection.h"\n')
        self.tree.write("runtime/lib/text/Planted.cpp", '#include "platform/display/DisplayConnection.h"\n')
        self.tree.write("runtime/lib/io/Floor.cpp", '#include "platform/FileSystem.h"\n')
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("runtime/lib/text/Planted.cpp: includes platform/display/DisplayConnection.h: "
                      "runtime/lib/ may not include platform/display/", output)
        self.assertNotIn("Windows.cpp", output)
        self.assertNotIn("Floor.cpp", output)
        self.assertIn("1 faults", output)

    def test_folder_without_a_row_fails(self):
        self.tree.write("compiler/context/Planted.cpp", '#include "compiler/newstage/Thing.h"\n')
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("compiler/newstage/Thing.h, whose folder has no row in the table", output)

    def test_debts_excuse_listed_includes_and_must_shrink(self):
        self.tree.write("compiler/context/Planted.cpp", '#include "compiler/sources/ClassLoader.h"\n')
        self.tree.write("scripts/include-debts.txt", """\
            # a comment
            compiler/context/Planted.cpp -> compiler/sources/ClassLoader.h
            """)
        status, output = run(self.tree.root)
        self.assertEqual(status, 0, output)
        self.assertIn("1 listed debts, 0 faults", output)
        os.remove(os.path.join(self.tree.root, "compiler/context/Planted.cpp"))
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("'compiler/context/Planted.cpp -> compiler/sources/ClassLoader.h' no longer occurs", output)


class SystemHeaderTest(unittest.TestCase):
    """Only platform/ includes system headers; elsewhere the C++ standard library and the README's list."""

    def setUp(self):
        self.tree = Tree()

    def tearDown(self):
        self.tree.remove()

    def test_platform_and_the_listed_headers_pass(self):
        self.tree.write("platform/Files.cpp", "#include <fcntl.h>\n#include <sys/stat.h>\n#include <dlfcn.h>\n")
        self.tree.write("platform/display/Window.cpp", "#include <X11/Xlib.h>\n")
        self.tree.write("runtime/lib/io/Files.cpp", "#include <cstdio>\n#include <filesystem>\n#include <string>\n")
        self.tree.write("compiler/jit/Jit.cpp", "#include <llvm/ExecutionEngine/Orc/LLJIT.h>\n#include <cxxabi.h>\n")
        self.tree.write("runtime/core/objects/Gc.cpp", "#include <gc.h>\n#include <gc/gc_mark.h>\n")
        self.tree.write("runtime/lib/odbc/Api.h", "#include <sql.h>\n#include <sqlext.h>\n")
        status, output = run(self.tree.root)
        self.assertEqual(status, 0, output)

    def test_an_os_header_outside_platform_fails(self):
        self.tree.write("runtime/lib/io/Planted.cpp", "#include <string>\n  #  include <unistd.h>\n")
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("runtime/lib/io/Planted.cpp: includes <unistd.h>, a system header: only platform/ calls the "
                      "operating system", output)
        self.assertIn("1 faults", output)

    def test_a_c_header_in_its_posix_form_fails(self):
        self.tree.write("compiler/context/Planted.cpp", "#include <stdio.h>\n")
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("includes <stdio.h>", output)

    def test_a_listed_library_outside_its_folders_fails(self):
        self.tree.write("runtime/lib/text/Planted.cpp", "#include <llvm/IR/Module.h>\n")
        self.tree.write("compiler/syntax/Planted.cpp", "#include <gc.h>\n")
        status, output = run(self.tree.root)
        self.assertEqual(status, 1, output)
        self.assertIn("runtime/lib/text/Planted.cpp: includes <llvm/IR/Module.h>", output)
        self.assertIn("compiler/syntax/Planted.cpp: includes <gc.h>", output)
        self.assertIn("2 faults", output)

    def test_without_a_system_table_only_the_standard_library_passes(self):
        tree = Tree("<!-- include-table:begin -->\n| folder | may include |\n|---|---|\n| `a/` | |\n"
                    "<!-- include-table:end -->\n")
        try:
            tree.write("a/X.cpp", "#include <vector>\n#include <zlib.h>\n")
            status, output = run(tree.root)
        finally:
            tree.remove()
        self.assertEqual(status, 1, output)
        self.assertIn("a/X.cpp: includes <zlib.h>", output)


class TableShapeTest(unittest.TestCase):
    TABLE = """\
        <!-- include-table:begin -->
        | folder | may include |
        |---|---|
        | `a/` | {a} |
        | `b/` | {b} |
        | `c/` | `b/`, `a/` |
        <!-- include-table:end -->
        """

    def check(self, a, b):
        tree = Tree(self.TABLE.format(a=a, b=b))
        try:
            tree.write("c/X.cpp", '#include "a/Y.h"\n')
            return run(tree.root)
        finally:
            tree.remove()

    def test_acyclic_table_reads(self):
        status, output = self.check("", "`a/`")
        self.assertEqual(status, 0, output)

    def test_undeclared_cycle_is_refused(self):
        status, output = self.check("`b/`", "`a/`")
        self.assertEqual(status, 2, output)
        self.assertIn("undeclared cycle", output)

    def test_one_declared_cycle_reads(self):
        status, output = self.check("`b/` (cycle: pair)", "`a/`")
        self.assertEqual(status, 0, output)

    def test_two_cycle_names_are_refused(self):
        status, output = self.check("`b/` (cycle: one)", "`a/` (cycle: two)")
        self.assertEqual(status, 2, output)
        self.assertIn("more than one declared cycle", output)

    def test_missing_table_is_refused(self):
        tree = Tree("# no table\n")
        try:
            status, output = run(tree.root)
        finally:
            tree.remove()
        self.assertEqual(status, 2, output)


if __name__ == "__main__":
    unittest.main()
