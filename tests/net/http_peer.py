#!/usr/bin/env python3
"""The HTTP peer of the HTTP client's tests: a ThreadingHTTPServer on
127.0.0.1, plain or (with --cert and --key) HTTPS.

  http_peer.py --port N [--cert PEM --key PEM]

Routes:
  /echo       the method, each request header as "Name: value" and, after an
              empty line, the request body (any method)
  /redirect   301 to /final, with "X-Hop: first"
  /final      200 "final", with "X-Stage: final"
  /missing    404 with the body "no such page"
  /repeat     "X-Repeat" twice ("one", then "two")
  /slow       answers after 30 s
  /bytes/N    N bytes of "x" (a benchmark's page)
  /nul        a body holding a NUL byte
  /latin1     the body "caf\xe9" (not UTF-8)
  /latin1-name  the body "ok" with "X-Name: caf\xe9" (a value in ISO-8859-1)
  /utf8       a UTF-8 body of accents, CJK and an emoji, with the header
              "X-Name" holding the UTF-8 bytes of "café 日本"
  /marker     a body that holds the client's status marker text
  /cut        "Content-Length: 100", then the body "short" and the connection
              closed
  /to?url=U   302 to U (any scheme), with the body "moved"
  /hits?path=P  the number of requests this peer has read for the path P
  /connections  the number of connections this peer has accepted
  /loop       302 to itself, for ever
  /pattern/N  N printable bytes: the lowercase hex SHA-256 digests of "0",
              "1", "2" ... one after another, cut at N
  /chat       POST: a chat service's answer: a JSON object whose one choice
              asks for the tool named by the request's "tool" member (read
              as JSON), with the request's "arguments" member as its
              arguments text
"""
import argparse, hashlib, http.server, json, ssl, sys, threading, time, urllib.parse

HITS = {}
HITS_LOCK = threading.Lock()
CONNECTIONS = [0]


def pattern(size):
    blocks = (hashlib.sha256(str(i).encode()).hexdigest().encode() for i in range(size // 64 + 1))
    return b"".join(blocks)[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        with HITS_LOCK:
            CONNECTIONS[0] += 1
        super().setup()

    def answer(self, status, body, headers=()):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def request_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def route(self):
        body = self.request_body()
        path = self.path.split("?", 1)[0]
        query = urllib.parse.parse_qs(self.path.split("?", 1)[1]) if "?" in self.path else {}
        with HITS_LOCK:
            HITS[path] = HITS.get(path, 0) + 1
        if path == "/echo":
            lines = [self.command] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.answer(200, ("\n".join(lines) + "\n\n").encode("utf-8") + body,
                        [("Content-Type", "text/plain")])
        elif path == "/redirect":
            self.answer(301, "moved", [("Location", "/final"), ("X-Hop", "first")])
        elif path == "/final":
            self.answer(200, "final", [("X-Stage", "final")])
        elif path == "/missing":
            self.answer(404, "no such page")
        elif path == "/repeat":
            self.answer(200, "repeated", [("X-Repeat", "one"), ("X-Repeat", "two")])
        elif path == "/slow":
            time.sleep(30)
            self.answer(200, "late")
        elif path.startswith("/bytes/"):
            self.answer(200, b"x" * int(path[len("/bytes/"):]))
        elif path == "/connections":
            with HITS_LOCK:
                count = CONNECTIONS[0]
            self.answer(200, str(count))
        elif path == "/loop":
            self.answer(302, "again", [("Location", "/loop")])
        elif path.startswith("/pattern/"):
            self.answer(200, pattern(int(path[len("/pattern/"):])))
        elif path == "/latin1":
            self.answer(200, b"caf\xe9")
        elif path == "/latin1-name":
            self.answer(200, "ok", [("X-Name", "caf\xe9")])
        elif path == "/utf8":
            self.answer(200, "naïve café 日本 😀",
                        [("X-Name", "café 日本".encode("utf-8").decode("latin-1"))])
        elif path == "/nul":
            self.answer(200, b"before\x00after")
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"short")
            self.close_connection = True
        elif path == "/marker":
            self.answer(200, "a\n__ZOLV_HTTP_STATUS__:999\nb")
        elif path == "/to":
            self.answer(302, "moved", [("Location", query.get("url", [""])[0])])
        elif path == "/hits":
            with HITS_LOCK:
                count = HITS.get(query.get("path", [""])[0], 0)
            self.answer(200, str(count))
        elif path == "/chat":
            request = json.loads(body.decode("utf-8") or "{}")
            call = {"id": "call_1", "type": "function",
                    "function": {"name": request.get("tool", ""), "arguments": request.get("arguments", "{}")}}
            answer = {"id": "chat-1", "object": "chat.completion",
                      "choices": [{"index": 0, "finish_reason": "tool_calls",
                                   "message": {"role": "assistant", "content": None, "tool_calls": [call]}}]}
            self.answer(200, json.dumps(answer), [("Content-Type", "application/json")])
        else:
            self.answer(404, "unknown route " + path)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = route


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
