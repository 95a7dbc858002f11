"""The language server through its standard streams: the initialize result,
the lifecycle and its exit codes, JSON-RPC errors, document edits and pull
diagnostics, and that an editor's unsaved text reaches no program run.

    python3 test_protocol.py --zolvw PATH [unittest options]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import LspServer, file_uri, frame  # noqa: E402

ZOLVW = None

INITIALIZE_RESULT = (
    b'{"id":1,"jsonrpc":"2.0","result":{"capabilities":{"completionProvider":{"resolveProvider":false,'
    b'"triggerCharacters":[".",":"]},"definitionProvider":true,"diagnosticProvider":'
    b'{"interFileDependencies":true,"workspaceDiagnostics":false},"positionEncoding":"utf-16",'
    b'"textDocumentSync":{"change":2,"openClose":true}},'
    b'"serverInfo":{"name":"Zolv Language Server","version":"0.1.6"}}}'
)


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zolv-lsp-")
        self.env = dict(os.environ)
        self.env["ZOLV_CACHE_HOME"] = os.path.join(self.dir, ".cache")
        self.work = os.path.join(self.dir, "work")
        os.makedirs(self.work)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def server(self):
        server = LspServer(ZOLVW, self.work, env=self.env)
        self.addCleanup(server.kill)
        return server

    def write(self, name, text):
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write(text)
        return path

    def finish(self, server):
        """shutdown and exit: the server ends with 0 and writes nothing else."""
        response = server.request("shutdown", id="bye")
        self.assertEqual(response, {"id": "bye", "jsonrpc": "2.0", "result": None})
        server.notify("exit")
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 0)

    def open(self, server, name, text, version=1):
        uri = file_uri(os.path.join(self.work, name))
        server.notify("textDocument/didOpen",
                      {"textDocument": {"uri": uri, "languageId": "zolv", "version": version, "text": text}})
        return uri

    def diagnose(self, server, uri):
        response = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
        self.assertIn("result", response, response)
        return response["result"]


class Lifecycle(ServerCase):
    def test_initialize_result_is_the_same_bytes_every_time(self):
        server = self.server()
        server.send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                     "params": {"processId": None, "rootUri": file_uri(self.work), "capabilities": {}}})
        header, body = server.read_frame()
        self.assertEqual(header, b"Content-Length: %d\r\n\r\n" % len(INITIALIZE_RESULT))
        self.assertEqual(body, INITIALIZE_RESULT)
        # A second initialize, without parameters, gets the same result.
        server.send({"jsonrpc": "2.0", "id": 1, "method": "initialize"})
        self.assertEqual(server.read_body(), INITIALIZE_RESULT)
        self.finish(server)

    def test_exit_codes(self):
        # exit without shutdown: 1; nothing after exit is read.
        server = self.server()
        server.notify("exit")
        server.send({"jsonrpc": "2.0", "id": 3, "method": "shutdown"})
        server.close_input()
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 1)
        # shutdown without an id still counts.
        server = self.server()
        server.notify("shutdown")
        server.notify("exit")
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 0)
        # The end of the input without exit: 0.
        server = self.server()
        server.close_input()
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 0)
        self.assertEqual(server.stderr_text, "")

    def test_protocol_errors(self):
        server = self.server()
        self.assertEqual(server.request("textDocument/hover", {}, id=7),
                         {"error": {"code": -32601, "message": "Unsupported LSP method: textDocument/hover"},
                          "id": 7, "jsonrpc": "2.0"})
        not_object = {"error": {"code": -32600, "message": "LSP message must be a JSON object"},
                      "id": None, "jsonrpc": "2.0"}
        invalid = {"error": {"code": -32700, "message": "Invalid JSON payload"}, "id": None, "jsonrpc": "2.0"}
        for body, expected in [(b"[1,2]", not_object), (b"42", not_object), (b'"text"', not_object),
                               (b"{\"id\": 1,", invalid), (b"", invalid), (b"{} {}", invalid),
                               (b'{"id":1,"method":"\xff"}', invalid),
                               # Nesting: 512 levels parse, deeper is refused before the parser
                               # could run out of stack.
                               (b"[" * 512 + b"]" * 512, not_object), (b"[" * 513 + b"]" * 513, invalid),
                               (b"[" * 400 + b'"\\"[' + b"{" * 600 + b'"' + b"]" * 400, not_object),
                               (b"[" * 1000000, invalid)]:
            server.send_raw(frame(body))
            self.assertEqual(server.read_message(), expected, body)
        # Unanswered: an unknown notification, a notification with an id, a
        # client's response, a method that is no string.
        server.notify("textDocument/hover", {})
        server.notify("initialized", {}, id=9)
        server.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///nowhere/x.zv", "text": ""}}, id=10)
        server.send({"jsonrpc": "2.0", "id": 11, "result": {}})
        server.send({"jsonrpc": "2.0", "id": 12, "method": 5})
        # Ids come back as they were sent.
        self.assertEqual(server.request("shutdown", id=None), {"id": None, "jsonrpc": "2.0", "result": None})
        self.assertEqual(server.request("shutdown", id="s-1")["id"], "s-1")
        server.notify("exit")
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 0)


class Diagnostics(ServerCase):
    def test_clean_and_broken_documents(self):
        server = self.server()
        server.request("initialize", {"rootUri": file_uri(self.work)})
        uri = self.open(server, "my-app.zv", "x = 1\nprint(x)\n", version=4)
        self.assertEqual(self.diagnose(server, uri), {"kind": "full", "resultId": "4", "items": []})
        # The third line: four blanks and a word of three letters, indented
        # where no block opens.
        uri = self.open(server, "broken.zv", "x = 1\ny = 2\n    foo\n", version=-5)
        self.assertEqual(self.diagnose(server, uri), {"kind": "full", "resultId": "-5", "items": [{
            "range": {"start": {"line": 2, "character": 4}, "end": {"line": 2, "character": 7}},
            "severity": 1, "source": "zolv", "code": "SyntaxError",
            "message": "Indentation error: indentation is not legal in this context"}]})
        # Columns in UTF-16 units: "ü" is one, the astral character two.
        uri = self.open(server, "units.zv", 'x = 1\nprint("\u00fc\U0001F600" + q)\n')
        item = self.diagnose(server, uri)["items"][0]
        self.assertEqual(item["range"], {"start": {"line": 1, "character": 14}, "end": {"line": 1, "character": 15}})
        self.assertEqual((item["code"], item["message"]), ("TypeError", "Unknown identifier 'q'"))
        # Without a document: the empty report.
        for params in [None, {}, {"textDocument": {}}, {"textDocument": {"uri": 3}}, [1]]:
            response = server.request("textDocument/diagnostic", params)
            self.assertEqual(response["result"], {"kind": "full", "resultId": "0", "items": []}, params)
        self.finish(server)

    def test_incremental_edits_in_utf16_units(self):
        server = self.server()
        uri = self.open(server, "edit.zv", "s = \"\U0001F600\"\r\nprint(s)\r\n", version=1)
        change = lambda start, end, text: {"range": {"start": {"line": start[0], "character": start[1]},
                                                     "end": {"line": end[0], "character": end[1]}}, "text": text}
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri}, "contentChanges": [
            # After the astral character (two units) and its closing quote.
            change((0, 8), (0, 8), " + t"),
            # Skipped: the end before the start, and a character inside the pair.
            change((1, 3), (1, 1), "never"),
            change((0, 6), (0, 6), "never"),
        ]})
        result = self.diagnose(server, uri)
        self.assertEqual(result["resultId"], "2")
        self.assertEqual(result["items"][0]["message"], "Unknown identifier 't'")
        self.assertEqual(result["items"][0]["range"]["start"], {"line": 0, "character": 11})
        # A whole-text change and the client's version.
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 9},
                                                 "contentChanges": [{"text": "print(1)\n"}]})
        self.assertEqual(self.diagnose(server, uri), {"kind": "full", "resultId": "9", "items": []})
        # Closed, the document is read from its file again: there is none.
        server.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(self.diagnose(server, uri)["resultId"], "0")
        self.finish(server)

    def test_never_opened_uri_reads_only_regular_files(self):
        path = self.write("on-disk.zv", "print(q)\n")
        fifo = os.path.join(self.work, "pipe.zv")
        os.mkfifo(fifo)
        server = self.server()
        items = self.diagnose(server, file_uri(path))["items"]
        self.assertEqual(items[0]["message"], "Unknown identifier 'q'")
        # A pipe is never opened (the server would wait on it for ever), nor a
        # file of another host.
        for uri in [file_uri(fifo), "file://elsewhere" + path]:
            self.assertEqual(self.diagnose(server, uri)["items"], [], uri)
        self.finish(server)

    def test_unsaved_text_reaches_no_program_run(self):
        path = self.write("my-app.zv", 'print("from the file")\n')
        server = self.server()
        uri = self.open(server, "my-app.zv", 'print("from the editor")\nprint(q)\n')
        self.assertEqual(len(self.diagnose(server, uri)["items"]), 1)
        uri = self.open(server, "my-app.zv", 'print("from the editor")\n', version=2)
        self.assertEqual(self.diagnose(server, uri)["items"], [])
        self.finish(server)
        for _ in range(2):
            run = subprocess.run([ZOLVW, "my-app.zv"], cwd=self.work, env=self.env, capture_output=True, timeout=300)
            self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"from the file\n", b""))
        with open(path, encoding="utf-8") as source:
            self.assertEqual(source.read(), 'print("from the file")\n')


def main():
    global ZOLVW
    args = sys.argv[1:]
    if "--zolvw" in args:
        at = args.index("--zolvw")
        ZOLVW = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not ZOLVW:
        sys.exit("usage: test_protocol.py --zolvw PATH")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
