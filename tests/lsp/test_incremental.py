"""One language server kept through a table of edits answers every
diagnostic, completion and definition request exactly as a server started
afresh on the same files and documents: edits inside a function body, to a
signature, to a class file on disk, to another open document, a class
renamed, lines added and a new string.

    python3 test_incremental.py --zolvw PATH [unittest options]
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import LspServer, file_uri  # noqa: E402

ZOLVW = None
PULL = {"textDocument": {"diagnostic": {"dynamicRegistration": False}}}

INVENTORY = """package store

public class Inventory:
    count as Int = 0

    add(n as Int) as Int:
        count = count + n
        return count

    report() as Int:
        return count
"""

LEDGER = """package store

public class Ledger:
    lines as Int = 0

    post(amount as Int) as Int:
        lines = lines + 1
        return amount * 2
"""


def main_text(blocks):
    """The edited document: classes and functions, each its own IR, and the
    probe lines that the requests ask about."""
    parts = ["import store\n\n"]
    for n in range(blocks):
        parts.append(f"class Tally{n}:\n    total as Int = 0\n\n    bump(k as Int) as Int:\n"
                     f"        total = total + k\n        return total\n\n"
                     f"def run{n}(k as Int) as Int:\n    t = Tally{n}()\n    return t.bump(k) + {n}\n\n")
    parts.append("def probe(k as Int) as Int:\n    inv = Inventory()\n    ledger = Ledger()\n"
                 "    t = Tally1()\n    v = inv.add(k) + ledger.post(k)\n    return v + t.bump(1) + run4(k)\n\n")
    parts.append("print(probe(2) + run0(1))\n")
    return "".join(parts)


def place(text, needle, shift=0):
    """The 0-based line and UTF-16 character of needle's first occurrence, plus shift."""
    at = text.index(needle) + shift
    line = text.count("\n", 0, at)
    start = text.rfind("\n", 0, at) + 1
    return line, len(text[start:at].encode("utf-16-le")) // 2


class Session:
    """A server on the project with the documents the client holds."""

    def __init__(self, case):
        self.case = case
        self.server = LspServer(ZOLVW, case.root, env=case.env)
        case.addCleanup(self.server.kill)
        response = self.server.request("initialize", {"processId": None, "rootUri": file_uri(case.root),
                                                      "capabilities": PULL})
        case.assertIn("result", response, response)
        self.server.notify("initialized", {})

    def open(self, name, text, version):
        self.server.notify("textDocument/didOpen", {"textDocument": {
            "uri": file_uri(self.case.path(name)), "languageId": "zolv", "version": version, "text": text}})

    def change(self, name, text, version):
        self.server.notify("textDocument/didChange", {"textDocument": {
            "uri": file_uri(self.case.path(name)), "version": version}, "contentChanges": [{"text": text}]})

    def ask(self, method, params):
        response = self.server.request(method, params)
        self.case.assertIn("result", response, response)
        return response["result"]

    def answers(self, held):
        """Every request of a step, in order, with its answer."""
        results = []
        for name in sorted(held):
            uri = file_uri(self.case.path(name))
            results.append(("diagnostic " + name, self.ask("textDocument/diagnostic", {"textDocument": {"uri": uri}})))
        main = held["main.zv"][0]
        uri = file_uri(self.case.path("main.zv"))
        for needle, shift in (("inv.add", 4), ("ledger.post", 7), ("t.bump(1)", 2), ("t.bump(k) + 3", 2)):
            if needle not in main:
                continue
            line, character = place(main, needle, shift)
            position = {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}
            results.append(("completion " + needle, self.ask("textDocument/completion", position)))
            line, character = place(main, needle, shift + 1)
            position["position"]["character"] = character
            results.append(("definition " + needle, self.ask("textDocument/definition", position)))
        return results

    def close(self):
        self.ask("shutdown", None)
        self.server.notify("exit")
        self.case.assertEqual(self.server.wait(), 0)


