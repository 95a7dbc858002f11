"""One language server kept through a table of edits answers every
diagnostic, completion and definition request exactly as a server started
afresh on the same files and documents: edits inside a function body, to a
signature, to a class file on disk, to another open document, a class
renamed, lines added and a new string, a class file's package and class
header lines edited unsaved, compiles by another process in the server's
cache (its objects and generic instances, also after a class file changed
on disk under them), fields deleted from nested generic classes; the details of a
script's arrays and generic classes; and completion at the line just
edited, which the kept server answers from its last analysis of the document
while only that line moved.

    python3 test_incremental.py --zolvw PATH [unittest options]
"""

import os
import re
import shutil
import subprocess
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


class ProjectCase(unittest.TestCase):
    """A project folder of its own and a cache of its own."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zolv-lsp-incremental-")
        self.env = dict(os.environ)
        self.env["ZOLV_CACHE_HOME"] = os.path.join(self.dir, ".cache")
        self.root = os.path.join(self.dir, "project")
        os.makedirs(self.root)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, text):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8", newline="") as out:
            out.write(text)


class IncrementalAnalysis(ProjectCase):
    def setUp(self):
        super().setUp()
        self.env["ZOLV_LSP_STATISTICS"] = "1"
        self.write("store/Inventory.zv", INVENTORY)
        self.write("store/Ledger.zv", LEDGER)
        self.write("main.zv", main_text(6))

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

    def test_body_edits_answer_as_a_fresh_analysis(self):
        """Diagnostics after edits that leave other definitions' text alone
        (the kept server then writes IR only for the changed function):
        each step equal to a fresh server's, faults found in IR generation
        included, on shifted lines too."""
        stock = ("def stock(k as Int) as Int:\n    inv = Inventory()\n    return inv.count + k\n\n"
                 "def entries(k as Int) as Int:\n    ledger = Ledger()\n    return ledger.lines + k\n\n")
        main = main_text(6).replace("def probe(", stock + "def probe(")
        run1 = "    return t.bump(k) + 1\n"
        run3 = "    return t.bump(k) + 3\n"
        run5 = "    t = Tally5()\n    return t.bump(k) + 5\n"
        no_return5 = "    t = Tally5()\n    t.bump(k)\n"
        run2 = "    t = Tally2()\n    return t.bump(k) + 2\n"
        no_return2 = "    t = Tally2()\n    t.bump(k)\n"
        shifted = main.replace(run1, "    u = 1\n    u = u + 2\n    u = u + 3\n    u = u + 4\n    u = u + 5\n" + run1)
        # (what, file, its text); each step's main.zv text is the last one given.
        steps = [
            ("the saved document", "main.zv", main),
            ("a digit in a body", "main.zv", main.replace(run3, "    return t.bump(k) + 34\n")),
            ("the same body again", "main.zv", main.replace(run3, "    return t.bump(k) + 345\n")),
            ("a new string in the body", "main.zv", main.replace(run3, "    print(\"new\")\n    return t.bump(k) + 3\n")),
            ("a type error in the body", "main.zv", main.replace(run3, "    return \"t\" + 3\n")),
            ("the body mended", "main.zv", main),
            ("a missing return in a body", "main.zv", main.replace(run5, no_return5)),
            ("the return put back", "main.zv", main),
            ("two missing returns", "main.zv", main.replace(run5, no_return5).replace(run2, no_return2)),
            ("the first put back", "main.zv", main.replace(run5, no_return5)),
            ("both put back", "main.zv", main),
            ("lines added above the other functions", "main.zv", shifted),
            ("a missing return below them", "main.zv", shifted.replace(run5, no_return5)),
            ("mended", "main.zv", shifted),
            ("back to the saved document", "main.zv", main),
            ("lines added above and a missing return below at once", "main.zv",
             main.replace(run5, no_return5).replace(run1, "    u = 1\n    u = u + 2\n    u = u + 3\n    u = u + 4\n"
                                                   "    u = u + 5\n    u = u + 6\n" + run1)),
            ("mended at once", "main.zv", main),
            ("a signature changed, its caller not", "main.zv",
             main.replace("def run4(k as Int) as Int:", "def run4(k as Int, j as Int) as Int:")),
            ("back again", "main.zv", main),
            ("a field type changed in a class file on disk", "store/Inventory.zv@disk",
             INVENTORY.replace("count as Int = 0", "count as String = \"\"").replace("count = count + n", "count = count")
                      .replace("return count", "return 0")),
            ("a body edited after it", "main.zv", main.replace(run3, "    return t.bump(k) + 36\n")),
            ("the class file put back", "store/Inventory.zv@disk", INVENTORY),
            ("a body edited again", "main.zv", main.replace(run3, "    return t.bump(k) + 37\n")),
            ("a field type changed in another open document", "store/Ledger.zv",
             LEDGER.replace("lines as Int = 0", "lines as String = \"\"")),
            ("the document's body edited after it", "main.zv", main.replace(run3, "    return t.bump(k) + 38\n")),
            ("a field of a class of the document retyped", "main.zv",
             main.replace("class Tally2:\n    total as Int = 0\n", "class Tally2:\n    total as String = \"\"\n")),
            ("the field put back, a body edited", "main.zv", main.replace(run3, "    return t.bump(k) + 39\n")),
            ("the other document mended", "store/Ledger.zv", LEDGER),
            ("a body edited last", "main.zv", main.replace(run3, "    return t.bump(k) + 30\n")),
        ]
        kept = Session(self)
        held = {"main.zv": (main, 1)}
        kept.open("main.zv", main, 1)
        faults = []
        for what, name, text in steps:
            with self.subTest(what):
                if name.endswith("@disk"):
                    self.write(name[:-len("@disk")], text)
                elif name not in held:
                    held[name] = (text, 1)
                    kept.open(name, text, 1)
                elif held[name][0] != text:
                    held[name] = (text, held[name][1] + 1)
                    kept.change(name, text, held[name][1])
                uri = {"textDocument": {"uri": file_uri(self.path("main.zv"))}}
                got = kept.ask("textDocument/diagnostic", uri)
                fresh = Session(self)
                for held_name, (held_text, version) in sorted(held.items()):
                    fresh.open(held_name, held_text, version)
                expected = fresh.ask("textDocument/diagnostic", uri)
                fresh.close()
                self.assertEqual(got, expected)
                faults.append([(item["range"]["start"]["line"], item["message"]) for item in got["items"]])
        kept.close()
        # The faults the steps plant are found, on their lines.
        lines = main.split("\n")
        no_return_line = lines.index("def run5(k as Int) as Int:")
        self.assertEqual([len(found) for found in faults],
                         [0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0],
                         faults)
        self.assertEqual(faults[6][0][0], no_return_line, faults)
        self.assertEqual(faults[8][0][0], lines.index("def run2(k as Int) as Int:"), faults)
        self.assertEqual(faults[9][0][0], no_return_line, faults)
        self.assertEqual(faults[12][0][0], no_return_line + 5, faults)
        self.assertEqual(faults[15][0][0], no_return_line + 6, faults)
        # Most edits left the other definitions' IR out.
        reuse = [line for line in kept.server.stderr_text.splitlines() if line.startswith("IR generation: ")]
        self.assertEqual(len(reuse), 1, kept.server.stderr_text)
        self.assertGreaterEqual(int(reuse[0].split()[2]), 10, reuse[0])

    def test_completion_on_the_edited_line_answers_as_a_fresh_analysis(self):
        """Completion after each edit, at the line just edited: the kept server
        reuses its analysis of the document with that line patched while
        nothing else changed, and must still answer as a fresh one when the
        rest of the document, another open document or a file on disk moved."""
        main = main_text(6)
        run3 = "    return t.bump(k) + 3\n"
        probe = "    v = inv.add(k) + ledger.post(k)\n"
        with_field = main.replace("class Tally3:\n    total as Int = 0\n",
                                  "class Tally3:\n    total as Int = 0\n    extra as Int = 5\n")
        ledger_audit = LEDGER + "\n    audit() as Int:\n        return lines\n"
        # (what, file, its text, main's text, the cursor's needle and shift)
        steps = [
            ("the saved document", "main.zv", main, main, ("t.bump(k) + 3", 2)),
            ("a digit on the cursor line", "main.zv", None, main.replace(run3, "    return t.bump(k) + 34\n"),
             ("t.bump(k) + 34", 2)),
            ("the member half typed", "main.zv", None, main.replace(run3, "    return t.bu\n"), ("    return t.bu\n", len("    return t.bu"))),
            ("another receiver on the line", "main.zv", None, main.replace(run3, "    return Tally2().bump(k)\n"),
             ("Tally2().bump(k)", 9)),
            ("a field added on another line", "main.zv", None,
             with_field.replace(run3, "    return t.bump(k) + 3\n"), ("t.bump(k) + 3", 2)),
            ("the cursor on the probe line", "main.zv", None,
             with_field.replace(probe, "    v = inv.add(k) + ledger.post(k + 1)\n"), ("ledger.post(k + 1)", 7)),
            ("another open document gains a method", "store/Ledger.zv", ledger_audit,
             with_field.replace(probe, "    v = inv.add(k) + ledger.post(k + 1)\n"), ("ledger.post(k + 1)", 7)),
            ("the probe line edited again", "main.zv", None,
             with_field.replace(probe, "    v = inv.add(k) + ledger.post(k + 2)\n"), ("ledger.post(k + 2)", 7)),
            ("the cursor on the inventory", "main.zv", None,
             with_field.replace(probe, "    v = inv.add(k) + ledger.post(k + 3)\n"), ("inv.add", 4)),
            ("a method renamed in a class file on disk", "store/Inventory.zv@disk",
             INVENTORY.replace("    add(n as Int)", "    adjust(n as Int)"),
             with_field.replace(probe, "    v = inv.add(k) + ledger.post(k + 3)\n"), ("inv.add", 4)),
        ]
        kept = Session(self)
        held = {"main.zv": (main, 1)}
        kept.open("main.zv", main, 1)
        offered = []
        for what, name, text, main_now, (needle, shift) in steps:
            with self.subTest(what):
                changes = [(name, text)] if text is not None else []
                changes.append(("main.zv", main_now))
                for changed, changed_text in changes:
                    if changed.endswith("@disk"):
                        self.write(changed[:-len("@disk")], changed_text)
                    elif changed not in held:
                        held[changed] = (changed_text, 1)
                        kept.open(changed, changed_text, 1)
                    elif held[changed][0] != changed_text:
                        held[changed] = (changed_text, held[changed][1] + 1)
                        kept.change(changed, changed_text, held[changed][1])
                line, character = place(main_now, needle, shift)
                position = {"textDocument": {"uri": file_uri(self.path("main.zv"))},
                            "position": {"line": line, "character": character}}
                got = kept.ask("textDocument/completion", position)
                got_report = kept.ask("textDocument/diagnostic", {"textDocument": {"uri": file_uri(self.path("main.zv"))}})
                fresh = Session(self)
                for held_name, (held_text, version) in sorted(held.items()):
                    fresh.open(held_name, held_text, version)
                expected = fresh.ask("textDocument/completion", position)
                expected_report = fresh.ask("textDocument/diagnostic",
                                            {"textDocument": {"uri": file_uri(self.path("main.zv"))}})
                fresh.close()
                self.assertEqual(got, expected)
                self.assertEqual(got_report, expected_report)
                offered.append(sorted(item["label"] for item in got["items"]))
        kept.close()
        # The answers moved with the edits: the new field, the new method, the renamed one.
        self.assertIn("extra", offered[4])
        self.assertNotIn("audit", offered[5])
        self.assertIn("audit", offered[6])
        self.assertIn("add", offered[8])
        self.assertIn("adjust", offered[9])
        self.assertNotIn("add", offered[9])
        # The edits of the cursor line alone were answered from the kept analysis.
        reused = [line for line in kept.server.stderr_text.splitlines() if line.startswith("position analyses: ")]
        self.assertEqual(len(reused), 1, kept.server.stderr_text)
        self.assertGreaterEqual(int(reused[0].split()[2]), 4, reused[0])


BOXES = """class Box<T>:
    item as T

    Box(item as T):
        this.item = item

    twice() as Int:
        return 2

