#!/usr/bin/env bash
# The language server against yardsticks in the same run, ROUNDS times
# (default 5), alternately; prints each side's median and the median of the
# pairwise ratios.
#   (a) Diagnostics of a generated 2,000-line document over standard streams
#       (a whole session: start, initialize, open, diagnose, shutdown, exit)
#       against `zolvw -c --rebuild` compiling the same file (start included;
#       the front end and the IR as the diagnostics compile them, then the
#       optimisation and the object).
#                                                             Aim: ratio <= 1.3.
#   (b) 10^4 one-character didChange edits of that document (from the first
#       edit sent to the answer of the request after the last) against
#       vscode-languageserver-textdocument applying the same edits in node
#       (TextDocument.update, time inside the process).       Aim: ratio <= 2.
#   bench/lsp/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds="${2:-5}"
zolvw="$build/bin/zolvw"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"

# The npm reference, from the build tree when its tests installed it.
modules="$build/tests/lsp-oracle/node_modules"
if [ ! -d "$modules/vscode-languageserver-textdocument" ]; then
  cp "$source_dir/tests/lsp/oracle/package.json" "$source_dir/tests/lsp/oracle/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --prefer-offline --loglevel=error >/dev/null)
  modules="$work/node_modules"
fi
cd "$work"

/usr/bin/python3 - "$zolvw" "$rounds" "$modules" "$source_dir/tests/lsp" <<'PY'
import json, os, random, statistics, subprocess, sys, time
zolvw, rounds, modules, client_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sys.path.insert(0, client_dir)
from client import LspServer, file_uri

# A document of 2,000 lines: classes with a constructor and a method, and
# functions that use them.
blocks = []
for n in range(182):
    blocks.append(
        f"class Item{n}:\n    value as Int\n    Item{n}(value as Int):\n        this.value = value\n"
        f"    doubled() as Int:\n        return value * 2\n\n"
        f"def make{n}(k as Int) as Int:\n    item = Item{n}(k)\n    return item.doubled() + {n}\n\n")
text = "".join(blocks) + "print(make0(1) + make181(2))\n" * 2
path = os.path.abspath("generated-document.zv")
with open(path, "w") as out:
    out.write(text)
lines = text.count("\n")
uri = file_uri(path)
print(f"document: {lines} lines, {len(text)} bytes")
subprocess.run([zolvw, "-c", "--rebuild", "-o", "warm.o", path], check=True, stdout=subprocess.DEVNULL)

def session():
    start = time.perf_counter()
    with LspServer(zolvw, os.getcwd(), timeout=300) as server:
        server.request("initialize", {"rootUri": file_uri(os.getcwd())})
        server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "version": 1, "text": text}})
        report = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
        assert report["result"]["items"] == [], report
        server.request("shutdown")
        server.notify("exit")
        assert server.wait() == 0
    return time.perf_counter() - start

def compile_object():
    start = time.perf_counter()
    subprocess.run([zolvw, "-c", "--rebuild", "-o", "doc.o", path], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

# One-character edits: an "x" typed at a random place of a random line, or
# the character before a random place removed.
generator = random.Random(104)
edits = []
current = text.split("\n")
for _ in range(10000):
    line = generator.randrange(len(current))
    column = generator.randrange(len(current[line]) + 1)
    if column > 0 and generator.random() < 0.5:
        edits.append([line, column - 1, line, column, ""])
        current[line] = current[line][:column - 1] + current[line][column:]
    else:
        edits.append([line, column, line, column, "x"])
        current[line] = current[line][:column] + "x" + current[line][column:]
expected = "\n".join(current)
with open("edits.json", "w") as out:
    json.dump({"text": text, "edits": edits}, out)
node_script = r"""
const { TextDocument } = require('vscode-languageserver-textdocument');
const { text, edits } = JSON.parse(require('fs').readFileSync('edits.json', 'utf8'));
let document = TextDocument.create('file:///d.zv', 'zolv', 0, text);
const start = process.hrtime.bigint();
let version = 1;
for (const [sl, sc, el, ec, t] of edits) {
  document = TextDocument.update(document, [{ range: { start: { line: sl, character: sc },
                                                       end: { line: el, character: ec } }, text: t }], version++);
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
process.stdout.write(JSON.stringify({ seconds, length: document.getText().length }));
"""
with open("edits.js", "w") as out:
    out.write(node_script)

def node_edits():
    done = subprocess.run(["node", "edits.js"], capture_output=True, check=True,
                          env=dict(os.environ, NODE_PATH=modules))
    result = json.loads(done.stdout)
    assert result["length"] == len(expected), result
    return result["seconds"]

messages = b"".join(
    __import__("client").frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
        "textDocument": {"uri": uri, "version": n + 2}, "contentChanges": [{"range": {
            "start": {"line": sl, "character": sc}, "end": {"line": el, "character": ec}}, "text": t}]}})
    for n, (sl, sc, el, ec, t) in enumerate(edits))

def server_edits():
    with LspServer(zolvw, os.getcwd(), timeout=300) as server:
        server.request("initialize", {})
        server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "version": 1, "text": text}})
        server.request("shutdown", id="warm")
        start = time.perf_counter()
        server.send_raw(messages)
        server.request("shutdown", id="done")
        seconds = time.perf_counter() - start
        server.notify("exit")
        server.wait()
    return seconds

def compare(label, ours, theirs, their_name):
    a, b = [], []
    for _ in range(rounds):
        a.append(ours())
        b.append(theirs())
    ratios = [x / y for x, y in zip(a, b)]
    print(f"{label}: zolvw median {statistics.median(a):.3f} s (min {min(a):.3f}), "
          f"{their_name} median {statistics.median(b):.3f} s (min {min(b):.3f}), "
          f"ratio median {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")

compare(f"(a) diagnostics of {lines} lines, whole session", session, compile_object, "zolvw -c")
compare("(b) 10^4 one-character edits", server_edits, node_edits, "node TextDocument.update")
PY
