#!/usr/bin/env bash
# The language server while a saved file is edited, against clangd on C of
# the same size in the same run: ROUNDS sessions of each (default 5),
# alternately, for each document size in lines (default 5000 and 20000).
# A session opens the document, waits for its first diagnostics, then
#   (a) edits one digit inside a function body EDITS times (default 8), each
#       followed by the document's diagnostics: the time from sending the
#       edit to the report (zolvw: a pulled report; clangd: the published
#       diagnostics of that version, its debounce included);
#   (b) edits one digit again and asks for the members after a receiver of
#       a class (struct) of the document, EDITS times: the time of the
#       completion request;
#   and ends with the server's resident memory, at once and after a second
#   of quiet (in which zolvw hands the heap its analyses freed back).
# Printed per size and side: the medians over the sessions of each
# session's median, zolvw's processor time per request (which the load of
# other processes does not change), the ratios of the medians, the load
# (uptime) before and after.
# Outputs are checked: every report is empty (each edit keeps the document
# valid), every completion offers the receiver's members, and at the end of
# each zolvw session a fresh server given the last text must answer the
# same diagnostics and completion items as the one that followed the edits.
#   bench/lsp-edit/run.sh [BUILD_DIR] [ROUNDS] [EDITS] [LINES...]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds="${2:-5}"
edits="${3:-8}"
shift $(($# < 3 ? $# : 3))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 20000)
zolvw="$build/bin/zolvw"
clangd=$(command -v clangd || true)
[ -n "$clangd" ] || { echo "clangd is not installed" >&2; exit 1; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"
echo "load before: $(uptime)"
"$clangd" --version | head -1

/usr/bin/python3 - "$zolvw" "$clangd" "$rounds" "$edits" "$source_dir/tests/lsp" "${sizes[@]}" <<'PY'
import os, statistics, subprocess, sys, time
zolvw, clangd, rounds, edits, client_dir = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
sizes = [int(size) for size in sys.argv[6:]]
sys.path.insert(0, client_dir)
from client import LspServer, file_uri


class Peer(LspServer):
    """LspServer's framing over another server's command, its log dropped."""

    def __init__(self, command, cwd, timeout=600.0):
        self.timeout = timeout
        self.buffer = b""
        self.sock = None
        self.process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.next_id = 1
        self.server_messages = []

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            stream.close()


def zolv_document(lines):
    blocks = []
    for n in range(max(1, lines // 11)):
        blocks.append(
            f"class Item{n}:\n    value as Int\n    Item{n}(value as Int):\n        this.value = value\n"
            f"    doubled() as Int:\n        return value * 2\n\n"
            f"def make{n}(k as Int) as Int:\n    item = Item{n}(k)\n    return item.doubled() + {n}\n\n")
    return "".join(blocks) + "print(make0(1) + make1(2))\n"


def c_document(lines):
    blocks = ["#include <stdlib.h>\n\n"]
    for n in range(max(1, lines // 15)):
        blocks.append(
            f"struct Item{n} {{\n    int value;\n}};\n"
            f"static struct Item{n} *item{n}_new(int value) {{\n    struct Item{n} *item = malloc(sizeof *item);\n"
            f"    item->value = value;\n    return item;\n}}\n"
            f"static int item{n}_doubled(const struct Item{n} *item) {{\n    return item->value * 2;\n}}\n"
            f"int make{n}(int k) {{\n    struct Item{n} *item = item{n}_new(k);\n    return item{n}_doubled(item) + {n};\n}}\n")
    return "".join(blocks) + "int main(void) { return make0(1) + make1(2); }\n"


def processor_seconds(process):
    with open("/proc/%d/stat" % process.pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resident_mb(process):
    with open("/proc/%d/status" % process.pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Document:
    """The text, the line whose last digit the edits change, and the member
    access that completion asks about."""

    def __init__(self, text, edit_needle, access_needle, access_shift):
        self.text = text
        lines = text.split("\n")
        self.edit_line = next(i for i, line in enumerate(lines) if line == edit_needle)
        self.edit_column = max(i for i, c in enumerate(lines[self.edit_line]) if c.isdigit())
        self.access_line = next(i for i, line in enumerate(lines) if line.startswith(access_needle))
        self.access_character = access_shift
        self.lines = lines

    def edit(self):
        """The edit that turns the last digit into the next one; the text follows it."""
        line = self.lines[self.edit_line]
        digit = (int(line[self.edit_column]) + 1) % 10
        self.lines[self.edit_line] = line[:self.edit_column] + str(digit) + line[self.edit_column + 1:]
        self.text = "\n".join(self.lines)
        return {"range": {"start": {"line": self.edit_line, "character": self.edit_column},
                          "end": {"line": self.edit_line, "character": self.edit_column + 1}}, "text": str(digit)}


def zolv_answers(server, uri, document):
    report = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})["result"]["items"]
    items = server.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {
        "line": document.access_line, "character": document.access_character}})["result"]["items"]
    return report, [(item["label"], item["detail"]) for item in items]


def zolv_session(lines, path):
    middle = max(1, lines // 11) // 2
    document = Document(zolv_document(lines), f"    return item.doubled() + {middle}",
                        f"    return item.doubled() + {middle}", len("    return item."))
    with open(path, "w") as out:
        out.write(document.text)
    uri = file_uri(path)
    diagnostics, completions, diagnostic_cpu, completion_cpu = [], [], [], []
    with LspServer(zolvw, os.path.dirname(path), timeout=600) as server:
        server.request("initialize", {"rootUri": file_uri(os.path.dirname(path)),
                                      "capabilities": {"textDocument": {"diagnostic": {}}}})
        server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv", "version": 1,
                                                                "text": document.text}})
        assert server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})["result"]["items"] == []
        version = 1
        for n in range(2 * edits):
            version += 1
            change = document.edit()
            cpu = processor_seconds(server.process)
            start = time.perf_counter()
            server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                     "contentChanges": [change]})
            if n < edits:
                reply = server.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
                diagnostics.append(time.perf_counter() - start)
                diagnostic_cpu.append(processor_seconds(server.process) - cpu)
                assert reply["result"]["items"] == [], reply
            else:
                reply = server.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {
                    "line": document.access_line, "character": document.access_character}})
                completions.append(time.perf_counter() - start)
                completion_cpu.append(processor_seconds(server.process) - cpu)
                labels = {item["label"] for item in reply["result"]["items"]}
                assert {"doubled", "value"} <= labels, labels
        kept = zolv_answers(server, uri, document)
        memory = resident_mb(server.process)
        time.sleep(1.0)
        quiet_memory = resident_mb(server.process)
    # The same text analysed afresh answers the same.
    with LspServer(zolvw, os.path.dirname(path), timeout=600) as server:
        server.request("initialize", {"rootUri": file_uri(os.path.dirname(path)),
                                      "capabilities": {"textDocument": {"diagnostic": {}}}})
        server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv", "version": 1,
                                                                "text": document.text}})
        fresh = zolv_answers(server, uri, document)
    assert kept == fresh, (kept, fresh)
    return (statistics.median(diagnostics), statistics.median(completions), memory,
            statistics.median(diagnostic_cpu), statistics.median(completion_cpu), quiet_memory)


