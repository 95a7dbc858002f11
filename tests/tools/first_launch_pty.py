#!/usr/bin/env python3
"""The first-launch display on a pseudo-terminal, driven through python's pty
support: the tool zolv-first-launch runs the real first-launch step (display,
listing and removal of older versions) over a scratch cache home, with the
library preparation's events sent by this script through a pipe. Checked:
the percent and phase texts as they are drawn, the space bar toggling the
removal offer, the removal done or not done, the canary tree beside the cache
byte for byte, errors and their exit code, and the terminal modes (`stty -a`)
unchanged after every way out.

With --zolvw, zolvw's own first launch on a terminal too: the display with
the bootstrap's real events over a two-unit library (compiled whole, and left
to the programs that need its units), the script run after it, nothing shown
on the next launch or without a terminal.

  first_launch_pty.py --tool BIN [--zolvw BIN]
"""

import argparse
import contextlib
import fcntl
import hashlib
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

ESC = "\x1b"
OFFER = "Remove caches from 2 older Zolv versions  (Space to toggle)"
FS_IOC_GETFLAGS = 0x80086601
FS_IOC_SETFLAGS = 0x40086602
FS_IMMUTABLE_FL = 0x10


class Terminal:
    def __init__(self, columns=100):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.output = b""
        self.seen = b""
        self.process = None
        self.commands = None

    def start_program(self, command, environment):
        def become_session_leader():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(command, stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                        preexec_fn=become_session_leader, env=environment, close_fds=True)

    def start(self, tool, home, stderr_on_terminal=True, background=False):
        read_end, write_end = os.pipe()
        command = [tool, "--cache-home", home, "--commands", str(read_end)]
        if background:
            # A shell with job control runs the tool as a background job of
            # the terminal.
            command = ["/bin/sh", "-c", 'set -m; "$@" & wait $!', "sh"] + command

        def become_session_leader():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            command,
            stdin=self.slave, stdout=self.slave,
            stderr=self.slave if stderr_on_terminal else subprocess.PIPE,
            preexec_fn=become_session_leader, pass_fds=(read_end,), close_fds=True)
        os.close(read_end)
        self.commands = os.fdopen(write_end, "w", buffering=1)

    def command(self, line):
        self.commands.write(line + "\n")

    def modes(self):
        return subprocess.run(["stty", "-a"], stdin=self.slave, capture_output=True, text=True).stdout

    def send(self, text):
        os.write(self.master, text.encode("utf-8"))

    def read_some(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            raise EOFError
        self.output += chunk
        self.seen += chunk
        return chunk

    def expect(self, expected, timeout=30.0):
        """Reads until the output holds `expected` after what was consumed; consumes through it."""
        wanted = expected.encode("utf-8")
        end = time.monotonic() + timeout
        while wanted not in self.output:
            remaining = end - time.monotonic()
            if remaining <= 0:
                raise AssertionError("did not see %r\nafter: %r" % (expected, self.output[-600:]))
            try:
                chunk = self.read_some(min(remaining, 0.5))
            except EOFError:
                chunk = None
            if not chunk and self.process.poll() is not None:
                raise AssertionError("the program ended (%d) before %r\nafter: %r" %
                                     (self.process.returncode, expected, self.output[-600:]))
        index = self.output.index(wanted) + len(wanted)
        self.output = self.output[index:]

    def finish(self, timeout=30):
        """Waits for the end, reading the rest of the output; returns the exit code."""
        end = time.monotonic() + timeout
        while self.process.poll() is None and time.monotonic() < end:
            try:
                self.read_some(0.05)
            except EOFError:
                break
        try:
            code = self.process.wait(timeout=max(1, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise AssertionError("the tool did not end\nafter: %r" % self.seen[-600:])
        try:
            while self.read_some(0.05):
                pass
        except EOFError:
            pass
        if self.commands:
            self.commands.close()
        return code

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


def percents(output):
    """Every percent drawn, in order."""
    return [int(p) for p in re.findall(rb"\] +(\d+)%  ", output)]


def tree_digest(root):
    """Every entry below root (links not followed) with its content or target."""
    entries = []
    for directory, subdirectories, files in os.walk(root):
        subdirectories.sort()
        for name in sorted(subdirectories + files):
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                entries.append((relative, "link", os.readlink(path)))
            elif os.path.isfile(path):
                with open(path, "rb") as handle:
                    entries.append((relative, "file", hashlib.sha256(handle.read()).hexdigest()))
            else:
                entries.append((relative, "directory", ""))
    return entries


class Scratch:
    """A cache home with versions 0.0.9 and 0.1.5 older than 0.1.6, newer and
    foreign entries, first-launch state, and a canary tree beside it that a
    link in the home points into."""

    def __init__(self, older=True):
        self.root = tempfile.mkdtemp(prefix="zolv-first-launch-", dir="/tmp")
        self.home = os.path.join(self.root, "cache")
        self.canary = os.path.join(self.root, "canary")
        names = ["0.1.6", "0.1.10", "1.0", "lib"] + (["0.0.9", "0.1.5"] if older else [])
        for name in names:
            self.write(os.path.join(self.home, name, "lib", "unit.o"), name)
        self.write(os.path.join(self.home, ".first-launch", "0.1.5", "key", ".zolv-stdlib-ready"), "old marker")
        self.write(os.path.join(self.canary, "0.1.4", "unit.o"), "canary")
        self.write(os.path.join(self.canary, "0.1.5", "keep"), "canary state")
        os.symlink(os.path.join(self.canary, "0.1.4"), os.path.join(self.home, "0.1.4"))
        self.canary_before = tree_digest(self.canary)

    @staticmethod
    def write(path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as handle:
            handle.write(text)

    def exists(self, relative):
        return os.path.lexists(os.path.join(self.home, relative))

    def canary_untouched(self):
        return tree_digest(self.canary) == self.canary_before

    def remove(self):
        # Only the scratch folder this script made under /tmp.
        if self.root.startswith("/tmp/zolv-first-launch-"):
            shutil.rmtree(self.root, ignore_errors=True)


def pin(path, on):
    """Makes a file undeletable (root included) or deletable again; False where that is not possible."""
    try:
        descriptor = os.open(path, os.O_RDONLY)
    except OSError:
        return False
    try:
        flags = struct.unpack("l", fcntl.ioctl(descriptor, FS_IOC_GETFLAGS, struct.pack("l", 0)))[0]
        flags = flags | FS_IMMUTABLE_FL if on else flags & ~FS_IMMUTABLE_FL
        fcntl.ioctl(descriptor, FS_IOC_SETFLAGS, struct.pack("l", flags))
        return True
    except OSError:
        return False
    finally:
        os.close(descriptor)


def build_events(term):
    """The bootstrap's events up to 60 of 60 units, each seen drawn."""
    term.command("event 0 0 0")
    term.expect("]   0%  Analyzing the Zolv standard library")
    term.command("event 1 57 60 zolv.collections")
    term.expect("]  95%  Building zolv.collections")
    term.command("event 1 60 60 zolv.io")
    term.expect("]  99%  Building zolv.io")


@contextlib.contextmanager
def started(tool, **options):
    """A scratch home and the tool started on a new terminal in it, with the
    terminal's modes before the start; both are cleaned up afterwards."""
    scratch = Scratch()
    term = Terminal()
    try:
        before = term.modes()
        term.start(tool, scratch.home, **options)
        yield scratch, term, before
    finally:
        term.close()
        scratch.remove()


def toggles(tool, twice, failures):
    """Space toggles the offer; two presses leave it off, one removes the older versions."""
    with started(tool) as (scratch, term, before):
        term.expect("First launch detected for Zolv 0.1.6")
        term.expect("This is the first startup of this Zolv version on this computer.")
        term.expect("The standard library is being prepared; future launches will reuse it.")
        term.expect("[ ] " + OFFER)
        if term.modes() == before:
            failures.append("the display did not put standard input in raw mode")
        build_events(term)
        term.send(" ")
        term.expect("[x] " + OFFER)
        if twice:
            term.send(" ")
            term.expect("[ ] " + OFFER)
        term.command("event 3 60 60")
        term.expect("] 100%  The standard library cache is ready")
        term.command("done 1 60")
        if not twice:
            term.expect("]  99%  Removing caches from older Zolv versions")
            term.expect("] 100%  The standard library cache is ready")
        code = term.finish()
        name = "twice" if twice else "once"
        if code != 0:
            failures.append("%s: exit code %d" % (name, code))
        expected = [0, 0, 95, 99, 99, 99, 100] if twice else [0, 0, 95, 99, 99, 100, 99, 100]
        if percents(term.seen) != expected:
            failures.append("%s: percents %r, expected %r" % (name, percents(term.seen), expected))
        if b"first launch done\r\n" not in term.seen:
            failures.append("%s: no success line in %r" % (name, term.seen[-300:]))
        removed = [v for v in ("0.0.9", "0.1.5", ".first-launch/0.1.5") if not scratch.exists(v)]
        if twice and removed:
            failures.append("twice: removed %r although the offer was off" % removed)
        if not twice and len(removed) != 3:
            failures.append("once: removed only %r" % removed)
        kept = [v for v in ("0.1.6", "0.1.10", "1.0", "lib", "0.1.4") if not scratch.exists(v)]
        if kept:
            failures.append("%s: removed %r" % (name, kept))
        if not scratch.canary_untouched():
            failures.append("%s: the canary tree changed" % name)
        if term.modes() != before:
            failures.append("%s: terminal modes differ after exit" % name)


def prepared_elsewhere(tool, failures):
    """Another process prepared the library: phase 3 with 1 of 1, and the offer still holds."""
    with started(tool) as (scratch, term, before):
        term.expect("[ ] " + OFFER)
        term.send(" ")
        term.expect("[x] " + OFFER)
        term.command("done 0 0")
        term.expect("] 100%  The standard library cache is ready")
        term.expect("]  99%  Removing caches from older Zolv versions")
        code = term.finish()
        if code != 0 or scratch.exists("0.1.5") or scratch.exists("0.0.9"):
            failures.append("prepared elsewhere: exit %d, older versions left: %r" %
                            (code, [v for v in ("0.0.9", "0.1.5") if scratch.exists(v)]))
        if term.modes() != before:
            failures.append("prepared elsewhere: terminal modes differ after exit")


def failures_end_the_step(tool, failures):
    """A failed preparation and a failed removal: the message, exit 1, the terminal given back."""
    # The preparation fails: nothing is removed, whatever the choice.
    with started(tool) as (scratch, term, before):
        term.expect("[ ] " + OFFER)
        term.send(" ")
        term.expect("[x] " + OFFER)
        term.command("fail Zolv standard library contains no compilable source units: /nowhere")
        term.expect("error: Zolv standard library contains no compilable source units: /nowhere")
        code = term.finish()
        if code != 1:
            failures.append("failed preparation: exit code %d" % code)
        if not scratch.exists("0.1.5") or not scratch.exists("0.0.9"):
            failures.append("failed preparation: older versions were removed")
        if term.modes() != before:
            failures.append("failed preparation: terminal modes differ after exit")

    # The removal fails on an undeletable file: its message, exit 1, what
    # came before it removed, nothing outside the cache touched.
    scratch = Scratch()
    pinned = os.path.join(scratch.home, "0.1.5", "lib", "unit.o")
    if not pin(pinned, True):
        print("note: cannot make a file undeletable here; the failed removal is not tried")
        scratch.remove()
        return
    term = Terminal()
    try:
        before = term.modes()
        term.start(tool, scratch.home)
        term.expect("[ ] " + OFFER)
        term.send(" ")
        term.expect("[x] " + OFFER)
        term.command("done 1 60")
        term.expect("error: Unable to remove old Zolv cache '%s': Operation not permitted" %
                    os.path.join(scratch.home, "0.1.5"))
        code = term.finish()
        if code != 1:
            failures.append("failed removal: exit code %d" % code)
        if scratch.exists("0.0.9") or not scratch.exists("0.1.5/lib/unit.o"):
            failures.append("failed removal: 0.0.9 should be gone and 0.1.5 kept")
        if not scratch.canary_untouched():
            failures.append("failed removal: the canary tree changed")
        if term.modes() != before:
            failures.append("failed removal: terminal modes differ after exit")
    finally:
        pin(pinned, False)
        term.close()
        scratch.remove()


def terminated(tool, by_key, failures):
    """SIGTERM, or Ctrl+C typed, while the display shows: the process ends by the signal and the
    terminal modes come back."""
    name = "Ctrl+C" if by_key else "SIGTERM"
    with started(tool) as (scratch, term, before):
        term.expect("[ ] " + OFFER)
        term.command("event 1 30 60 zolv")
        term.expect("]  50%  Building zolv")
        if by_key:
            term.send("\x03")
        else:
            os.kill(term.process.pid, signal.SIGTERM)
        code = term.finish()
        wanted = signal.SIGINT if by_key else signal.SIGTERM
        if code != -wanted:
            failures.append("%s: ended with %d, not by the signal" % (name, code))
        if term.modes() != before:
            failures.append("%s: terminal modes differ after the signal" % name)
        if not scratch.exists("0.1.5"):
            failures.append("%s: an older version was removed" % name)


def without_offer(tool, failures):
    """No older versions, or standard input no terminal: no offer and no raw mode; stderr no
    terminal: nothing drawn at all."""
    scratch = Scratch(older=False)
    term = Terminal()
    try:
        before = term.modes()
        term.start(tool, scratch.home)
        term.expect("First launch detected for Zolv 0.1.6")
        term.expect("]   0%  Analyzing the Zolv standard library")
        if term.modes() != before:
            failures.append("no older versions: the terminal modes were changed")
        term.command("event 1 6 60")
        term.expect("]  10%  Building the standard library")
        term.command("done 1 60")
        code = term.finish()
        if code != 0 or b"Remove caches" in term.seen:
            failures.append("no older versions: exit %d, offer shown: %r" % (code, b"Remove caches" in term.seen))
    finally:
        term.close()
        scratch.remove()

    # A background job: drawn, but no offer, and the terminal's modes are
    # left alone (changing them would stop the job).
    with started(tool, background=True) as (scratch, term, before):
        term.expect("]   0%  Analyzing the Zolv standard library")
        if term.modes() != before:
            failures.append("background: the terminal modes were changed")
        term.send(" ")
        term.command("event 3 60 60")
        term.expect("] 100%  The standard library cache is ready")
        term.command("done 1 60")
        code = term.finish()
        if code != 0 or b"Remove caches" in term.seen or not scratch.exists("0.1.5"):
            failures.append("background: exit %d, offer shown %r, 0.1.5 kept %r" %
                            (code, b"Remove caches" in term.seen, scratch.exists("0.1.5")))

    # Standard error is no terminal: silent, and the offer stays off.
    with started(tool, stderr_on_terminal=False) as (scratch, term, before):
        term.command("event 1 30 60 zolv")
        term.command("done 1 60")
        term.expect("first launch done")
        code = term.process.wait(timeout=30)
        errors = term.process.stderr.read()
        term.commands.close()
        if code != 0 or errors:
            failures.append("silent display: exit %d, standard error %r" % (code, errors))
        if not scratch.exists("0.1.5") or term.modes() != before:
            failures.append("silent display: removed a version or changed the terminal modes")


def zolvw_environment(scratch, whole=True):
    """A standard library of two small units under ZOLV_HOME and the scratch cache home, so that
    the first launch is quick; the whole library compiled, or (whole false) each unit when a
    program first needs it."""
    library = os.path.join(scratch.root, "home", "lib")
    scratch.write(os.path.join(library, "zolv", "Application.zv"),
                  "package zolv\n\npublic class Application:\n    static native print(value as Object)\n")
    scratch.write(os.path.join(library, "zolv", "text", "Banner.zv"),
                  'package zolv.text\n\npublic class Banner:\n    static greet() as String:\n        return "hello"\n')
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    environment.pop("XDG_CACHE_HOME", None)
    environment.update(ZOLV_HOME=os.path.join(scratch.root, "home"), ZOLV_CACHE_HOME=scratch.home,
                       HOME=scratch.root, ZOLV_UPDATE_CHECK_COMMAND="", TERM="xterm")
    if whole:
        environment["ZOLV_PREPARE_WHOLE_LIBRARY"] = "1"
    script = os.path.join(scratch.root, "hello.zv")
    scratch.write(script, 'print("hello")\n')
    return environment, script


def zolvw_first_launch(zolvw, failures):
    """zolvw's own first launch on a terminal: the display with the bootstrap's events, the
    offer left off, the script run after it; the next run reads the marker and shows nothing;
    without a terminal nothing is shown at all."""
    scratch = Scratch()
    term = Terminal()
    try:
        environment, script = zolvw_environment(scratch)
        before = term.modes()
        term.start_program([zolvw, script], environment)
        term.expect("First launch detected for Zolv 0.1.6")
        term.expect("[ ] " + OFFER)
        term.expect("]   0%  Analyzing the Zolv standard library")
        term.expect("%  Building zolv")
        term.expect("] 100%  The standard library cache is ready")
        term.expect("hello\r\n")
        code = term.finish()
        seen = percents(term.seen)
        if code != 0 or seen[:2] != [0, 0] or seen[-1] != 100 or seen != sorted(seen):
            failures.append("zolvw first launch: exit %d, percents %r" % (code, seen))
        if not scratch.exists("0.1.5") or not scratch.exists("0.0.9") or not scratch.canary_untouched():
            failures.append("zolvw first launch: older versions or the canary changed without the offer")
        if term.modes() != before:
            failures.append("zolvw first launch: terminal modes differ after exit")
    finally:
        term.close()

    # The same first launch with the units left to the programs that need them: the display
    # goes from the analysis to ready, nothing is built.
    on_demand = Scratch()
    term = Terminal()
    try:
        quick_environment, quick_script = zolvw_environment(on_demand, whole=False)
        term.start_program([zolvw, quick_script], quick_environment)
        term.expect("First launch detected for Zolv 0.1.6")
        term.expect("]   0%  Analyzing the Zolv standard library")
        term.expect("] 100%  The standard library cache is ready")
        term.expect("hello\r\n")
        code = term.finish()
        seen = percents(term.seen)
        if code != 0 or b"Building" in term.seen or seen[0] != 0 or seen[-1] != 100 or seen != sorted(seen):
            failures.append("zolvw first launch on demand: exit %d, percents %r" % (code, seen))
        if not on_demand.exists("0.1.5") or not on_demand.canary_untouched():
            failures.append("zolvw first launch on demand: older versions or the canary changed without the offer")
    finally:
        term.close()
        on_demand.remove()

    # The second launch of the version: the marker is current, nothing is shown.
    term = Terminal()
    try:
        term.start_program([zolvw, script], environment)
        term.expect("hello\r\n")
        code = term.finish()
        if code != 0 or b"First launch" in term.seen:
            failures.append("zolvw second launch: exit %d, output %r" % (code, term.seen[-300:]))
    finally:
        term.close()
        scratch.remove()

    # Without a terminal: a fresh cache is prepared silently.
    scratch = Scratch()
    try:
        environment, script = zolvw_environment(scratch)
        proc = subprocess.run([zolvw, script], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=300)
        if (proc.returncode, proc.stdout, proc.stderr) != (0, "hello\n", ""):
            failures.append("zolvw without a terminal: %r" % ((proc.returncode, proc.stdout, proc.stderr),))
        if not scratch.exists("0.1.5"):
            failures.append("zolvw without a terminal: an older version was removed")
    finally:
        scratch.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--zolvw", help="also zolvw's own first launch on a terminal")
    arguments = parser.parse_args()
    failures = []
    for case in (lambda: toggles(arguments.tool, True, failures),
                 lambda: toggles(arguments.tool, False, failures),
                 lambda: prepared_elsewhere(arguments.tool, failures),
                 lambda: failures_end_the_step(arguments.tool, failures),
                 lambda: terminated(arguments.tool, False, failures),
                 lambda: terminated(arguments.tool, True, failures),
                 lambda: without_offer(arguments.tool, failures),
                 lambda: arguments.zolvw and zolvw_first_launch(arguments.zolvw, failures)):
        try:
            case()
        except AssertionError as error:
            failures.append(str(error))
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("first-launch display: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
