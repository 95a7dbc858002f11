"""The language server while a project is edited, through its standard
streams: diagnostics published to a client that pulls none (debounced, and
never after shutdown), a class file changed on disk or reported by the
client's file watcher, unsaved edits of another document, the cost of an
unsaved document against the same text saved, completion of internal and
inherited members, a diagnostic on an emoji, and a class whose instances
grow without end.

    python3 test_editing.py --zolvw PATH [unittest options]
"""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import LspServer, file_uri, frame  # noqa: E402

ZOLVW = None
PULL = {"textDocument": {"diagnostic": {"dynamicRegistration": False}}}
PUBLISH = "textDocument/publishDiagnostics"

INVENTORY = """package store

public class Inventory:
    count as Int = 0

    add(n as Int) as Int:
        _reserve(n)
        count = count + n
        return count

    _reserve(n as Int):
        pass

    report() as Int:
        return count
"""

# Inventory being written: a member access inside the class (line 14).
INVENTORY_INSIDE = INVENTORY.replace("    report() as Int:\n", "    report() as Int:\n        this.\n")

MAIN = "import store\n\ninv = Inventory()\nprint(inv.add(2))\n"


class ProjectCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zolv-lsp-edit-")
        self.env = dict(os.environ)
        self.env["ZOLV_CACHE_HOME"] = os.path.join(self.dir, ".cache")
        self.root = os.path.join(self.dir, "project")
        os.makedirs(self.root)
        self.write("store/Inventory.zv", INVENTORY)
        self.write("main.zv", MAIN)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, text):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text)
        return path

    def server(self, capabilities):
        server = LspServer(ZOLVW, self.root, env=self.env)
        self.addCleanup(server.kill)
        response = server.request("initialize", {"processId": None, "rootUri": file_uri(self.root),
                                                 "capabilities": capabilities})
        self.assertIn("result", response, response)
        server.notify("initialized", {})
        return server

    def open(self, server, name, text=None, version=1):
        uri = file_uri(self.path(name))
        if text is None:
            with open(self.path(name), encoding="utf-8") as source:
                text = source.read()
        server.notify("textDocument/didOpen",
                      {"textDocument": {"uri": uri, "languageId": "zolv", "version": version, "text": text}})
        return uri

    def change(self, server, uri, text, version):
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                 "contentChanges": [{"text": text}]})

    def messages(self, server, uri):
        response = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
        self.assertIn("result", response, response)
        return [item["message"] for item in response["result"]["items"]]

    def labels(self, server, uri, line, character):
        response = server.request("textDocument/completion", {"textDocument": {"uri": uri},
                                                              "position": {"line": line, "character": character}})
        self.assertIn("result", response, response)
        return [item["label"] for item in response["result"]["items"]]

    def finish(self, server, pause=0.0):
        """shutdown, pause seconds, exit: nothing more is written, the server
        ends with 0."""
        self.assertEqual(server.request("shutdown", id="bye"), {"id": "bye", "jsonrpc": "2.0", "result": None})
        time.sleep(pause)
        server.notify("exit")
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 0)


