#!/usr/bin/env python3
"""The Terminal class under a real terminal: zolvw runs a script inside a
private tmux server; keys are typed with send-keys and SGR mouse reports are
sent as their bytes; the script prints the event texts it reads. The saved
terminal state (stty -g) must be the same after every way the script ends:
the end native, an uncaught error, SIGTERM, SIGHUP.

  terminal_tmux.py ZOLVW     exits 77 (skipped) when tmux is not installed
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

EVENTS_SCRIPT = """import zolv.gui.terminal
import zolv.process

Terminal.beginInputMode()
print("pid:" + Process.current.PID)
print("size:" + Terminal.size)
n = 0
while n < 40:
    e = Terminal.readEvent(10000)
    print("event:" + e)
    n = n + 1
    if e == "QUIT" or e == "":
        break
print("resized:" + Terminal.size)
Terminal.endInputMode()
print("done")
"""

ERROR_SCRIPT = """import zolv.gui.terminal

Terminal.beginInputMode()
print("pid:0")
throw ValueException("left raw mode by an error")
"""

WAIT_SCRIPT = """import zolv.gui.terminal
import zolv.process

Terminal.beginInputMode()
print("pid:" + Process.current.PID)
e = Terminal.readEvent(60000)
print("event:" + e)
"""

EXPECTED_EVENTS = ["UP", "DOWN", "SHIFT_UP", "F5", "HOME", "TAB", "ENTER", "a", "\u00e9",
                   "MOUSE:0:4:2:M", "MOUSE:0:4:2:m", "MOUSE:65:0:9:M", "QUIT"]


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def main():
    zolvw = os.path.abspath(sys.argv[1])
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="zolv-terminal-")
    env = dict(os.environ, HOME=work, ZOLV_CACHE_HOME=os.path.join(work, "cache"))
    seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], work)
    socket = "zolv-terminal-%d" % os.getpid()
    tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
    failures = []
    try:
        for name, text in (("events.zv", EVENTS_SCRIPT), ("error.zv", ERROR_SCRIPT), ("wait.zv", WAIT_SCRIPT),
                           ("warm.zv", 'print("warm")\n')):
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        # The library cache is built before any terminal run.
        subprocess.run([zolvw, "warm.zv"], cwd=work, env=env, check=True, capture_output=True, timeout=600)

        def run(case, script, drive):
            out = os.path.join(work, case + ".out")
            command = ("stty -g > {c}.before; {z} {s} > {c}.out 2> {c}.err; echo $? > {c}.exit; "
                       "stty -g > {c}.after; sleep 30").format(c=case, z=zolvw, s=script)
            subprocess.run(tmux + ["new-session", "-d", "-s", case, "-x", "100", "-y", "30", "-c", work,
                                   "sh", "-c", command], env=env, check=True)
            if not wait_for(lambda: "pid:" in read(out), 60):
                failures.append("%s: the script did not start: %r %r" % (case, read(out), read(out[:-4] + ".err")))
                return
            drive(case, read(out))
            if not wait_for(lambda: os.path.exists(os.path.join(work, case + ".after")) and
                            read(os.path.join(work, case + ".after")).strip(), 30):
                failures.append("%s: the script did not end: %r" % (case, read(out)))
                return
            before = read(os.path.join(work, case + ".before")).strip()
            after = read(os.path.join(work, case + ".after")).strip()
            if before != after:
                failures.append("%s: the terminal was not set back:\n  before %s\n  after  %s" % (case, before, after))

        def keys(*names, literal=False):
            subprocess.run(tmux + ["send-keys", "-t", current[0]] + (["-l"] if literal else []) + list(names),
                           check=True)
            time.sleep(0.1)

        current = [""]

        def drive_events(case, _):
            current[0] = case
            keys("Up", "Down", "S-Up", "F5", "Home", "Tab", "Enter", "a")
            keys("\u00e9", literal=True)
            keys("\x1b[<0;5;3M\x1b[<0;5;3m\x1b[<65;1;10M", literal=True)
            # A resize gives no event; the size read afterwards is the new one.
            subprocess.run(tmux + ["resize-window", "-t", case, "-x", "120", "-y", "40"], check=True)
            time.sleep(0.3)
            keys("C-c")

        run("events", "events.zv", drive_events)
        # The mouse-report switches go to standard output too, here a file.
        lines = re.sub(r"\x1b\[\?[0-9;]*[hl]", "", read(os.path.join(work, "events.out"))).splitlines()
        events = [line[len("event:"):] for line in lines if line.startswith("event:")]
        if events != EXPECTED_EVENTS:
            failures.append("events: %r, expected %r" % (events, EXPECTED_EVENTS))
        if "size:(100, 30)" not in lines:
            failures.append("events: no size line (100, 30) in %r" % lines)
        if "resized:(120, 40)" not in lines:
            failures.append("events: no size line (120, 40) after the resize in %r" % lines)
        if "done" not in lines:
            failures.append("events: did not end normally: %r" % lines)

        run("error", "error.zv", lambda case, out: None)
        if read(os.path.join(work, "error.exit")).strip() != "1" or \
                "left raw mode by an error" not in read(os.path.join(work, "error.err")):
            failures.append("error: exit %r, stderr %r" % (read(os.path.join(work, "error.exit")),
                                                            read(os.path.join(work, "error.err"))))

        for number in (signal.SIGTERM, signal.SIGHUP):
            def drive_signal(case, out, number=number):
                pid = int(out.split("pid:")[1].split()[0])
                time.sleep(0.2)
                os.kill(pid, number)
            run("signal%d" % number, "wait.zv", drive_signal)
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    print("terminal under tmux: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
