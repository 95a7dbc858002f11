#!/usr/bin/env python3
"""The interactive line editor on a pseudo-terminal, driven through python's
pty support: each key of the editor's table, the redraw it causes (checked in
the output bytes; the terminal turns each line end into CR LF once the
editor has given its modes back), comments after block headers and colons
inside comments, globals of earlier chunks assigned from their own values, and the terminal modes (`stty -a`) unchanged after a normal
exit and after SIGTERM.

  editor_pty.py --zolvw BIN
"""

import argparse
import fcntl
import os
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

ESC = "\x1b"
PROMPT = ESC + "[94m>>> " + ESC + "[0m"
MORE = ESC + "[94m... " + ESC + "[0m"


def redraw(text, cursor, prompt=PROMPT):
    """The bytes of one redraw: the line, erase to its end, the cursor column."""
    return "\r" + prompt + text + ESC + "[K\r" + ESC + "[" + str(4 + cursor) + "C"


class Terminal:
    def __init__(self):
        self.master, self.slave = os.openpty()
        self.output = b""
        self.transcript = b""  # everything the terminal showed
        self.process = None

    def start(self, zolvw, environment):
        def become_session_leader():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([zolvw], stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                        preexec_fn=become_session_leader, env=environment, close_fds=True)

    def modes(self):
        return subprocess.run(["stty", "-a"], stdin=self.slave, capture_output=True, text=True).stdout

    def send(self, text):
        os.write(self.master, text.encode("utf-8"))

    def expect(self, expected, timeout=60.0):
        """Reads until the output holds `expected` after what was consumed; consumes through it."""
        wanted = expected.encode("utf-8")
        end = time.monotonic() + timeout
        while wanted not in self.output:
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise AssertionError("did not see %r\nafter: %r" % (expected, self.output[-600:]))
            ready, _, _ = select.select([self.master], [], [], remaining)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("output ended before %r\nafter: %r" % (expected, self.output[-600:]))
                self.output += chunk
                self.transcript += chunk
        index = self.output.index(wanted) + len(wanted)
        self.output = self.output[index:]

    def quiet(self, seconds=0.3):
        """Nothing more arrives for a while."""
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            chunk = os.read(self.master, 65536)
            self.output += chunk
            if chunk:
                raise AssertionError("unexpected output %r" % chunk)

    def wait(self, timeout=30):
        return self.process.wait(timeout=timeout)


def key_table(zolvw, environment, failures):
    term = Terminal()
    before = term.modes()
    term.start(zolvw, environment)
    term.expect(redraw("", 0))
    # Enter runs the line; a number is yellow.
    term.send("x = 4")
    term.expect(redraw("x = " + ESC + "[33m4" + ESC + "[0m", 5))
    term.send("\r")
    term.expect("\r\n")
    term.expect(redraw("", 0))
    # A lone expression is echoed (LF works as Enter too).
    term.send("x\n")
    term.expect("\n4\r\n")
    term.expect(redraw("", 0))
    # Home and End in all their forms; keywords in bright cyan.
    term.send("not")
    term.expect(redraw(ESC + "[96mnot" + ESC + "[0m", 3))
    for sequence, column in ((ESC + "[H", 0), (ESC + "[F", 3), (ESC + "OH", 0), (ESC + "OF", 3),
                             (ESC + "[1~", 0), (ESC + "[4~", 3)):
        term.send(sequence)
        term.expect(redraw(ESC + "[96mnot" + ESC + "[0m", column))
    # Left, Right, Delete at the cursor, Backspace before it.
    term.send(ESC + "[D")
    term.expect(redraw(ESC + "[96mnot" + ESC + "[0m", 2))
    term.send(ESC + "[3~")
    term.expect(redraw("no", 2))
    term.send(ESC + "[C")
    term.expect(redraw("no", 2))
    term.send("\x7f")
    term.expect(redraw("n", 1))
    term.send("\x08")
    term.expect(redraw("", 0))
    # Another sequence is read whole and ignored: no redraw, nothing typed.
    term.send(ESC + "[5~" + ESC + "[1;5C")
    term.quiet()
    # One character per UTF-8 sequence: Backspace removes "é" and the emoji whole.
    term.send("s = \"é😀")
    term.expect(redraw("s = " + ESC + "[32m\"é😀", 7))
    term.send("\x7f")
    term.expect(redraw("s = " + ESC + "[32m\"é", 6))
    term.send("\x7f")
    term.expect(redraw("s = " + ESC + "[32m\"", 5))
    # Tab inserts four spaces at the cursor.
    term.send(ESC + "[H\t")
    term.expect(redraw("    s = " + ESC + "[32m\"", 4))
    # Ctrl+D on a line with text does nothing; Ctrl+C empties it.
    term.send("\x04")
    term.quiet()
    term.send("\x03")
    term.expect("^C\r\n")
    term.expect(redraw("", 0))
    # Up shows the last line, Down brings back the line being typed.
    term.send("ab")
    term.expect(redraw("ab", 2))
    term.send(ESC + "[A")
    term.expect(redraw("x", 1))
    term.send(ESC + "[A")
    term.expect(redraw("x = " + ESC + "[33m4" + ESC + "[0m", 5))
    term.send(ESC + "[B")
    term.expect(redraw("x", 1))
    term.send(ESC + "[B")
    term.expect(redraw("ab", 2))
    term.send("\x03")
    term.expect("^C\r\n")
    term.expect(redraw("", 0))
    # Ctrl+C inside a block gives an empty line, which closes and runs it.
    term.send("if true:\r")
    term.expect(redraw("", 0, MORE))
    term.send("    print(7)\r")
    term.expect(redraw("", 0, MORE))
    term.send("\x03")
    term.expect("^C\r\n")
    term.expect("7\r\n")
    term.expect(redraw("", 0))
    # Ctrl+D on an empty line ends the loop.
    term.send("\x04")
    term.expect("\r\n")
    code = term.wait()
    if code != 0:
        failures.append("exit code %d after Ctrl+D" % code)
    after = term.modes()
    if after != before:
        failures.append("terminal modes differ after exit:\n%s\n---\n%s" % (before, after))


