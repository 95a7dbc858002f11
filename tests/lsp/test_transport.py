"""The language server's framing from raw bytes, and its TCP endpoint with
the access token.

    python3 test_transport.py --zolvw PATH [unittest options]
"""

import os
import shutil
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import LspServer, frame, free_port  # noqa: E402

ZOLVW = None
SHUTDOWN = b'{"jsonrpc":"2.0","id":1,"method":"shutdown"}'
SHUTDOWN_RESULT = b'{"id":1,"jsonrpc":"2.0","result":null}'
TOKEN = "k3Yq9-T0ken-for-the-tests-0123456789abcdef"


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zolv-lsp-")
        self.env = dict(os.environ)
        self.env["ZOLV_CACHE_HOME"] = os.path.join(self.dir, ".cache")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, **options):
        server = LspServer(ZOLVW, self.dir, env=self.env, **options)
        self.addCleanup(server.kill)
        return server

    def exchange(self, data):
        """Bytes in, the whole input closed: (output, exit code, standard error)."""
        server = self.start()
        server.send_raw(data)
        server.close_input()
        output = server.read_rest()
        code = server.wait()
        return output, code, server.stderr_text


class Framing(ServerCase):
    def test_accepted_headers(self):
        answered = frame(SHUTDOWN_RESULT)
        for name, data in [
            ("mixed case, tab and blanks", b"cOnTeNt-LeNgTh:\t  %d\r\n\r\n" % len(SHUTDOWN) + SHUTDOWN),
            ("no blank after the colon", b"Content-Length:%d\r\n\r\n" % len(SHUTDOWN) + SHUTDOWN),
            ("bare line feeds", b"Content-Length: %d\n\n" % len(SHUTDOWN) + SHUTDOWN),
            ("other headers passed over",
             b"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nX\r\nContent-Length: %d\r\n\r\n"
             % len(SHUTDOWN) + SHUTDOWN),
            ("the second length counts", b"Content-Length: 3\r\nContent-Length: %d\r\n\r\n" % len(SHUTDOWN) + SHUTDOWN),
            ("a carriage return inside a line stays", b"X: a\rb\r\nContent-Length: %d\r\n\r\n" % len(SHUTDOWN)
             + SHUTDOWN),
        ]:
            with self.subTest(name):
                self.assertEqual(self.exchange(data), (answered, 0, ""))

    def test_framing_faults_end_with_1_and_one_line(self):
        # 8192 bytes with the carriage return before the line feed.
        header_line = b"X-Long: " + b"a" * (8192 - 8 - 1) + b"\r\n"
        for name, data, line in [
            ("a blank before the colon", b"Content-Length : 2\r\n\r\n{}", "no Content-Length header"),
            ("a trailing blank", b"Content-Length: 2 \r\n\r\n{}", "invalid Content-Length header:  2 "),
            ("a sign", b"Content-Length: +2\r\n\r\n{}", "invalid Content-Length header:  +2"),
            ("a letter after the digits", b"Content-Length: 2x\r\n\r\n{}", "invalid Content-Length header"),
            ("an empty value", b"Content-Length:\r\n\r\n{}", "invalid Content-Length header"),
            ("only blanks", b"Content-Length:  \t\r\n\r\n{}", "invalid Content-Length header"),
            ("too large for 64 bits", b"Content-Length: 99999999999999999999999\r\n\r\n", "invalid Content-Length"),
            ("one byte above the largest body", b"Content-Length: 33554433\r\n\r\n", "invalid Content-Length"),
            ("a header line of 8193 bytes", b"X-Long: " + b"a" * (8193 - 8) + b"\r\n", "longer than 8192 bytes"),
            ("a body cut short", b"Content-Length: 10\r\n\r\n{}", "ended inside a message body"),
            ("a length and no blank line", b"Content-Length: 5\r\n", "ended inside a message body"),
            ("a header cut short", b"Content-Len", "ended inside a message header"),
            ("a line of 8192 bytes is a line", header_line + b"\r\n", "no Content-Length header"),
        ]:
            with self.subTest(name):
                output, code, error = self.exchange(data)
                self.assertEqual((output, code), (b"", 1))
                self.assertEqual(error.count("\n"), 1, error)
                self.assertIn(line, error)
                self.assertTrue(error.startswith("Language server "), error)

    def test_length_zero_before_the_end_and_the_largest_body(self):
        # A length of 0 and then the end of the input: one empty body, then the end.
        output, code, _ = self.exchange(b"Content-Length: 0\r\n")
        self.assertEqual(output, frame(b'{"error":{"code":-32700,"message":"Invalid JSON payload"},'
                                       b'"id":null,"jsonrpc":"2.0"}'))
        self.assertEqual(code, 0)
        # A body of exactly 33554432 bytes is read whole.
        prefix = b'{"jsonrpc":"2.0","id":2,"method":"shutdown","params":{"pad":"'
        body = prefix + b"p" * (33554432 - len(prefix) - 3) + b'"}}'
        self.assertEqual(len(body), 33554432)
        output, code, _ = self.exchange(frame(body) + frame(b'{"method":"exit"}'))
        self.assertEqual((output, code), (frame(b'{"id":2,"jsonrpc":"2.0","result":null}'), 0))