def processor_seconds(server):
    """The user and system time the server process has used so far."""
    with open("/proc/%d/stat" % server.process.pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def published_for(uri, accept=lambda diagnostics: True):
    return lambda params: params.get("uri") == uri and accept(params.get("diagnostics"))


def messages_of(diagnostics):
    return [item["message"] for item in diagnostics]


class PublishedDiagnostics(ProjectCase):
    def test_a_client_without_pull_is_sent_them_after_its_changes(self):
        server = self.server({})
        uri = self.open(server, "main.zv", MAIN.replace("inv.add", "inv.ad"), version=3)
        params = server.wait_for_notification(PUBLISH, published_for(uri))
        self.assertEqual(params["version"], 3)
        self.assertEqual(params["diagnostics"], [{
            "range": {"start": {"line": 3, "character": 6}, "end": {"line": 3, "character": 12}},
            "severity": 1, "source": "zolv", "code": "TypeError", "message": "Unknown method store.Inventory.ad"}])
        # A burst of edits read at once is published once, for its last text.
        broken = MAIN.replace("inv.add", "inv.adx")
        burst = b"".join(frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]}})
            for version, text in [(4, broken), (5, MAIN), (6, broken), (7, MAIN)])
        server.send_raw(burst)
        params = server.wait_for_notification(PUBLISH, published_for(uri))
        self.assertEqual((params["version"], params["diagnostics"]), (7, []))
        # Closed, its diagnostics are withdrawn.
        self.change(server, uri, broken, 8)
        self.assertEqual(messages_of(server.wait_for_notification(PUBLISH, published_for(uri))["diagnostics"]),
                         ["Unknown method store.Inventory.adx"])
        server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        params = server.wait_for_notification(PUBLISH, published_for(uri))
        self.assertEqual(params["diagnostics"], [])
        # Nothing else was published for it, and nothing after shutdown.
        self.assertEqual([m for m in server.server_messages if m.get("params", {}).get("uri") == uri], [])
        # A change just before shutdown is not published after it, however
        # long the client waits to exit.
        self.change(server, self.open(server, "other.zv", "print(q)\n"), "print(qq)\n", 2)
        self.finish(server, pause=1.0)

    def test_a_client_that_pulls_is_sent_none(self):
        server = self.server(PULL)
        uri = self.open(server, "main.zv", MAIN.replace("inv.add", "inv.ad"))
        self.assertEqual(self.messages(server, uri), ["Unknown method store.Inventory.ad"])
        # Well past the delay after which a change would be published.
        time.sleep(1.0)
        self.change(server, uri, MAIN, 2)
        time.sleep(1.0)
        self.assertEqual(self.messages(server, uri), [])
        self.assertEqual(server.server_messages, [])
        self.finish(server)


class FilesOnDisk(ProjectCase):
    def test_a_class_file_changed_and_restored_is_noticed(self):
        server = self.server(PULL)
        uri = self.open(server, "main.zv")
        self.assertEqual(self.messages(server, uri), [])
        self.assertEqual(self.labels(server, uri, 3, 10), ["add", "count", "deepCopy", "hash", "report", "toDict",
                                                          "toString"])
        self.write("store/Inventory.zv", INVENTORY.replace("    add(n", "    addItems(n"))
        self.assertEqual(self.messages(server, uri), ["Unknown method store.Inventory.add"])
        self.assertEqual(self.labels(server, uri, 3, 10)[:2], ["addItems", "count"])
        self.write("store/Inventory.zv", INVENTORY)
        self.assertEqual(self.messages(server, uri), [])
        # A class file created, then removed.
        self.change(server, uri, MAIN + "w = Widget()\n", 2)
        self.assertEqual(self.messages(server, uri), ["Unknown type Widget"])
        self.write("store/Widget.zv", "package store\n\npublic class Widget:\n    size as Int = 0\n")
        self.assertEqual(self.messages(server, uri), [])
        os.remove(self.path("store/Widget.zv"))
        self.assertEqual(self.messages(server, uri), ["Unknown type Widget"])
        self.finish(server)

    def test_a_change_the_file_times_cannot_show_is_reported_by_the_watcher(self):
        server = self.server(PULL)
        uri = self.open(server, "main.zv")
        self.assertEqual(self.messages(server, uri), [])
        # The same size and the same time as before: only the client's watcher knows.
        path = self.path("store/Inventory.zv")
        before = os.stat(path)
        self.write("store/Inventory.zv", INVENTORY.replace("    add(n", "    aDd(n"))
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(self.messages(server, uri), [])
        server.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": file_uri(path), "type": 2}]})
        self.assertEqual(self.messages(server, uri), ["Unknown method store.Inventory.add"])
        # Malformed events change nothing and end nothing.
        for params in [None, {}, {"changes": 3}, {"changes": [1, {}, {"uri": 5}]}]:
            server.notify("workspace/didChangeWatchedFiles", params)
        self.assertEqual(self.messages(server, uri), ["Unknown method store.Inventory.add"])
        self.finish(server)

    def test_the_client_is_asked_to_watch_sources_when_it_can(self):
        server = self.server({"workspace": {"didChangeWatchedFiles": {"dynamicRegistration": True}}, **PULL})
        self.assertEqual(self.messages(server, file_uri(self.path("main.zv"))), [])
        self.assertEqual(server.server_messages, [{
            "id": "zolv-register-watched-sources", "jsonrpc": "2.0", "method": "client/registerCapability",
            "params": {"registrations": [{"id": "zolv-watched-sources", "method": "workspace/didChangeWatchedFiles",
                                          "registerOptions": {"watchers": [{"globPattern": "**/*.zv"}]}}]}}])
        # The client's answer is no message to answer.
        server.send({"jsonrpc": "2.0", "id": "zolv-register-watched-sources", "result": None})
        self.finish(server)
        server = self.server(PULL)
        self.assertEqual(self.messages(server, file_uri(self.path("main.zv"))), [])
        self.assertEqual(server.server_messages, [])
        self.finish(server)


