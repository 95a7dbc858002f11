"""Transcripts of editor sessions against the real `zolvw --language-server`.

Each transcripts/NAME.json names a program of tests/scripts ("script"), which
is copied into a fresh workspace, and lists the session's "steps" in order:
{"send": MESSAGE} writes a message, {"receive": MESSAGE} reads the next one
and compares it whole. Inside both, the strings "${root}", "${uri}" and
"${text}" stand for the workspace's URI, the program's URI and its text.
"exit" is the exit code the server must end with after the last step. The
program's folder NAME.files/ is copied beside it, and with "docs": true the
documentation pages of workspace/docs too; inside a text "${root}" is the
workspace's URI and "${root%}" the same percent-encoded.

    python3 test_transcripts.py --zolvw PATH [NAME ...]
"""

import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client import LspServer, file_uri  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(os.path.dirname(HERE), "scripts")


def substitute(value, names):
    if isinstance(value, str):
        if value in names:
            return names[value]
        # Inside a text, the workspace's URI, plain or percent-encoded ("${root%}").
        from urllib.parse import quote
        return value.replace("${root%}", quote(names["${root}"], safe="-._~")).replace("${root}", names["${root}"])
    if isinstance(value, list):
        return [substitute(item, names) for item in value]
    if isinstance(value, dict):
        return {key: substitute(item, names) for key, item in value.items()}
    return value


def run_transcript(zolvw, path):
    with open(path, encoding="utf-8") as source:
        transcript = json.load(source)
    work = tempfile.mkdtemp(prefix="zolv-lsp-transcript-")
    try:
        script = os.path.join(SCRIPTS, transcript["script"])
        target = os.path.join(work, "ws", os.path.basename(script))
        os.makedirs(os.path.dirname(target))
        shutil.copyfile(script, target)
        # The program's other files (NAME.files/) and, when asked for, the
        # documentation pages of workspace/docs beside it.
        files = os.path.splitext(script)[0] + ".files"
        if os.path.isdir(files):
            shutil.copytree(files, os.path.dirname(target), dirs_exist_ok=True)
        if transcript.get("docs"):
            shutil.copytree(os.path.join(HERE, "workspace", "docs"), os.path.join(os.path.dirname(target), "docs"))
        with open(script, encoding="utf-8", newline="") as source:
            text = source.read()
        names = {"${root}": file_uri(os.path.dirname(target)), "${uri}": file_uri(target), "${text}": text}
        env = dict(os.environ)
        env["ZOLV_CACHE_HOME"] = os.path.join(work, "cache")
        failures = []
        with LspServer(zolvw, os.path.dirname(target), env=env) as server:
            for number, step in enumerate(transcript["steps"], 1):
                if "send" in step:
                    server.send(substitute(step["send"], names))
                    continue
                expected = substitute(step["receive"], names)
                got = server.read_message()
                if got != expected:
                    failures.append("step %d: expected\n  %s\ngot\n  %s" % (
                        number, json.dumps(expected, sort_keys=True), json.dumps(got, sort_keys=True)))
                    break
            if not failures:
                rest = server.read_rest()
                code = server.wait()
                if rest:
                    failures.append("after the last step the server wrote %r" % rest[:200])
                if code != transcript.get("exit", 0):
                    failures.append("exit code %d, expected %d" % (code, transcript.get("exit", 0)))
        return failures
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if len(args) < 2 or args[0] != "--zolvw":
        sys.exit("usage: test_transcripts.py --zolvw PATH [NAME ...]")
    zolvw = os.path.abspath(args[1])
    folder = os.path.join(HERE, "transcripts")
    names = args[2:] or sorted(name[:-5] for name in os.listdir(folder) if name.endswith(".json"))
    failed = 0
    for name in names:
        failures = run_transcript(zolvw, os.path.join(folder, name + ".json"))
        print("%s %s" % ("FAIL" if failures else "ok  ", name))
        for failure in failures:
            print("    " + failure.replace("\n", "\n    "))
        failed += bool(failures)
    print("%d passed, %d failed" % (len(names) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