def initialize(token):
    params = {"processId": None, "rootUri": None, "capabilities": {}}
    if token is not None:
        params["initializationOptions"] = {"token": token}
    return {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": params}


class Tcp(ServerCase):
    def test_token_must_be_set_and_long_enough(self):
        for token in [None, "", "a" * 31]:
            with self.subTest(token=token):
                server = self.start(port=free_port(), token=token)
                self.assertEqual(server.wait(), 1)
                self.assertEqual(server.stderr_text, "The language server on a port needs ZOLV_LSP_TOKEN to hold an "
                                                     "access token of at least 32 characters\n")

    def test_the_right_token_is_served_and_one_client_only(self):
        port = free_port()
        server = self.start(port=port, token=TOKEN)
        self.assertTrue(server.connect(port), "the server did not listen")
        response = server.request("initialize", initialize(TOKEN)["params"])
        self.assertEqual(response["result"]["serverInfo"]["name"], "Zolv Language Server")
        # The listener is gone: a second client is refused.
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
        self.assertEqual(server.request("shutdown", id=2), {"id": 2, "jsonrpc": "2.0", "result": None})
        server.notify("exit")
        self.assertEqual(server.read_rest(), b"")
        self.assertEqual(server.wait(), 0)

    def test_a_client_without_the_token_is_refused(self):
        wrong = TOKEN[:-1] + "X"
        for name, first in [
            ("no token", frame(initialize(None))),
            ("a wrong token", frame(initialize(wrong))),
            ("a longer token", frame(initialize(TOKEN + "0"))),
            ("the token in another request", frame({"jsonrpc": "2.0", "id": 1, "method": "shutdown",
                                                   "params": {"initializationOptions": {"token": TOKEN}}})),
            ("initialize without an id", frame({"jsonrpc": "2.0", "method": "initialize",
                                               "params": initialize(TOKEN)["params"]})),
            ("a framing fault", b"Content-Length: x\r\n\r\n"),
            ("nothing at all", b""),
        ]:
            with self.subTest(name):
                port = free_port()
                server = self.start(port=port, token=TOKEN)
                self.assertTrue(server.connect(port), "the server did not listen")
                server.send_raw(first)
                server.close_input()
                self.assertEqual(server.read_rest(), b"")
                self.assertEqual(server.wait(), 1)
                self.assertNotEqual(server.stderr_text, "")

    def test_a_port_in_use_is_the_bind_message(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            server = self.start(port=port, token=TOKEN)
            self.assertEqual(server.wait(), 1)
            self.assertEqual(server.stderr_text, "Unable to bind Zolv language server to 127.0.0.1:%d\n" % port)


def main():
    global ZOLVW
    args = sys.argv[1:]
    if "--zolvw" in args:
        at = args.index("--zolvw")
        ZOLVW = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not ZOLVW:
        sys.exit("usage: test_transport.py --zolvw PATH")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()