class OtherDocuments(ProjectCase):
    def test_unsaved_edits_of_another_document_are_what_analyses_read(self):
        server = self.server(PULL)
        main = self.open(server, "main.zv")
        inventory = self.open(server, "store/Inventory.zv")
        self.assertEqual(self.messages(server, main), [])
        self.change(server, inventory, INVENTORY.replace("    add(n", "    addItems(n"), 2)
        # No request names the changed document.
        self.assertEqual(self.messages(server, main), ["Unknown method store.Inventory.add"])
        self.assertEqual(self.labels(server, main, 3, 10)[:2], ["addItems", "count"])
        # Completion in the changed document (its class header line patched
        # away while it is analysed) leaves its text for the others to read.
        self.labels(server, inventory, 2, 8)
        self.assertEqual(self.messages(server, main), ["Unknown method store.Inventory.add"])
        # Closed unsaved, the document is its file again.
        server.notify("textDocument/didClose", {"textDocument": {"uri": inventory}})
        self.assertEqual(self.messages(server, main), [])
        self.assertEqual(self.labels(server, main, 3, 10)[:2], ["add", "count"])
        self.finish(server)

    def test_a_document_only_asked_about_is_read_from_its_file_each_time(self):
        server = self.server(PULL)
        uri = file_uri(self.path("main.zv"))
        self.assertEqual(self.messages(server, uri), [])
        self.write("main.zv", MAIN + "print(q)\n")
        self.assertEqual(self.messages(server, uri), ["Unknown identifier 'q'"])
        self.finish(server)


class Completion(ProjectCase):
    def test_internal_members_only_inside_their_class(self):
        server = self.server(PULL)
        inventory = self.open(server, "store/Inventory.zv", INVENTORY_INSIDE)
        self.assertEqual(self.labels(server, inventory, 14, 13),
                         ["_reserve", "add", "count", "deepCopy", "hash", "report", "toDict", "toString"])
        server.notify("textDocument/didClose", {"textDocument": {"uri": inventory}})
        main = self.open(server, "main.zv", MAIN + 'inv.\ns = "abc"\ns.\n')
        outside = self.labels(server, main, 4, 4)
        self.assertEqual(outside, ["add", "count", "deepCopy", "hash", "report", "toDict", "toString"])
        strings = self.labels(server, main, 6, 2)
        self.assertEqual([label for label in strings if label.startswith("_")], [])
        self.assertIn("size", strings)
        self.finish(server)


    def test_the_same_answer_whatever_was_asked_before(self):
        # A file that does not parse whole (every member access but the
        # cursor's is broken), with a class of its own extending a library one.
        text = ('import store\ne = Oops("x")\ns = "abc"\ninv = Inventory()\ne.\ns.\ninv.\n\n'
                "class Oops(Exception):\n    k as Int = 0\n")
        server = self.server(PULL)
        uri = self.open(server, "broken.zv", text)
        first = self.labels(server, uri, 6, 4)
        self.assertEqual(first, ["add", "count", "deepCopy", "hash", "report", "toDict", "toString"])
        for line, character in [(5, 2), (4, 2), (6, 4)]:
            self.labels(server, uri, line, character)
        self.assertEqual(self.labels(server, uri, 6, 4), first)
        self.finish(server)


