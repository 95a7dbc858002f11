"""Completion and go-to-definition through the real server on the workspace
of workspace/: two packages (shapes with a class of every member kind and a
generic class, util with a class of statics) and a program using them.

    python3 test_features.py --zolvw PATH [unittest options]
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import LspServer, file_uri  # noqa: E402

ZOLVW = None
HERE = os.path.dirname(os.path.abspath(__file__))


def place(text, needle, nth=1, shift=0):
    """The 0-based line and UTF-16 character of the nth occurrence of needle, plus shift."""
    at = -1
    for _ in range(nth):
        at = text.index(needle, at + 1)
    at += shift
    line = text.count("\n", 0, at)
    start = text.rfind("\n", 0, at) + 1
    return line, len(text[start:at].encode("utf-16-le")) // 2


class WorkspaceCase(unittest.TestCase):
    """One server for the whole class, on a copy of the workspace."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zolv-lsp-features-")
        cls.root = os.path.join(cls.dir, "workspace")
        shutil.copytree(os.path.join(HERE, "workspace"), cls.root)
        env = dict(os.environ)
        env["ZOLV_CACHE_HOME"] = os.path.join(cls.dir, ".cache")
        cls.server = LspServer(ZOLVW, cls.root, env=env)
        cls.server.__enter__()
        response = cls.server.request("initialize", {"processId": None, "rootUri": file_uri(cls.root),
                                                     "capabilities": {}})
        assert "result" in response, response
        cls.server.notify("initialized", {})
        cls.app = os.path.join(cls.root, "my-app.zv")
        with open(cls.app, encoding="utf-8") as source:
            cls.text = source.read()
        cls.uri = file_uri(cls.app)
        cls.server.notify("textDocument/didOpen", {"textDocument": {"uri": cls.uri, "languageId": "zolv",
                                                                    "version": 1, "text": cls.text}})

    @classmethod
    def tearDownClass(cls):
        try:
            cls.server.request("shutdown")
            cls.server.notify("exit")
            assert cls.server.wait() == 0
        finally:
            cls.server.kill()
            shutil.rmtree(cls.dir, ignore_errors=True)

    def ask(self, method, params):
        response = self.server.request(method, params)
        self.assertNotIn("error", response, response)
        return response["result"]

    def definition(self, needle, nth=1, shift=0, uri=None):
        line, character = place(self.text, needle, nth, shift)
        return self.ask("textDocument/definition", {"textDocument": {"uri": uri or self.uri},
                                                    "position": {"line": line, "character": character}})

    def location(self, path, line, character, width):
        return {"uri": file_uri(path), "range": {"start": {"line": line, "character": character},
                                                 "end": {"line": line, "character": character + width}}}


class Definitions(WorkspaceCase):
    def test_locals_parameters_and_members_of_this_file(self):
        cases = [
            # (needle, nth, shift, declaration line, character, width)
            ("return message", 1, 7, 4, 4, 7),       # a local variable
            ("+ who", 1, 4, 3, 10, 3),               # a parameter, cursor just after the name
            ("return report", 1, 8, 24, 4, 6),       # a method of the enclosing class
            ("greet(\"you\")", 1, 0, 3, 4, 5),       # a top-level function
            ("= Tally()", 1, 4, 17, 6, 5),           # a class of this file
            ("tally.add", 1, 7, 20, 4, 3),           # a member after a receiver of a class of this file
        ]
        for needle, nth, shift, line, character, width in cases:
            with self.subTest(needle=needle):
                self.assertEqual(self.definition(needle, nth, shift),
                                 self.location(self.app, line, character, width))

    def test_members_and_classes_of_other_files(self):
        shape = os.path.join(self.root, "shapes", "Shape.zv")
        box = os.path.join(self.root, "shapes", "Box.zv")
        labels = os.path.join(self.root, "util", "Labels.zv")
        cases = [
            ("shape.describe", 1, 8, shape, 13, 4, 8),   # an instance method in another file
            ("Shape.make", 1, 7, shape, 22, 11, 4),      # a static method after a type name
            ("cube\").name", 1, 8, shape, 4, 11, 4),     # a field after a call
            ("= Shape(", 1, 3, shape, 3, 13, 5),         # a class name
            ("box.peek", 1, 5, box, 9, 4, 4),            # a generic instance's member: the generic source
            ("Labels.tag", 1, 2, labels, 3, 13, 6),      # a class of the other package
            ("Labels.tag", 1, 8, labels, 4, 11, 3),
            ("ring.describe", 1, 6, shape, 13, 4, 8),    # inherited: the ancestor declares it
            ("ring.radius", 1, 6, os.path.join(self.root, "shapes", "Circle.zv"), 4, 4, 6),
        ]
        for needle, nth, shift, path, line, character, width in cases:
            with self.subTest(needle=needle, shift=shift):
                self.assertEqual(self.definition(needle, nth, shift), self.location(path, line, character, width))

    def test_no_location(self):
        self.assertIsNone(self.definition("(1, 2", 1, 3))   # between a comma's blank and a digit: no identifier
        self.assertIsNone(self.definition("print(shape.sum", 1, 5))  # a built-in without a source
        self.assertIsNone(self.definition("\"hello \"", 1, 2))  # a word in a string names nothing
        bad = [
            None,
            {},
            {"textDocument": {"uri": self.uri}},
            {"textDocument": {"uri": self.uri}, "position": {"line": -1, "character": 0}},
            {"textDocument": {"uri": self.uri}, "position": {"line": 0, "character": "1"}},
            {"textDocument": {"uri": self.uri}, "position": {"line": 0.5, "character": 0}},
            {"textDocument": {"uri": self.uri}, "position": {"line": 900, "character": 0}},
            {"textDocument": {"uri": file_uri(os.path.join(self.root, "missing.zv"))},
             "position": {"line": 0, "character": 0}},
        ]
        for params in bad:
            with self.subTest(params=params):
                self.assertIsNone(self.ask("textDocument/definition", params))

    def test_a_document_that_does_not_parse(self):
        uri = file_uri(os.path.join(self.root, "broken.zv"))
        text = "value = 3\nprint(value\n\tif x = :\n"
        self.server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv",
                                                                     "version": 1, "text": text}})
        try:
            for line, character in [(1, 8), (2, 2), (0, 2)]:
                with self.subTest(line=line):
                    result = self.ask("textDocument/definition", {"textDocument": {"uri": uri},
                                                                  "position": {"line": line, "character": character}})
                    self.assertTrue(result is None or result["uri"] == uri, result)
        finally:
            self.server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        # The server goes on serving.
        self.assertEqual(self.definition("return message", 1, 7), self.location(self.app, 4, 4, 7))


