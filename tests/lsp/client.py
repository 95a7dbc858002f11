"""A language-server client for tests, on the standard library only.

LspServer starts `zolvw --language-server` (standard streams, or --port with a
token and one TCP connection) and speaks framed JSON-RPC to it:

    with LspServer(zolvw, cwd) as server:
        server.request("initialize", {"rootUri": uri})   -> the whole response
            (the server's own notifications read while waiting for it are
            kept in server.server_messages; wait_for_notification finds one)
        server.notify("textDocument/didOpen", {...})
        server.send_raw(b"Content-Length: 2\r\n\r\n[]")
        server.read_message()                            -> the next message (dict)
        server.read_body()                               -> its body bytes as sent
        server.close_input(); server.wait()              -> the exit code

Reads wait at most `timeout` seconds for each message; a server that sends
nothing in that time fails the test instead of hanging it.
"""

import json
import os
import select
import socket
import subprocess
import time


def frame(body):
    """The framed form of a body (bytes or a JSON value)."""
    if not isinstance(body, (bytes, bytearray)):
        body = json.dumps(body, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    return b"Content-Length: %d\r\n\r\n" % len(body) + bytes(body)


def file_uri(path):
    """The file URI of an absolute path, as editors write it."""
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path), safe="/")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def connect_when_listening(port, process, timeout=30.0):
    """A connection to the server's port once it listens; None when the
    process ended first or the time ran out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            time.sleep(0.02)
    return None


class LspServer:
    def __init__(self, zolvw, cwd, env=None, port=None, token=None, timeout=60.0, args=None):
        self.timeout = timeout
        self.buffer = b""
        self.sock = None
        environment = dict(env if env is not None else os.environ)
        environment.pop("ZOLV_LSP_TOKEN", None)
        if token is not None:
            environment["ZOLV_LSP_TOKEN"] = token
        command = [zolvw, "--language-server"] + (["--port", str(port)] if port else []) + (args or [])
        self.process = subprocess.Popen(command, cwd=cwd, env=environment, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.next_id = 1
        self.server_messages = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    # Connection (TCP mode)
    def connect(self, port):
        self.sock = connect_when_listening(port, self.process, self.timeout)
        return self.sock is not None

    # Writing
    def send_raw(self, data):
        if self.sock is not None:
            self.sock.sendall(data)
        else:
            self.process.stdin.write(data)
            self.process.stdin.flush()

    def send(self, message):
        self.send_raw(frame(message))

    def notify(self, method, params=None, **extra):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        message.update(extra)
        self.send(message)

    def request(self, method, params=None, id=...):
        if id is ...:
            id = self.next_id
            self.next_id += 1
        message = {"jsonrpc": "2.0", "id": id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.read_reply()

    def read_reply(self):
        """The next message that is no message of the server's own (a
        notification or a request, which carry a method): those read on the
        way are kept, in order, in self.server_messages."""
        while True:
            message = self.read_message()
            if isinstance(message, dict) and "method" in message:
                self.server_messages.append(message)
                continue
            return message

    def wait_for_notification(self, method, predicate=lambda params: True, timeout=None):
        """The params of the first notification of the method (kept or still
        to come) that the predicate accepts; the ones before it that it
        passed over stay kept. Fails after timeout seconds (default: the
        client's) without one."""
        deadline = time.monotonic() + (timeout if timeout is not None else self.timeout)
        at = 0
        while True:
            while at < len(self.server_messages):
                message = self.server_messages[at]
                if message.get("method") == method and "id" not in message and predicate(message.get("params")):
                    del self.server_messages[at]
                    return message.get("params")
                at += 1
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no %s notification came in time" % method)
            saved = self.timeout
            self.timeout = left
            try:
                self.server_messages.append(self.read_message())
            finally:
                self.timeout = saved

    def close_input(self):
        if self.sock is not None:
            self.sock.shutdown(socket.SHUT_WR)
        else:
            self.process.stdin.close()

    # Reading
    def _fill(self):
        source = self.sock.fileno() if self.sock is not None else self.process.stdout.fileno()
        ready, _, _ = select.select([source], [], [], self.timeout)
        if not ready:
            raise TimeoutError("the server sent nothing for %s s" % self.timeout)
        chunk = self.sock.recv(65536) if self.sock is not None else os.read(source, 65536)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk

    def read_frame(self):
        """The next frame whole: (header bytes, body bytes)."""
        while b"\r\n\r\n" not in self.buffer:
            self._fill()
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        length = None
        for line in header.split(b"\r\n"):
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        if length is None:
            raise AssertionError("frame without Content-Length: %r" % header)
        self.buffer = rest
        while len(self.buffer) < length:
            self._fill()
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return header + b"\r\n\r\n", body

    def read_body(self):
        return self.read_frame()[1]

    def read_message(self):
        return json.loads(self.read_body())

    def read_rest(self):
        """Everything the server still writes, up to its end."""
        if self.sock is not None:
            chunks = [self.buffer]
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
            self.buffer = b""
            return b"".join(chunks)
        rest = self.buffer + self.process.stdout.read()
        self.buffer = b""
        return rest

    def wait(self):
        """The exit code, after the output is read to its end."""
        try:
            self.process.wait(timeout=self.timeout)
        finally:
            self.stderr_text = self.process.stderr.read().decode("utf-8", "replace")
        return self.process.returncode

    def kill(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except (OSError, ValueError):
                pass
