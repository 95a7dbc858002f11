"""The language server's ranged edits, UTF-16 positions, URIs and percent
coding against outside references: npm's vscode-languageserver-textdocument
(TextDocument.update, offsetAt) and vscode-uri (URI.parse(...).fsPath,
URI.file), pinned by oracle/package.json and its lock file and put in the
build tree by `npm ci`. Random cases from fixed seeds: texts with CRLF and
LF line ends, two-, three- and four-byte characters (surrogate pairs).

    python3 test_oracles.py --tool zolv-lsp-text --modules DIR
"""

import json
import os
import random
import subprocess
import sys
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
PIECES = ["a", "b", "Z", "0", " ", "\t", "\n", "\r\n", "\u00fc", "\u20ac", "\U0001F600", "\U0001D11E", "\\"]
CASES = 1500


def units(text):
    return len(text.encode("utf-16-le")) // 2


def random_text(rng, count):
    return "".join(rng.choice(PIECES) for _ in range(count))


def lines_of(text):
    """Each line's text without its line end (LF or CR LF), in order."""
    parts = text.split("\n")
    return [part[:-1] if part.endswith("\r") and index < len(parts) - 1 else part for index, part in enumerate(parts)]


def random_position(rng, text):
    lines = lines_of(text)
    line = rng.randrange(len(lines))
    # A character boundary of the line, counted in UTF-16 units.
    boundaries = [0]
    for char in lines[line]:
        boundaries.append(boundaries[-1] + units(char))
    return line, rng.choice(boundaries)


def python_offset(text, line, character):
    """The index in text (code points) of a valid position."""
    start = 0
    for _ in range(line):
        start = text.index("\n", start) + 1
    count = 0
    at = start
    while count < character:
        count += units(text[at])
        at += 1
    return at


def edit_case(rng):
    text = random_text(rng, rng.randrange(0, 40))
    changes = []
    current = text
    for _ in range(rng.randrange(1, 5)):
        first = random_position(rng, current)
        second = random_position(rng, current)
        start, end = sorted([first, second])
        new = random_text(rng, rng.randrange(0, 6))
        changes.append([start[0], start[1], end[0], end[1], new])
        a, b = python_offset(current, *start), python_offset(current, *end)
        current = current[:a] + new + current[b:]
    return {"edit": text, "changes": changes}


def offset_case(rng):
    text = random_text(rng, rng.randrange(0, 30))
    line, character = random_position(rng, text)
    return {"offset": text, "line": line, "character": character}


SEGMENT_CHARS = "abcXYZ019-._~ !$&'()*+,;=:@%#?[]\u00fc\u20ac\U0001F600"


def random_path(rng):
    segments = []
    for _ in range(rng.randrange(1, 5)):
        segment = "".join(rng.choice(SEGMENT_CHARS) for _ in range(rng.randrange(1, 8)))
        if segment in (".", ".."):
            segment = "x"
        segments.append(segment)
    if len(segments[0]) >= 2 and segments[0][0].isalpha() and segments[0][1] == ":":
        segments[0] = "d" + segments[0]  # no drive letter: both readers give those their own forms
    return "/" + "/".join(segments)


def run(command, cases, cwd=None, env=None):
    text = "".join(json.dumps(case, ensure_ascii=False) + "\n" for case in cases)
    done = subprocess.run(command, input=text.encode("utf-8"), capture_output=True, cwd=cwd, env=env, timeout=300)
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], done.returncode, done.stderr.decode(errors="replace")))
    return [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


def main():
    args = sys.argv[1:]
    if len(args) != 4 or args[0] != "--tool" or args[2] != "--modules":
        sys.exit("usage: test_oracles.py --tool zolv-lsp-text --modules DIR")
    tool, modules = os.path.abspath(args[1]), os.path.abspath(args[3])
    env = dict(os.environ)
    env["NODE_PATH"] = modules
    node = ["node", os.path.join(HERE, "oracle", "oracle.js")]
    rng = random.Random(79)
    failures = []

    # Edits and offsets: the same answers from both.
    cases = [edit_case(rng) for _ in range(CASES)] + [offset_case(rng) for _ in range(CASES)]
    for case, ours, theirs in zip(cases, run([tool], cases), run(node, cases, env=env)):
        if ours != theirs:
            failures.append("%s\n  zolv %s\n  reference %s" % (json.dumps(case, ensure_ascii=False), ours, theirs))

    # URIs as editors write them read back to their paths.
    paths = [random_path(rng) for _ in range(CASES)]
    uris = [{"uri": "file://" + quote(path, safe="/")} for path in paths]
    for path, case, ours, theirs in zip(paths, uris, run([tool], uris), run(node, uris, env=env)):
        if not (ours["path"] == theirs["path"] == path):
            failures.append("%s\n  zolv %s\n  reference %s\n  path %s" % (case["uri"], ours, theirs, path))

    # The server's URIs of paths read back to the same paths by the reference,
    # and by the server.
    made = run([tool], [{"path": path} for path in paths])
    read_back = run(node, [{"uri": answer["uri"]} for answer in made], env=env)
    ours_back = run([tool], [{"uri": answer["uri"]} for answer in made])
    for path, answer, theirs, ours in zip(paths, made, read_back, ours_back):
        if theirs["path"] != path or ours["path"] != path:
            failures.append("%s -> %s -> reference %s, zolv %s" % (path, answer["uri"], theirs["path"], ours["path"]))

    # Percent-encoded text decodes to the text.
    texts = [random_text(rng, rng.randrange(0, 12)) + random_path(rng) for _ in range(CASES)]
    encoded = run([tool], [{"encode": text} for text in texts])
    decoded = run(node, [{"decode": answer["encoded"]} for answer in encoded], env=env)
    for text, answer, back in zip(texts, encoded, decoded):
        if back["decoded"] != text or any(c not in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"
                                          for c in answer["encoded"]):
            failures.append("%r -> %s -> %r" % (text, answer["encoded"], back["decoded"]))

    for failure in failures[:20]:
        print("FAIL " + failure)
    print("%d cases, %d disagreements" % (CASES * 6, len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
