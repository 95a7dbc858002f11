#!/usr/bin/env bash
# Completion and go-to-definition of the language server against a parse of
# the same document, in one run.
#   (a) 200 completion requests while typing on a generated 2,000-line
#       document: each edit types one more character of a member access
#       ("item.d", "item.do", ...) on a line of a function, and a completion
#       request follows it; mean latency of the request (from sending it to
#       the answer) against `zolv-parse-dump` parsing the document once per
#       edit (process start included).                    Aim: ratio <= 1.5.
#   (b) Definition of a member of a class declared in another file of 2,000
#       lines: the first request (that file parsed) and the mean of repeated
#       ones (its tree reused), printed.
#   The server's counts of completions answered from the member cache and
#   of position analyses reused are printed too: each edit changes only the
#   cursor line, whose patched copy stays the same, so the analysis of the
#   document and the member list collected in it answer again.
#   bench/lsp-complete/run.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
parse_dump="$build/bin/zolv-parse-dump"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cd "$work"

/usr/bin/python3 - "$zolvw" "$parse_dump" "$source_dir/tests/lsp" <<'PY'
import os, statistics, subprocess, sys, time
zolvw, parse_dump, client_dir = sys.argv[1:4]
sys.path.insert(0, client_dir)
from client import LspServer, file_uri

def document(prefix):
    blocks = []
    for n in range(182):
        blocks.append(
            f"class {prefix}{n}:\n    value as Int\n    {prefix}{n}(value as Int):\n        this.value = value\n"
            f"    doubled() as Int:\n        return value * 2\n\n"
            f"def make{n}(k as Int) as Int:\n    item = {prefix}{n}(k)\n    return item.doubled() + {n}\n\n")
    return "".join(blocks)

# One class of 2,000 lines in a package of the workspace.
os.makedirs("parts", exist_ok=True)
with open("parts/Big.zv", "w") as out:
    out.write("package parts\n\nclass Big:\n    value as Int\n\n" +
              "".join(f"    step{n}(k as Int) as Int:\n        return k + {n}\n\n" for n in range(665)))
text = document("Item") + "print(make0(1) + make181(2))\n" * 2
path = os.path.abspath("typing-document.zv")
with open(path, "w") as out:
    out.write(text)
uri = file_uri(path)
print(f"document: {text.count(chr(10))} lines, {len(text)} bytes")

# The line of make90's body that the edits type on.
lines = text.split("\n")
line = lines.index("    item = Item90(k)") + 1
typed = "item.doubled() + value + item.value + item.doubled() + item.doubled() + item.value + item.doubled() + "
typed = (typed * 3)[:200]

env = dict(os.environ, ZOLV_LSP_STATISTICS="1")
latencies = []
answered = 0
with LspServer(zolvw, os.getcwd(), env=env, timeout=300) as server:
    server.request("initialize", {"rootUri": file_uri(os.getcwd())})
    server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zolv", "version": 1, "text": text}})
    lines.insert(line, "    ")
    server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                             "contentChanges": [{"range": {"start": {"line": line, "character": 0},
                                                                           "end": {"line": line, "character": 0}},
                                                                 "text": "    \n"}]})
    for i, ch in enumerate(typed):
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 3 + i},
                                                 "contentChanges": [{"range": {"start": {"line": line, "character": 4 + i},
                                                                               "end": {"line": line, "character": 4 + i}},
                                                                     "text": ch}]})
        start = time.perf_counter()
        reply = server.request("textDocument/completion", {"textDocument": {"uri": uri},
                                                           "position": {"line": line, "character": 5 + i}})
        latencies.append(time.perf_counter() - start)
        assert "result" in reply, reply
        answered += 1 if reply["result"]["items"] else 0

    # (b) A member of a class in the other file: its receiver typed as that class.
    other = os.path.abspath("use-parts.zv")
    use = "import parts\n\npart = Big()\nprint(part.step600(1))\n"
    with open(other, "w") as out:
        out.write(use)
    server.notify("textDocument/didOpen", {"textDocument": {"uri": file_uri(other), "languageId": "zolv",
                                                            "version": 1, "text": use}})
    times = []
    for _ in range(21):
        start = time.perf_counter()
        reply = server.request("textDocument/definition", {"textDocument": {"uri": file_uri(other)},
                                                           "position": {"line": 3, "character": 12}})
        times.append(time.perf_counter() - start)
        assert reply.get("result") and reply["result"]["uri"].endswith("parts/Big.zv"), reply
    server.request("shutdown")
    server.notify("exit")
    server.wait()
    statistics_line = [l for l in server.stderr_text.splitlines() if l.startswith("member candidates:")]
    position_line = [l for l in server.stderr_text.splitlines() if l.startswith("position analyses:")]

parses = []
for _ in typed:
    start = time.perf_counter()
    subprocess.run([parse_dump, path], check=True, stdout=subprocess.DEVNULL)
    parses.append(time.perf_counter() - start)

mean_completion = statistics.mean(latencies)
mean_parse = statistics.mean(parses)
print(f"(a) completion: {len(latencies)} requests, mean {mean_completion * 1000:.1f} ms "
      f"(median {statistics.median(latencies) * 1000:.1f} ms; {answered} answered with members)")
print(f"    zolv-parse-dump of the document: mean {mean_parse * 1000:.1f} ms")
print(f"    ratio completion / parse: {mean_completion / mean_parse:.2f} (aim <= 1.5)")
print(f"(b) definition in a 2,000-line file: first {times[0] * 1000:.1f} ms, "
      f"repeated mean {statistics.mean(times[1:]) * 1000:.1f} ms")
print("    " + (statistics_line[0] if statistics_line else "member candidates: (no count printed)"))
print("    " + (position_line[0] if position_line else "position analyses: (no count printed)"))
PY