class Completion(WorkspaceCase):
    def complete(self, needle, nth=1, shift=0, uri=None):
        line, character = place(self.text, needle, nth, shift)
        result = self.ask("textDocument/completion", {"textDocument": {"uri": uri or self.uri},
                                                      "position": {"line": line, "character": character}})
        self.assertIs(result["isIncomplete"], False)
        return result["items"]

    def labels(self, items):
        return [(item["label"], item["detail"], item["sortText"]) for item in items]

    def test_after_an_instance_its_instance_members(self):
        items = self.complete("shape.describe", 1, 6)
        self.assertEqual(self.labels(items), [
            ("area", "area as Double", "0_area"),
            # Every class inherits the members of Object.
            ("deepCopy", "deepCopy() as Object", "0_deepCopy"),
            # Two overloads on one member page: one item, the first collected.
            ("describe", "describe() as String", "0_describe"),
            ("hash", "hash() as Long", "0_hash"),
            ("level", "signal property level as Double", "0_level"),
            ("name", "name as String", "0_name"),
            ("same", "same(value as T) as T", "0_same"),
            ("sum", "sum(values ... as Int) as Int", "0_sum"),
            ("toDict", "toDict() as SortedMap<String, Object>", "0_toDict"),
            ("toString", "toString() as String", "0_toString"),
        ])
        self.assertEqual([item["kind"] for item in items], [10, 2, 2, 2, 10, 5, 2, 2, 2, 2])
        self.assertEqual([item["labelDetails"]["description"] for item in items if item["label"] in
                          ("deepCopy", "hash", "toDict", "toString")], ["Object"] * 4)
        docs = os.path.join(self.root, "docs", "api")
        describe = items[2]
        self.assertEqual(describe["labelDetails"], {"description": "Shape"})
        self.assertEqual(describe["data"], {
            "declaringPackage": "shapes",
            "packageDocumentationUri": file_uri(os.path.join(docs, "packages", "shapes", "package-summary.html")),
            "typeDocumentationUri": file_uri(os.path.join(docs, "packages", "shapes", "Shape.html")),
            "memberDocumentationUri": file_uri(os.path.join(docs, "members", "Shape-describe.html")),
        })

        def command(path):
            from urllib.parse import quote
            return "command:zolv.openDocumentation?" + quote('["%s"]' % file_uri(path), safe="-._~")
        self.assertEqual(describe["documentation"], {"kind": "markdown", "value":
                         "[shapes](%s).[Shape](%s).[describe](%s)" % (
                             command(os.path.join(docs, "packages", "shapes", "package-summary.html")),
                             command(os.path.join(docs, "packages", "shapes", "Shape.html")),
                             command(os.path.join(docs, "members", "Shape-describe.html")))})
        # A member without a page of its own links its type only.
        self.assertTrue(items[0]["documentation"]["value"].endswith(").area"), items[0])

    def test_prefix_statics_and_private_members(self):
        self.assertEqual(self.labels(self.complete("shape.describe", 1, 8)),
                         [("deepCopy", "deepCopy() as Object", "0_deepCopy"),
                          ("describe", "describe() as String", "0_describe")])
        self.assertEqual(self.labels(self.complete("Shape.make", 1, 6)), [
            ("count", "count as Int", "0_count"),
            ("make", "make(name as String) as Shape", "0_make"),
        ])
        # Inside the class its private members come too, ranked last.
        self.assertEqual([(label, sort) for label, _, sort in self.labels(self.complete("this.total", 1, 5))],
                         [("add", "0_add"), ("deepCopy", "0_deepCopy"), ("hash", "0_hash"), ("report", "0_report"),
                          ("toDict", "0_toDict"), ("toString", "0_toString"), ("total", "0_total"),
                          ("hush", "1_hush")])
        # A generic instance shows its type argument.
        details = [detail for _, detail, _ in self.labels(self.complete("box.peek", 1, 4))]
        self.assertIn("peek() as String", details)

    def test_a_generic_instance_offers_its_members_once(self):
        # Two instances of one generic class are loaded: Pair<Int>'s members
        # are its own, once each, its field typed like its methods.
        uri = file_uri(os.path.join(self.root, "pairs.zv"))
        text = ("class Pair<T>:\n    first as T\n    Pair(first as T):\n        this.first = first\n"
                "    get() as T:\n        return first\n    put(v as T):\n        first = v\n\n"
                "other = Pair<Object>(\"o\")\npair = Pair<Int>(1)\nprint(pair.get())\n")
        self.server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv",
                                                                     "version": 1, "text": text}})
        try:
            line, character = place(text, "pair.get", 1, 5)
            result = self.ask("textDocument/completion", {"textDocument": {"uri": uri},
                                                          "position": {"line": line, "character": character}})
            self.assertEqual([(item["label"], item["detail"]) for item in result["items"]], [
                ("deepCopy", "deepCopy() as Object"),
                ("first", "first as Int"),
                ("get", "get() as Int"),
                ("hash", "hash() as Long"),
                ("put", "put(v as Int) as Void"),
                ("toDict", "toDict() as SortedMap<String, Object>"),
                ("toString", "toString() as String"),
            ])
        finally:
            self.server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})

    def test_inherited_members(self):
        labels = [label for label, _, _ in self.labels(self.complete("ring.describe", 1, 5))]
        self.assertEqual(labels, ["area", "deepCopy", "describe", "hash", "level", "name", "radius", "same", "sum",
                                  "toDict", "toString"])

    def test_import_segments(self):
        uri = file_uri(os.path.join(self.root, "imports.zv"))
        text = "import zolv.coll\nimport zolv.\nimport \nimport sha\nimport zolv.c$\n"
        self.server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv",
                                                                     "version": 1, "text": text}})
        try:
            def labels(line, character):
                result = self.ask("textDocument/completion", {"textDocument": {"uri": uri},
                                                              "position": {"line": line, "character": character}})
                return [(item["label"], item["detail"]) for item in result["items"]]
            self.assertEqual(labels(0, 16), [("collections", "package zolv.collections")])
            children = [label for label, _ in labels(1, 12)]
            self.assertIn("collections", children)
            self.assertEqual(children, sorted(set(children)))
            self.assertEqual(labels(2, 7), [])
            self.assertEqual(labels(3, 10), [("shapes", "package shapes")])
            self.assertEqual(labels(4, 14), [])
        finally:
            self.server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})

    def test_empty_answers(self):
        empty = {"isIncomplete": False, "items": []}
        bad = [
            None,
            {},
            {"textDocument": {"uri": self.uri}},
            {"textDocument": {"uri": self.uri}, "position": {"line": -1, "character": 0}},
            {"textDocument": {"uri": self.uri}, "position": {"line": 0, "character": "1"}},
            {"textDocument": {"uri": self.uri}, "position": {"line": 900, "character": 0}},
            {"textDocument": {"uri": file_uri(os.path.join(self.root, "missing.zv"))},
             "position": {"line": 0, "character": 0}},
        ]
        for params in bad:
            with self.subTest(params=params):
                self.assertEqual(self.ask("textDocument/completion", params), empty)
        self.assertEqual(self.complete("greet(\"you\")", 1, 3), [])  # no member access
        uri = file_uri(os.path.join(self.root, "broken.zv"))
        query = ("import zolv.data\n\nclass Customer:\n    @Id\n    id as Long = 0\n    priority as Int = 0\n\n"
                 "def report(em as EntityManager):\n    rows = query (em):\n        from Customer\n        where pr\n")
        for text in ["nothing = (\nnothing.\n", "x = 1\n\tx.\n", "unknown.\n", query]:
            self.server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv",
                                                                         "version": 1, "text": text}})
            line = text.count("\n") - 1
            with self.subTest(text=text):
                result = self.ask("textDocument/completion", {"textDocument": {"uri": uri},
                                                              "position": {"line": line, "character": 99}})
                if text == query:
                    # The clause line of a query completes the entity's members.
                    self.assertEqual([item["label"] for item in result["items"]], ["priority"])
                else:
                    self.assertEqual(result, empty)
            self.server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertTrue(self.complete("shape.describe", 1, 6))  # the server goes on serving


def main():
    global ZOLVW
    args = sys.argv[1:]
    if "--zolvw" in args:
        at = args.index("--zolvw")
        ZOLVW = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not ZOLVW:
        sys.exit("usage: test_features.py --zolvw PATH")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