def comments(zolvw, environment, failures):
    """A comment after a block header, and a colon inside a trailing comment,
    as typed at the terminal: the header opens a block, the colon does not."""
    term = Terminal()
    term.start(zolvw, environment)
    term.expect(redraw("", 0))
    term.send("total = 0\r")
    term.expect(redraw("", 0))
    term.send("for i in [1, 2, 3]:  # add them up\r")
    term.expect(redraw("", 0, MORE))
    term.send("    total = total + i\r")
    term.expect(redraw("", 0, MORE))
    term.send("\r")
    term.expect(redraw("", 0))
    term.send("total\r")
    term.expect("\n6\r\n")
    term.expect(redraw("", 0))
    term.send("x = 1  # note:\r")
    term.expect(redraw("", 0))
    term.send("x\r")
    term.expect("\n1\r\n")
    term.expect(redraw("", 0))
    term.send("\x04")
    term.expect("\r\n")
    if term.wait() != 0:
        failures.append("comments: exit after Ctrl+D failed")


def reassignments(zolvw, environment, failures):
    """A later chunk assigns an earlier chunk's global from its own value, as
    typed at the terminal: the global's (n = n + 1 works as n += 5 does), for
    numbers, Booleans, texts, lists that the chunk reads and objects."""
    term = Terminal()
    term.start(zolvw, environment)
    term.expect(redraw("", 0))
    steps = [("n = 1", None), ("n = n + 1", None), ("n", "2"), ("n += 5", None), ("n = n * n", None), ("n", "49"),
             ("big as Long = 5", None), ("big = big * big", None), ("big", "25"),
             ("d = 1.5", None), ("d = d + d", None), ("d", "3.0"),
             ("b = true", None), ("b = not b", None), ("b", "false"),
             ("s = \"a\"", None), ("s = s + \"b\"", None), ("s", "ab"),
             ("x = [1, 2]", None), ("x = x + [4]", None), ("x = x * 2", None), ("x", "[1, 2, 4, 1, 2, 4]"),
             ("ds = [0.5]", None), ("ds = ds + ds", None), ("ds", "[0.5, 0.5]"),
             ("ts = [\"a\"]", None), ("ts = ts + [\"b\"]", None), ("ts", "[\"a\", \"b\"]")]
    for line, shown in steps:
        term.send(line + "\r")
        if shown is not None:
            term.expect("\n" + shown + "\r\n")
        term.expect(redraw("", 0))
    term.send("\x04")
    term.expect("\r\n")
    if term.wait() != 0:
        failures.append("reassignments: exit after Ctrl+D failed")
    if b"Error" in term.transcript:
        failures.append("reassignments: an error was shown: %r" % term.transcript[-600:])


def terminated(zolvw, environment, failures):
    term = Terminal()
    before = term.modes()
    term.start(zolvw, environment)
    term.expect(redraw("", 0))
    raw = term.modes()
    if raw == before:
        failures.append("the editor did not change the terminal modes")
    term.send("pri")
    term.expect(redraw("pri", 3))
    os.kill(term.process.pid, signal.SIGTERM)
    code = term.wait()
    if code != -signal.SIGTERM:
        failures.append("ended with %d, not by SIGTERM" % code)
    after = term.modes()
    if after != before:
        failures.append("terminal modes differ after SIGTERM:\n%s\n---\n%s" % (before, after))


def notice(zolvw, environment, directory, failures):
    """A stand-in update check answers at once: its notice is shown in cyan and the line drawn again."""
    stand_in = os.path.join(directory, "stand-in")
    with open(stand_in, "w") as handle:
        handle.write("#!/bin/sh\nprintf '99.0.0\\n\\n200'\n")
    os.chmod(stand_in, 0o700)
    environment = dict(environment, ZOLV_UPDATE_CHECK_COMMAND=stand_in)
    term = Terminal()
    term.start(zolvw, environment)
    term.expect("Zolv 0.1.6 (os=linux, arch=x86_64, gc=boehm)\r\n")
    term.expect("\r" + ESC + "[2K" + ESC + "[36m[zolv] Zolv 99.0.0 is available (installed: 0.1.6).\r\n")
    term.expect(ESC + "[0m" + redraw("", 0))
    term.send("exit\r")
    if term.wait() != 0:
        failures.append("exit after the notice failed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    arguments = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="zolv-editor-") as directory:
        environment = dict(os.environ)
        for name in ("ZOLV_HOME", "ZLASSPATH", "ZOLVPATH", "XDG_CACHE_HOME"):
            environment.pop(name, None)
        environment["ZOLV_CACHE_HOME"] = os.path.join(directory, "cache")
        seed_cache_home(arguments.zolvw, environment["ZOLV_CACHE_HOME"], directory)
        environment["HOME"] = directory
        environment["ZOLV_UPDATE_CHECK_COMMAND"] = ""
        environment["TERM"] = "xterm"
        for test in (key_table, comments, reassignments, terminated):
            try:
                test(arguments.zolvw, environment, failures)
            except AssertionError as error:
                failures.append("%s: %s" % (test.__name__, error))
        try:
            notice(arguments.zolvw, environment, directory, failures)
        except AssertionError as error:
            failures.append("notice: %s" % error)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