def total(b as Box<Int>) as Int:
    return b.twice() + b.item

print(total(Box<Int>(3)))
"""

FLAGS = """class Flags:
    bits as Object = 12

f = Flags()
f.bits |= 1
print(f.bits)
"""

NESTED = """class Pair<A, B>:
    first as A
    second as B

    Pair(first as A, second as B):
        this.first = first
        this.second = second

class Box<T>:
    item as T
    label as String

    Box(item as T):
        this.item = item
        this.label = "box"

def describe(b as Box<Pair<Int, String>>) as String:
    return b.label + b.item.second

b = Box<Pair<Int, String>>(Pair<Int, String>(1, "one"))
print(describe(b))
print(b.item.first)
"""

SCENE = """class Shape:
    name as String = "s"

class Box<T>:
    item as T

    Box(item as T):
        this.item = item

    all() as T[]:
        return [item]

class Scene:
    shapes as Shape[] = []

    pick() as Shape[]:
        return shapes

def run() as Int:
    s = Scene()
    b = Box<Shape[]>(s.shapes)
    s.pick()
    b.all()
    return 0
"""

CRATE = """# A generic class of a package.

package shelf

public class Crate<T>:
    item as T

    Crate(item as T):
        this.item = item
"""

OPENED_CRATE = """package shelf