def clangd_session(lines, path):
    middle = max(1, lines // 15) // 2
    document = Document(c_document(lines), f"    return item{middle}_doubled(item) + {middle};",
                        f"    return item{middle}_doubled(item) + {middle};", len(f"    return item{middle}_doubled(item) + {middle};"))
    # The completion asks after "item->" on the line of the constructor's store.
    document.access_line = document.lines.index("    item->value = value;", document.edit_line - 12)
    document.access_character = len("    item->")
    with open(path, "w") as out:
        out.write(document.text)
    uri = file_uri(path)
    diagnostics, completions = [], []
    with Peer([clangd, "--background-index=false", "--log=error"], os.path.dirname(path)) as server:
        server.request("initialize", {"rootUri": file_uri(os.path.dirname(path)), "capabilities": {
            "textDocument": {"publishDiagnostics": {"versionSupport": True}}}})
        server.notify("initialized", {})
        server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "c", "version": 1,
                                                                "text": document.text}})
        server.wait_for_notification("textDocument/publishDiagnostics", lambda p: p.get("version") == 1)
        version = 1
        for n in range(2 * edits):
            version += 1
            change = document.edit()
            start = time.perf_counter()
            server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                     "contentChanges": [change]})
            if n < edits:
                params = server.wait_for_notification("textDocument/publishDiagnostics",
                                                      lambda p, v=version: p.get("version") == v)
                diagnostics.append(time.perf_counter() - start)
                assert [d for d in params["diagnostics"] if d.get("severity") == 1] == [], params
            else:
                reply = server.request("textDocument/completion", {"textDocument": {"uri": uri}, "position": {
                    "line": document.access_line, "character": document.access_character}})
                completions.append(time.perf_counter() - start)
                result = reply["result"]
                items = result["items"] if isinstance(result, dict) else result
                assert "value" in {item["label"].strip() for item in items}, items[:5]
        memory = resident_mb(server.process)
        server.request("shutdown")
        server.notify("exit")
    return statistics.median(diagnostics), statistics.median(completions), memory


for lines in sizes:
    ours, theirs = [], []
    for _ in range(rounds):
        ours.append(zolv_session(lines, os.path.abspath(f"document-{lines}.zv")))
        theirs.append(clangd_session(lines, os.path.abspath(f"document-{lines}.c")))
    def median(rows, column):
        return statistics.median(row[column] for row in rows)
    print(f"{lines} lines, {rounds} sessions of {edits} requests each:")
    for column, what in ((0, "edit -> diagnostics"), (1, "edit -> completion")):
        a, b = median(ours, column), median(theirs, column)
        print(f"  {what}: zolvw {a * 1000:.0f} ms (processor {median(ours, column + 3) * 1000:.0f} ms), "
              f"clangd {b * 1000:.0f} ms, ratio {a / b:.2f}")
    print(f"  resident after the session: zolvw {median(ours, 2):.0f} MB ({median(ours, 5):.0f} MB after a second "
          f"of quiet), clangd {median(theirs, 2):.0f} MB")
PY
echo "load after: $(uptime)"
