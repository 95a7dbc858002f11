#!/usr/bin/env python3
"""Tests of scripts/check-raised-errors.py on small trees written here."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(REPO, "scripts", "check-raised-errors.py")
TABLE = 'ZOLV_RAISED_ERROR_ROOT(Exception, "Exception")\nZOLV_RAISED_ERROR(IOException, "zolv.io.IOException", Exception)\n'


def run(files):
    root = tempfile.mkdtemp(prefix="check-raised-errors-")
    try:
        for rel, text in dict({"runtime/core/frames/RaisedErrors.def": TABLE}, **files).items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
        result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return result.returncode, result.stdout
    finally:
        shutil.rmtree(root)


class CheckRaisedErrors(unittest.TestCase):
    def test_raises_through_the_table_pass(self):
        code, out = run({"runtime/lib/io/Files.cpp": 'void f() { Zolv_raise(raised::IOException, "Cannot open file"); }\n',
                         "compiler/jit/Natives.cpp": 'void g() { Zolv_raise(runtime::raised::Exception, "x"); }\n'})
        self.assertEqual((code, out), (0, ""))

    def test_a_spelling_outside_the_table_fails_each_form(self):
        cases = [
            'Zolv_raise("IOException", "Cannot open file");',
            'constexpr const char *kIo = "zolv.io.IOException";',
            'raiseIfQuiet("Exception", message);',
            'Zolv_raise(timedOut ? "SocketTimeoutException" : "SocketException", text);',
            'setPendingError("ValueException", message, nullptr);',
        ]
        for line in cases:
            with self.subTest(line=line):
                code, out = run({"runtime/lib/net/Sockets.cpp": line + "\n"})
                self.assertEqual(code, 1)
                self.assertIn("runtime/lib/net/Sockets.cpp:1: the error type", out)

    def test_comments_and_messages_are_not_spellings(self):
        code, out = run({"runtime/lib/net/Sockets.cpp": '// raises "IOException" here\n'
                                                         'Zolv_raise(raised::IOException, "IOException: no such file");\n'})
        self.assertEqual((code, out), (0, ""))

    def test_a_literal_raise_elsewhere_in_the_product_fails(self):
        code, out = run({"compiler/jit/Natives.cpp": 'void g() { Zolv_raise("Exception", "x"); }\n'})
        self.assertEqual(code, 1)
        self.assertIn("compiler/jit/Natives.cpp:1: raises a type spelled in place", out)

    def test_the_names_no_handler_takes_are_allowed_where_defined(self):
        line = 'inline constexpr std::string_view kInterruptedErrorType = "InterruptedError";\n'
        self.assertEqual(run({"runtime/core/frames/PendingErrors.h": line})[0], 0)
        self.assertEqual(run({"runtime/core/frames/Other.h": line})[0], 1)


if __name__ == "__main__":
    unittest.main()