public class Crate<T>:
    item as T

    Crate(item as T):
        this.item = item

    open() as T:
        return item
"""

BOXED_CRATE_USER = """import shelf

class Box<T>:
    item as T
    count as Int

    Box(item as T):
        this.item = item
        this.count = 1

def weigh(c as Crate<Box<Int>>) as Int:
    return c.item.item + c.open().count

print(weigh(Crate<Box<Int>>(Box<Int>(4))))
"""

LABELLED_SHELVES = """class Shelf<T>:
    tag as String
    Shelf(tag as String):
        this.tag = tag
    describe() as String:
        return "shelf " + tag

class LabelledShelf<T, L> extends Shelf<T>:
    mark as L
    LabelledShelf(tag as String, mark as L):
        super(tag)
        this.mark = mark
    describe() as String:
        return "labelled " + super.describe()
"""

MARKS_USER = """class Jar:
    n as Int
    Jar(n as Int):
        this.n = n

s = Shelf<Int>("ints")
marks = LabelledShelf<String, Jar>("words", Jar(9))
print(marks.describe(), marks.mark.n)
"""

TOOLS = """import zolv.collections

class Tools:
    static firstOf<T>(items as ArrayList<T>) as T:
        return items[0]
"""

TOOLS_USER = """xs = [1, 2, 3]
print(Tools.firstOf<Int>(xs))
"""

SHELF_OF_SLOTS = """package shelf

