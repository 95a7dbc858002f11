#!/usr/bin/env python3
"""A class beside the interactive session edited between two chunks.

  changed_files.py --zolvw BIN

Each case starts zolvw without arguments in a fresh folder holding
Greeter.zv, sends a first chunk, rewrites Greeter.zv and sends a second
chunk; what the second chunk prints is compared with the case's expectation.
The loop is read up to a marker line printed after each chunk, so no case
waits on the clock.

A class the session only read (a chunk that failed to compile against it)
is read again after the edit, whether the edit changed the file's size and
time or kept both (os.utime puts the old time back, as a checkout or a copy
that keeps times does). A class whose code the session already runs keeps
that code and its declarations: its object cannot be replaced in the JIT.
"""

import argparse
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from prepared_library import seed_cache_home  # noqa: E402
from run_repl import loop_environment  # noqa: E402


def greeter(word_type, value):
    return f"class Greeter:\n    static word() as {word_type}:\n        return {value}\n"


def nested(word_type, value):
    return ("class Greeter:\n    class Inner:\n        static word() as " + word_type + ":\n"
            "            return " + value + "\n    static size() as Int:\n        return 1\n")


OLD = greeter("String", '"old"')
READ = "print(Greeter.nope())"
USE = "print(Greeter.word())"
# (name, text before, first chunk, text after, keep the old time, second chunk, expected output)
CASES = [
    ("read, same size and time", OLD, READ, greeter("String", '"new"'), True, USE, "new"),
    ("read, new size and time", OLD, READ, greeter("String", '"newer"'), False, USE, "newer"),
    ("read, other declarations", OLD, READ, greeter("Int", "42"), False, "print(Greeter.word() + 1)", "43"),
    ("read, nested class", nested("String", '"old"'), READ, nested("Int", "42"), False,
     "print(Greeter.Inner.word() + 1)", "43"),
    ("loaded, same size and time", OLD, USE, greeter("String", '"new"'), True, USE, "old"),
    ("loaded, other declarations", OLD, USE, greeter("Int", "42"), False, USE, "old"),
]


class Session:
    def __init__(self, zolvw, directory, cache):
        self.process = subprocess.Popen([zolvw], cwd=directory, env=loop_environment(directory, cache),
                                        stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pending = b""
        self.marks = 0

    def chunk(self, line):
        """Sends one line and a marker; the lines printed before the marker."""
        self.marks += 1
        mark = f"--mark {self.marks}--"
        self.process.stdin.write(f'{line}\nprint("{mark}")\n'.encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + 120
        lines = []
        while True:
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                text = raw.decode("utf-8", "replace")
                if text.endswith(mark) and '"' not in text:
                    return lines
                lines.append(text)
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError(f"no marker after {line!r}; read so far: {lines}")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                data = os.read(self.process.stdout.fileno(), 65536)
                if not data:
                    raise RuntimeError(f"the loop ended after {line!r}; read so far: {lines}")
                self.pending += data

    def close(self):
        try:
            self.process.stdin.write(b"exit\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass  # the loop has ended; the case has already failed
        self.process.wait(timeout=60)


def printed(lines):
    """The program's output: prompt echoes and colour sequences left out."""
    shown = []
    for line in lines:
        text = line.replace(">>> ", "")
        if text.startswith("print(") or not text.strip():
            continue
        shown.append(text.replace("\x1b[31m", "").replace("\x1b[0m", ""))
    return shown


def run_case(zolvw, case, temporary):
    name, before_text, first, edited, keep_time, second, expected = case
    root = pathlib.Path(temporary) / name.replace(" ", "-").replace(",", "")
    directory = root / "work"
    directory.mkdir(parents=True)
    cache = root / "cache"
    seed_cache_home(zolvw, str(cache), str(root))
    source = directory / "Greeter.zv"
    source.write_text(before_text)
    before = source.stat()
    session = Session(zolvw, directory, cache)
    try:
        session.chunk(first)
        source.write_text(edited)
        if keep_time:
            assert len(edited) == before.st_size, name
            os.utime(source, ns=(before.st_atime_ns, before.st_mtime_ns))
        got = printed(session.chunk(second))
    except RuntimeError as error:
        got = [str(error)]
    finally:
        session.close()
    return [] if got == [expected] else [f"{name}: expected {[expected]}, got {got}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    arguments = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="zolv-repl-changed-") as temporary:
        for case in CASES:
            failures += run_case(arguments.zolvw, case, temporary)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