class Costs(ProjectCase):
    def test_an_unsaved_document_costs_what_the_same_text_saved_does(self):
        # Classes with a generic field, each used by a function.
        blocks = ["import zolv.collections\n"]
        for n in range(250):
            blocks.append("class Item%d:\n    value as Int = %d\n    names as ArrayList<String> = ArrayList<String>()\n\n"
                          "    twice() as Int:\n        return value * 2\n\n"
                          "def helper%d(x as Int) as Int:\n    y = Item%d()\n    y.names.add(\"a\")\n"
                          "    return y.twice() + x\n\n" % (n, n, n, n))
        text = "".join(blocks) + "it = Item0()\nprint(it.twice())\nit.tw\n"
        line = text.count("\n") - 1
        self.write("saved.zv", text)

        def costs(name):
            # The server's own processor time for each request, which the
            # load of other processes on the machine does not add to, as it
            # does to the time on the clock.
            server = self.server(PULL)
            uri = self.open(server, name, text)
            times = []
            for _ in range(2):
                start = processor_seconds(server)
                self.assertEqual(self.messages(server, uri), ["Unknown member Item0.tw"])
                times.append(processor_seconds(server) - start)
            start = processor_seconds(server)
            self.assertEqual(self.labels(server, uri, line, 5), ["twice"])
            times.append(processor_seconds(server) - start)
            self.finish(server)
            return times

        costs("saved.zv")  # the library's generated sources, once
        # Alternately, each side's best.
        runs = {"saved.zv": [], "unsaved.zv": []}
        for _ in range(2):
            for name in runs:
                runs[name].append(costs(name))
        saved, unsaved = ([min(run[i] for run in runs[name]) for i in range(3)] for name in runs)
        self.assertFalse(os.path.exists(self.path("unsaved.zv")))
        # The same work either way (an unsaved text was once scanned anew for
        # every class it names, several times the saved cost).
        self.assertLess(unsaved[0], 2.5 * saved[0] + 0.5, (saved, unsaved))
        self.assertLess(unsaved[2], 2.5 * saved[2] + 0.5, (saved, unsaved))
        # Asked again with nothing changed, the answer costs next to nothing
        # (processor time counts in ticks of 10 ms).
        for times in (saved, unsaved):
            self.assertLess(times[1], 0.25 * times[0] + 0.02, (saved, unsaved))


GROWING_PAIRS = """class Pair<A, B>:
    first as A
    second as B
    Pair(first as A, second as B):
        this.first = first
        this.second = second
    swap() as Pair<B, A>:
        return Pair<B, A>(second, first)
    nest() as Pair<Pair<A, B>, String>:
        return Pair<Pair<A, B>, String>(this, "n")

p = Pair<Int, String>(1, "a")
print(p.swap().first)
"""


class GrowingInstances(ProjectCase):
    def test_a_class_whose_instances_grow_without_end_is_told_soon_and_forgotten_when_mended(self):
        server = LspServer(ZOLVW, self.root, env=self.env, timeout=20)
        self.addCleanup(server.kill)
        server.request("initialize", {"processId": None, "rootUri": file_uri(self.root), "capabilities": PULL})
        server.notify("initialized", {})
        uri = self.open(server, "my-pairs.zv", GROWING_PAIRS)
        response = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
        self.assertEqual(response["result"]["items"], [{
            "range": {"start": {"line": 8, "character": 14}, "end": {"line": 8, "character": 38}},
            "severity": 1, "source": "zolv", "code": "TypeError",
            "message": "Generic instantiation nested too deeply: Pair<Pair<...>>"}])
        # Without nest the pairs are few again.
        mended = GROWING_PAIRS.replace('    nest() as Pair<Pair<A, B>, String>:\n'
                                       '        return Pair<Pair<A, B>, String>(this, "n")\n', "")
        self.change(server, uri, mended, 2)
        self.assertEqual(self.messages(server, uri), [])
        self.finish(server)


class Characters(ProjectCase):
    def test_an_emoji_is_named_whole_and_its_range_ends_after_it(self):
        server = self.server(PULL)
        emoji = "\U0001F600"
        uri = self.open(server, "emoji.zv", "x = 1\n" + emoji + " = 3\n")
        response = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
        self.assertEqual(response["result"]["items"], [{
            "range": {"start": {"line": 1, "character": 0},
                      "end": {"line": 1, "character": len(emoji.encode("utf-16-le")) // 2}},
            "severity": 1, "source": "zolv", "code": "SyntaxError",
            "message": "Unknown token starts with '%s': names are made of ASCII letters, digits and '_', "
                       "other characters stand only in strings and comments" % emoji}])
        self.finish(server)


def main():
    global ZOLVW
    args = sys.argv[1:]
    if "--zolvw" in args:
        at = args.index("--zolvw")
        ZOLVW = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not ZOLVW:
        sys.exit("usage: test_editing.py --zolvw PATH")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