public class Shelf<T>:
    class Slot<U>:
        item as U
        Slot(item as U):
            this.item = item
    first as Slot<T>
    Shelf(x as T):
        this.first = Slot<T>(x)
    slot() as Slot<T>:
        return Slot<T>(this.first.item)
"""

SLOTS_USER = """import shelf

s = Shelf<Int>(6)
print(s.slot().item + 1)
t = Shelf<String>("q")
print(t.first.item + "r")
"""

OWN_BOXES = """import zolv.collections

class Box<T>:
    item as T
    Box(item as T):
        this.item = item
    wrapped<U>(f as (T) -> U) as ArrayList<U>:
        return wrap<U>(f(item))

def wrap<V>(v as V) as ArrayList<V>:
    return [v]

def show<V>(xs as ArrayList<V>) as String:
    return str(xs.size) + "=" + str(xs[0])

b = Box<Int>(3)
print(b.wrapped<String>(lambda (x as Int): "n" + x))
print(show(wrap<Int>(9)))
"""

RACK = """import zolv.collections

class Rack:
    n as Int
    Rack():
        this.n = 0
    pile<U>(x as U, under as ArrayList<U> = ArrayList<U>()) as ArrayList<U>:
        under.add(x)
        return under
    static fresh<U>(x as U, into as ArrayList<U> = ArrayList<U>()) as Int:
        into.add(x)
        return into.size()
"""

RACK_USER = """r = Rack()
print(r.pile(8))
print(r.pile("p"))
print(Rack.fresh(1.5))
"""

SPREADS = """# Two generic methods whose lambdas sit, once this comment's
# three lines are deleted, on the lines where the
# other's sat.
import zolv.collections

def twice<T>(x as T) as ArrayList<T>:
    return [x, x]

def tagged<T>(x as T, tag as String) as String:
    return tag + ":" + str(x)

class Box:
    spread<U>(u as U) as ArrayList<U>:
        f = lambda (y as U) as ArrayList<U>: twice(y)
        return f(u)
    static label<U>(u as U) as String:
        f = lambda (y as U) as String: tagged(y, "s")
        return f(u)

print(Box().spread(3))
print(Box.label(4))
"""

TAGGED_CRATES = """class Tag:
    label as String
    Tag(label as String):
        this.label = label

class Box<T>:
    item as T
    Box(item as T):
        this.item = item

class Crate<T>:
    inner as Box<T>
    Crate(inner as Box<T>):
        this.inner = inner

c = Crate<Tag>(Box<Tag>(Tag("a")))
print(c.inner.item.label)
"""

CRATE_USER = """import shelf