class IncrementalAnalysis(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zolv-lsp-incremental-")
        self.env = dict(os.environ)
        self.env["ZOLV_CACHE_HOME"] = os.path.join(self.dir, ".cache")
        self.root = os.path.join(self.dir, "project")
        os.makedirs(self.root)
        self.write("store/Inventory.zv", INVENTORY)
        self.write("store/Ledger.zv", LEDGER)
        self.write("main.zv", main_text(6))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, text):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8", newline="") as out:
            out.write(text)

    def test_every_edit_answers_as_a_fresh_analysis(self):
        main = main_text(6)
        body = main.replace("return t.bump(k) + 3\n", "return t.bump(k) + 33\n")
        edits = [
            ("the saved document", "main.zv", main),
            ("inside a function body", "main.zv", body),
            ("a type error inside a body", "main.zv", body.replace("return t.bump(k) + 33\n",
                                                                    "return \"t\" + 33\n")),
            ("the body mended", "main.zv", body),
            ("a signature with a parameter more", "main.zv",
             body.replace("def run4(k as Int) as Int:", "def run4(k as Int, j as Int) as Int:")),
            ("its caller mended", "main.zv",
             body.replace("def run4(k as Int) as Int:", "def run4(k as Int, j as Int) as Int:")
                 .replace(" + run4(k)\n", " + run4(k, 1)\n")),
            ("a method renamed in a class file on disk", "store/Inventory.zv@disk",
             INVENTORY.replace("    add(n as Int)", "    adjust(n as Int)")),
            ("the class file put back", "store/Inventory.zv@disk", INVENTORY + "\n"),
            ("another open document changes a return type", "store/Ledger.zv",
             LEDGER.replace("post(amount as Int) as Int:", "post(amount as Int) as String:")
                   .replace("return amount * 2", "return \"posted\"")),
            ("the other document mended unsaved", "store/Ledger.zv",
             LEDGER.replace("return amount * 2", "return amount * 3")),
            ("a class renamed, one use left", "main.zv", body.replace("class Tally1:", "class Counter1:")),
            ("a class renamed everywhere", "main.zv", body.replace("Tally1", "Counter1")),
            ("lines added in a body", "main.zv",
             body.replace("Tally1", "Counter1").replace("    t = Tally2()\n", "    t = Tally2()\n    u = 1\n    u = u + 1\n")),
            ("a new string in a body", "main.zv",
             body.replace("Tally1", "Counter1").replace("    t = Tally2()\n", "    t = Tally2()\n    print(\"fresh\")\n")),
            ("the saved document again", "main.zv", main),
        ]
        faults = []
        offered = []
        kept = Session(self)
        held = {"main.zv": (main, 1)}
        kept.open("main.zv", main, 1)
        for what, name, text in edits:
            with self.subTest(what):
                if name.endswith("@disk"):
                    self.write(name[:-len("@disk")], text)
                elif name in held and held[name][0] != text:
                    version = held[name][1] + 1
                    held[name] = (text, version)
                    kept.change(name, text, version)
                elif name in held:
                    pass
                else:
                    held[name] = (text, 1)
                    kept.open(name, text, 1)
                got = kept.answers(held)
                fresh = Session(self)
                for held_name, (held_text, version) in sorted(held.items()):
                    fresh.open(held_name, held_text, version)
                expected = fresh.answers(held)
                fresh.close()
                self.assertEqual(got, expected)
                faults.append(sum(len(answer["items"]) for request, answer in got if request.startswith("diagnostic")))
                offered.append(sum(len(answer["items"]) for request, answer in got if request.startswith("completion")))
        kept.close()
        # The table holds documents with faults and without, and members offered.
        self.assertEqual([count > 0 for count in faults],
                         [False, False, True, False, True, False, True, False, True, False, True, False, False, False,
                          False], faults)
        self.assertTrue(all(count > 0 for count in offered), offered)


def main():
    global ZOLVW
    args = sys.argv[1:]
    if "--zolvw" in args:
        at = args.index("--zolvw")
        ZOLVW = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not ZOLVW:
        sys.exit("usage: test_incremental.py --zolvw PATH")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