c = Crate<Int>(7)
print(c.item)
"""


class WhatOtherProcessesAndDocumentsChange(ProjectCase):
    """A kept server against a fresh one (and `zolvw -c` in a cache of its
    own) after another process compiled in the server's cache, after fields
    of generic classes were deleted and after a class file's declaration
    lines, its type parameter or a script's import line were edited in the
    editor."""

    def diagnostics(self, session, name):
        answer = session.ask("textDocument/diagnostic", {"textDocument": {"uri": file_uri(self.path(name))}})
        return [(d["message"], d["range"]["start"]["line"], d["range"]["start"]["character"]) for d in answer["items"]]

    def fresh(self, held):
        session = Session(self)
        for name, text in sorted(held.items()):
            session.open(name, text, 1)
        found = {name: self.diagnostics(session, name) for name in held}
        session.close()
        return found

    def compile_error(self, name, shared_cache=False):
        """`zolvw -c` on the saved files, in a cache of its own unless it shares
        the server's: the script's fault's message, 0-based line and column."""
        env = dict(self.env)
        if not shared_cache:
            env["ZOLV_CACHE_HOME"] = tempfile.mkdtemp(prefix="cache-", dir=self.dir)
        run = subprocess.run([ZOLVW, "-c", "-o", os.path.join(self.dir, "out.o"), self.path(name)], cwd=self.root,
                             env=env, capture_output=True, text=True, errors="replace", timeout=120)
        if run.returncode == 0:
            return None
        found = re.search(r"\w+: (.*)\n\s+at .*\((.*) \[column (\d+), line (\d+)\]\)", run.stderr)
        self.assertIsNotNone(found, run.stderr)
        message, where, column, line = found.groups()
        if where != name:
            # A fault in another file leads the script's message with its place.
            return ("%s:%s:%s: %s" % (where, line, column, message), 0, 0)
        return (message, int(line) - 1, int(column) - 1)

    def test_a_compile_beside_the_editor_leaves_no_stale_generic_instance(self):
        # The user compiles the saved file in a terminal, then deletes a
        # method in the editor: its call is a fault, as in a fresh compile.
        self.write("my-app.zv", BOXES)
        kept = Session(self)
        kept.open("my-app.zv", BOXES, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        self.assertIsNone(self.compile_error("my-app.zv", shared_cache=True))
        edited = BOXES.replace("    twice() as Int:\n        return 2\n", "")
        kept.change("my-app.zv", edited, 2)
        got = self.diagnostics(kept, "my-app.zv")
        self.write("my-app.zv", edited)
        expected = [self.compile_error("my-app.zv")]
        self.assertEqual(expected, [("Unknown method Box<Int>.twice", 8, 11)])
        self.assertEqual(got, expected)
        self.assertEqual(got, self.fresh({"my-app.zv": edited})["my-app.zv"])
        kept.close()

    def test_a_class_file_changed_on_disk_under_its_instances(self):
        # Crate<Box<Int>> made while the class file had a method; the method
        # deleted on disk, and another process compiles in the server's cache
        # (writing the instance anew): the call is a fault, as in a compile.
        self.write("shelf/Crate.zv", OPENED_CRATE)
        self.write("my-app.zv", BOXED_CRATE_USER)
        kept = Session(self)
        kept.open("my-app.zv", BOXED_CRATE_USER, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        self.write("shelf/Crate.zv", OPENED_CRATE.replace("\n    open() as T:\n        return item\n", "\n"))
        self.assertIsNotNone(self.compile_error("my-app.zv", shared_cache=True))
        kept.server.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": file_uri(self.path("shelf/Crate.zv")), "type": 2}]})
        got = self.diagnostics(kept, "my-app.zv")
        expected = [self.compile_error("my-app.zv")]
        self.assertEqual(expected, [("Unknown type for member access", 11, 34)])
        self.assertEqual(got, expected)
        self.assertEqual(got, self.fresh({"my-app.zv": BOXED_CRATE_USER})["my-app.zv"])
        kept.close()

    def nested_class_changed_on_disk(self, before):
        # Slot<Int> of Shelf<Int> made from the class as it was; the nested
        # class's field deleted on disk: its first use is the fault a compile
        # finds, not the other instance's use below it.
        self.write("shelf/Shelf.zv", SHELF_OF_SLOTS)
        self.write("my-app.zv", SLOTS_USER)
        kept = Session(self)
        kept.open("my-app.zv", SLOTS_USER, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        if before == "completion":
            self.assertIn("item", self.completion_labels(kept, "my-app.zv", SLOTS_USER, "s.slot()."))
        self.write("shelf/Shelf.zv", SHELF_OF_SLOTS.replace("        item as U\n", ""))
        if before == "compile":
            self.assertIsNotNone(self.compile_error("my-app.zv", shared_cache=True))
        kept.server.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": file_uri(self.path("shelf/Shelf.zv")), "type": 2}]})
        got = self.diagnostics(kept, "my-app.zv")
        expected = [self.compile_error("my-app.zv")]
        self.assertEqual(expected, [("Unknown member shelf.Shelf<Int>.Slot<Int>.item", 3, 14)])
        self.assertEqual(got, expected)
        self.assertEqual(got, self.fresh({"my-app.zv": SLOTS_USER})["my-app.zv"])
        kept.close()

    def test_a_nested_class_changed_on_disk_after_a_completion_made_its_instances(self):
        self.nested_class_changed_on_disk("completion")

    def test_a_nested_class_changed_on_disk_then_compiled_by_another_process(self):
        self.nested_class_changed_on_disk("compile")

    def test_a_generic_methods_body_broken_on_disk(self):
        # Tools.firstOf<Int> specialised from the class file; its body broken
        # on disk, then mended: the script's fault is the one a compile finds.
        self.write("Tools.zv", TOOLS)
        self.write("my-app.zv", TOOLS_USER)
        broken = TOOLS.replace("return items[0]", "return (items[0]")
        fault = [("Tools.zv:5:8: '(' opened here is not closed", 0, 0)]
        kept = Session(self)
        kept.open("my-app.zv", TOOLS_USER, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        for on_disk, expected in ((broken, fault), (TOOLS, [])):
            with self.subTest(broken=on_disk == broken):
                self.write("Tools.zv", on_disk)
                kept.server.notify("workspace/didChangeWatchedFiles", {"changes": [
                    {"uri": file_uri(self.path("Tools.zv")), "type": 2}]})
                got = self.diagnostics(kept, "my-app.zv")
                compiled = self.compile_error("my-app.zv")
                self.assertEqual([compiled] if compiled else [], expected)
                self.assertEqual(got, expected)
        kept.close()

    def test_an_unsaved_class_file_and_another_server_on_the_same_texts(self):
        # LabelledShelf<String, Jar> made by a definition request from the
        # saved class file; its override deleted in the editor, and a second
        # server on the same texts writes the instance anew in the cache: the
        # method is the base class's, as that server says.
        self.write("Shelf.zv", LABELLED_SHELVES)
        self.write("my-app.zv", MARKS_USER)
        unsaved = LABELLED_SHELVES.replace('    describe() as String:\n        return "labelled " + super.describe()\n', "")

        def owners(session):
            line, character = place(MARKS_USER, "print(marks.", len("print(marks."))
            answer = session.ask("textDocument/completion", {"textDocument": {"uri": file_uri(self.path("my-app.zv"))},
                                                             "position": {"line": line, "character": character}})
            items = answer["items"] if isinstance(answer, dict) else answer
            return {item["label"]: item["labelDetails"]["description"] for item in items
                    if item["label"] in ("describe", "mark", "tag")}

        kept = Session(self)
        kept.open("my-app.zv", MARKS_USER, 1)
        line, character = place(MARKS_USER, "this.n = n", len("this.n = "))
        self.assertEqual(kept.ask("textDocument/definition", {"textDocument": {"uri": file_uri(self.path("my-app.zv"))},
                                                             "position": {"line": line, "character": character}}),
                         {"uri": file_uri(self.path("my-app.zv")),
                          "range": {"start": {"line": 2, "character": 8}, "end": {"line": 2, "character": 9}}})
        kept.open("Shelf.zv", unsaved, 1)
        other = Session(self)
        other.open("Shelf.zv", unsaved, 1)
        other.open("my-app.zv", MARKS_USER, 1)
        expected = {"describe": "Shelf", "mark": "LabelledShelf", "tag": "Shelf"}
        self.assertEqual(owners(other), expected)
        other.close()
        self.assertEqual(owners(kept), expected)
        kept.close()

    def completion_labels(self, session, name, text, needle):
        line, character = place(text, needle, len(needle))
        answer = session.ask("textDocument/completion", {"textDocument": {"uri": file_uri(self.path(name))},
                                                         "position": {"line": line, "character": character}})
        items = answer["items"] if isinstance(answer, dict) else answer
        return sorted(item["label"] for item in items)

    def test_details_name_a_scripts_classes_as_it_writes_them(self):
        self.write("my-app.zv", SCENE)
        kept = Session(self)
        kept.open("my-app.zv", SCENE, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        shown = {}
        for needle in ("s.", "b."):
            line, character = place(SCENE, "    %spick" % needle if needle == "s." else "    %sall" % needle, 4 + len(needle))
            answer = kept.ask("textDocument/completion", {"textDocument": {"uri": file_uri(self.path("my-app.zv"))},
                                                          "position": {"line": line, "character": character}})
            items = answer["items"] if isinstance(answer, dict) else answer
            shown.update({needle + item["label"]: (item["detail"], item["labelDetails"]["description"])
                          for item in items})
        self.assertEqual({key: shown[key] for key in ("s.shapes", "s.pick", "b.item", "b.all")},
                         {"s.shapes": ("shapes as Shape[]", "Scene"), "s.pick": ("pick() as Shape[]", "Scene"),
                          "b.item": ("item as Shape[]", "Box"), "b.all": ("all() as Shape[][]", "Box")})
        kept.close()

    def test_fields_deleted_from_nested_generic_classes(self):
        # Box<Pair<Int, String>>: a field of the outer class, then one of the
        # inner, deleted unsaved; each use is a fault and completion offers
        # the fields that are left, as a fresh server and a compile say.
        self.write("my-app.zv", NESTED)
        kept = Session(self)
        kept.open("my-app.zv", NESTED, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        self.assertIn("label", self.completion_labels(kept, "my-app.zv", NESTED, "return b."))
        self.assertIn("second", self.completion_labels(kept, "my-app.zv", NESTED, "b.item."))
        no_label = NESTED.replace("    label as String\n", "").replace('        this.label = "box"\n', "")
        no_second = NESTED.replace("    second as B\n", "").replace("        this.second = second\n", "")
        steps = [(no_label, "return b.", "label", ("Unknown member Box<Pair<Int, String>>.label", 15, 11)),
                 (no_second, "b.item.", "second", ("Unknown member Pair<Int, String>.second", 15, 21))]
        for version, (text, needle, gone, fault) in enumerate(steps, 2):
            with self.subTest(gone=gone):
                kept.change("my-app.zv", text, version)
                got = self.diagnostics(kept, "my-app.zv")
                offered = self.completion_labels(kept, "my-app.zv", text, needle)
                self.write("my-app.zv", text)
                compiled = self.compile_error("my-app.zv")
                fresh = Session(self)
                fresh.open("my-app.zv", text, 1)
                expected = (self.diagnostics(fresh, "my-app.zv"), self.completion_labels(fresh, "my-app.zv", text, needle))
                fresh.close()
                self.assertEqual(compiled, fault)
                self.assertEqual(got, [compiled])
                self.assertEqual((got, offered), expected)
                self.assertNotIn(gone, offered)
        kept.close()

    def test_a_compile_beside_the_editor_keeps_generic_defaults_typed(self):
        # The saved script compiled in a terminal into the server's cache,
        # which keeps the specialisations of a class file's generic methods;
        # a server started then reads them back with defaults that name the
        # methods' type parameters: no fault, as in a compile.
        self.write("Rack.zv", RACK)
        self.write("my-app.zv", RACK_USER)
        self.assertIsNone(self.compile_error("my-app.zv", shared_cache=True))
        kept = Session(self)
        kept.open("my-app.zv", RACK_USER, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        kept.close()

    def test_a_compile_beside_the_editor_leaves_no_stale_object(self):
        # The saved script compiled in a terminal into the server's cache,
        # then its class's body broken in the editor: the object's
        # declarations are not the open text's.
        self.write("my-app.zv", FLAGS)
        kept = Session(self)
        kept.open("my-app.zv", FLAGS, 1)
        self.assertIn("bits", self.completion_labels(kept, "my-app.zv", FLAGS, "print(f."))
        self.assertIsNone(self.compile_error("my-app.zv", shared_cache=True))
        broken = FLAGS.replace("    bits as Object = 12\n\n", "")
        kept.change("my-app.zv", broken, 2)
        got = (self.diagnostics(kept, "my-app.zv"), self.completion_labels(kept, "my-app.zv", broken, "print(f."))
        fresh = Session(self)
        fresh.open("my-app.zv", broken, 1)
        expected = (self.diagnostics(fresh, "my-app.zv"), self.completion_labels(fresh, "my-app.zv", broken, "print(f."))
        fresh.close()
        self.write("my-app.zv", broken)
        compiled = self.compile_error("my-app.zv")
        self.assertEqual(compiled[0], "Type body must contain at least one indented declaration or 'pass' statement")
        self.assertEqual(got[0], [compiled])
        self.assertNotIn("bits", got[1])
        self.assertEqual(got, expected)
        kept.close()

    def crate_member_details(self, session, text):
        line, character = place(text, "return c.", len("return c."))
        answer = session.ask("textDocument/completion", {"textDocument": {"uri": file_uri(self.path("my-app.zv"))},
                                                         "position": {"line": line, "character": character}})
        return sorted(item["detail"] for item in answer["items"] if item["labelDetails"]["description"] == "Crate")

    def test_a_class_files_type_parameter_renamed_in_the_editor(self):
        # Crate<Box<Int>> made while the class read Crate<T>; its parameter
        # renamed unsaved, first alone (the members still name T, now no
        # parameter), then everywhere, then back: the members' types are
        # those of a fresh server, and so is the script's fault.
        self.write("shelf/Crate.zv", OPENED_CRATE)
        self.write("my-app.zv", BOXED_CRATE_USER)
        boxed = ["item as Box<Int>", "open() as Box<Int>"]
        steps = [
            ("the parameter alone", OPENED_CRATE.replace("Crate<T>", "Crate<U>"), ["item as T", "open() as T"],
             [("Cannot access member on non-object type T", 11, 11)]),
            ("every use", OPENED_CRATE.replace("T", "U"), boxed, []),
            ("back to T", OPENED_CRATE, boxed, []),
        ]
        kept = Session(self)
        kept.open("my-app.zv", BOXED_CRATE_USER, 1)
        self.assertEqual(self.crate_member_details(kept, BOXED_CRATE_USER), boxed)
        kept.open("shelf/Crate.zv", OPENED_CRATE, 1)
        for version, (what, text, details, faults) in enumerate(steps, 2):
            with self.subTest(what):
                kept.change("shelf/Crate.zv", text, version)
                got = (self.crate_member_details(kept, BOXED_CRATE_USER), self.diagnostics(kept, "my-app.zv"))
                fresh = Session(self)
                fresh.open("my-app.zv", BOXED_CRATE_USER, 1)
                fresh.open("shelf/Crate.zv", text, 1)
                expected = (self.crate_member_details(fresh, BOXED_CRATE_USER), self.diagnostics(fresh, "my-app.zv"))
                fresh.close()
                self.write("shelf/Crate.zv", text)
                compiled = self.compile_error("my-app.zv")
                self.assertEqual([compiled] if compiled else [], faults)
                self.assertEqual(expected, (details, faults))
                self.assertEqual(got, expected)
        kept.close()

    def test_a_scripts_generic_code_edited_in_the_editor(self):
        # The script's generic methods specialised from its saved text; then
        # edited unsaved and put back: the faults of a fresh server.
        unimported = OWN_BOXES.replace("import zolv.collections\n", "")
        uncommented = SPREADS.split("\n", 3)[3]
        cases = [
            # The collections' import deleted: the first call that needs it.
            ("an import line deleted", OWN_BOXES, unimported,
             [("Error in my-app.zv [column 7, line 16], near b.wrapped<String>: Unknown generic type ArrayList",
               15, 6)]),
            # Lines deleted above: each lambda of the methods now sits where
            # the other's sat.
            ("comment lines deleted above", SPREADS, uncommented, []),
        ]
        for what, saved, edited, expected in cases:
            with self.subTest(what):
                self.write("my-app.zv", saved)
                kept = Session(self)
                kept.open("my-app.zv", saved, 1)
                self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
                kept.change("my-app.zv", edited, 2)
                got = self.diagnostics(kept, "my-app.zv")
                kept.change("my-app.zv", saved, 3)
                put_back = self.diagnostics(kept, "my-app.zv")
                kept.close()
                self.assertEqual(self.fresh({"my-app.zv": edited})["my-app.zv"], expected)
                self.assertEqual((got, put_back), (expected, []))

    def definition(self, session, name, text, needle, shift):
        line, character = place(text, needle, shift)
        return session.ask("textDocument/definition", {"textDocument": {"uri": file_uri(self.path(name))},
                                                       "position": {"line": line, "character": character}})

    def test_a_definition_through_fields_of_generic_instances_asked_first(self):
        # A member reached through fields of two generic instances, asked
        # before anything else loaded them: the field of the script's class.
        self.write("my-app.zv", TAGGED_CRATES)
        session = Session(self)
        session.open("my-app.zv", TAGGED_CRATES, 1)
        self.assertEqual(self.definition(session, "my-app.zv", TAGGED_CRATES, "item.label", 6),
                         {"uri": file_uri(self.path("my-app.zv")),
                          "range": {"start": {"line": 1, "character": 4}, "end": {"line": 1, "character": 9}}})
        session.close()

    def test_a_class_files_declaration_lines_edited_in_the_editor(self):
        # The class file's package line, then its class's header, broken and
        # mended, unsaved: the script's fault is the one of a fresh compile
        # of the same texts.
        self.write("shelf/Crate.zv", CRATE)
        self.write("my-app.zv", CRATE_USER)
        kept = Session(self)
        kept.open("my-app.zv", CRATE_USER, 1)
        kept.open("shelf/Crate.zv", CRATE, 1)
        self.assertEqual(self.diagnostics(kept, "my-app.zv"), [])
        edits = [CRATE.replace("package shelf", "package  = shelf"), CRATE,
                 CRATE.replace("    item as T\n", "    item as T\n    xs = [\"v]\n"),
                 CRATE.replace("    item as T\n", "    item as T\n    xs = [\"v]\n").replace("class Crate<T>", "class Cra\"te<T>"),
                 CRATE]
        for version, text in enumerate(edits, 2):
            with self.subTest(version=version):
                kept.change("shelf/Crate.zv", text, version)
                got = {name: self.diagnostics(kept, name) for name in ("my-app.zv", "shelf/Crate.zv")}
                self.write("shelf/Crate.zv", text)
                compiled = self.compile_error("my-app.zv")
                self.assertEqual(got["my-app.zv"], [compiled] if compiled else [])
                self.assertEqual(got, self.fresh({"my-app.zv": CRATE_USER, "shelf/Crate.zv": text}))
        self.assertEqual(compiled, None)
        kept.close()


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
