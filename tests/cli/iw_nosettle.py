#!/usr/bin/env python3
"""An interrupt (SIGINT, Ctrl+C) ends a program that waits, in every kind of
blocking wait, as it ends a computing one: the main thread's finally blocks
run, "InterruptedError: Interrupted" is reported and the exit status is 130,
soon after the signal.

Each case is a script that prints "ready" and then waits (it sleeps, locks a
Mutex that a deadlocked thread holds, acquires a Semaphore, joins a thread,
reads, accepts or connects a socket, shakes hands or reads over TLS, waits
for a process, reads the console or the terminal, runs a window loop, or
serves connected clients on threads of its own that block in reads). The
driver sends the signal once the wait has begun and measures the time from
the signal to the exit. Ways of sending it:
  kill      SIGINT to zolvw's process (kill -INT)
  ctrl-c    Ctrl+C typed on the pseudo-terminal that is zolvw's controlling
            terminal and standard input (the line discipline sends SIGINT)
  pty-kill  kill -INT to a zolvw whose standard input is such a terminal
  exe       SIGINT to a native executable built from the script with -x
The aim is an exit within 0.5 s; each run's figure is printed. What the
test checks is that the signal ends the wait: every wait would last far
longer than EXIT_BOUND_SECONDS by itself, and the bound leaves a machine
under any load the time to deliver the signal and run the finally blocks.

Usage: interrupted_waits.py --zolvw BIN [--only NAME]
"""
import argparse
import fcntl
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from prepared_library import seed_cache_home  # noqa: E402

EXIT_BOUND_SECONDS = 20
# After "ready" the program is given this long to be inside its wait.
SETTLE_SECONDS = 0.0
# A run that does not end after the signal is killed after this long.
RUN_TIMEOUT_SECONDS = 120
HEAD_LINE = 'Exception in thread "main" InterruptedError: Interrupted'
# The process that the process-wait case starts: none may outlive the run.
CHILD_SLEEP = "3117"


def guarded(body, setup=""):
    """A script: setup, then "ready" and the wait in a try with a finally."""
    indented = "\n".join("    " + line for line in body.strip("\n").split("\n"))
    return setup + "try:\n" + indented + "\nfinally:\n    print(\"finally ran\")\n"


DEADLOCK = """import zolv.threading

a = Mutex()
b = Mutex()
holdsB = Semaphore(0)

class Other extends Thread:
    run():
        b.lock()
        holdsB.release()
        a.lock()

a.lock()
Other().start()
holdsB.acquire()
"""

SERVER = """import zolv.net
import zolv.threading

class Handler extends Thread:
    peer as Socket
    Handler(peer as Socket):
        super()
        this.peer = peer
    run():
        try:
            line = this.peer.readLine()
            while line != null:
                this.peer.send(line + "\\n")
                line = this.peer.readLine()
        finally:
            this.peer.close()

server = ServerSocket(0, "127.0.0.1")
print("port " + str(server.port))
try:
    served = 0
    while true:
        peer = server.accept()
        Handler(peer).start()
        served = served + 1
        if served == 2:
            print("ready")
finally:
    server.close()
    print("finally ran")
"""

WINDOW = """import zolv.gui.windows

class Says extends Timer:
    Says():
        super(50)
    tick():
        print("ready")
        this.stop()

w = Window("Interrupted", 300, 200)
Says().start()
try:
    w.run()
finally:
    print("finally ran")
"""

# name, script, ways, needs ("display", "tls", "listener", "silent-peer",
# "open-stdin"), clients (connected once "port N" is printed)
CASES = [
    ("sleep", guarded('print("ready")\nThread.sleep(600000)', "import zolv.threading\n"),
     ("kill", "ctrl-c", "exe"), ()),
    ("mutex deadlock", guarded('print("ready")\nb.lock()', DEADLOCK), ("kill", "exe"), ()),
    ("semaphore", guarded('none = Semaphore(0)\nprint("ready")\nnone.acquire()', "import zolv.threading\n"),
     ("kill",), ()),
    ("thread join", guarded('t = Sleeper()\nt.start()\nprint("ready")\nt.join(-1)',
                            "import zolv.threading\n\nclass Sleeper extends Thread:\n    run():\n"
                            "        Thread.sleep(600000)\n\n"), ("kill",), ()),
    ("timed thread join", guarded('t = Sleeper()\nt.start()\nprint("ready")\nt.join(600000)',
                                  "import zolv.threading\n\nclass Sleeper extends Thread:\n    run():\n"
                                  "        Thread.sleep(600000)\n\n"), ("kill",), ()),
    ("socket read", guarded('server = ServerSocket(0, "127.0.0.1")\nclient = Socket("127.0.0.1", server.port)\n'
                            'print("ready")\nclient.readLine()', "import zolv.net\n"), ("kill", "exe"), ()),
    ("socket read with a time-out", guarded('server = ServerSocket(0, "127.0.0.1")\n'
                                            'client = Socket("127.0.0.1", server.port)\nclient.setTimeout(600000)\n'
                                            'print("ready")\nclient.receive()', "import zolv.net\n"), ("kill",), ()),
    ("socket read to the end", guarded('server = ServerSocket(0, "127.0.0.1")\n'
                                       'client = Socket("127.0.0.1", server.port)\nprint("ready")\nclient.readAll()',
                                       "import zolv.net\n"), ("kill",), ()),
    ("accept", guarded('server = ServerSocket(0, "127.0.0.1")\nprint("ready")\nserver.accept()', "import zolv.net\n"),
     ("kill", "exe"), ()),
    ("in-process accept", guarded('server = ServerSocket(0, inProcess=true)\nprint("ready")\nserver.accept()',
                                  "import zolv.net\n"), ("kill",), ()),
    ("connect", guarded('kept = []\nprint("ready")\nwhile true:\n    kept.add(Socket("127.0.0.1", {port}))',
                        "import zolv.net\n"), ("kill",), ("listener",)),
    ("TLS handshake", guarded('print("ready")\nSSLSocket("127.0.0.1", {port}, verifyPeer=false)',
                              "import zolv.net.ssl\n"), ("kill",), ("silent-peer",)),
    ("TLS read", guarded('secure = SSLSocket("127.0.0.1", {port}, verifyPeer=false)\nprint("ready")\n'
                         'secure.readLine()', "import zolv.net.ssl\n"), ("kill", "exe"), ("tls",)),
    ("process wait", guarded('print("ready")\nProcess.execute(["sleep", "' + CHILD_SLEEP + '"])',
                             "import zolv.process\n"), ("kill", "exe"), ()),
    ("console line", guarded('print("ready")\nApplication.in.readLine()'), ("kill", "ctrl-c"), ("open-stdin",)),
    ("console input", guarded('print("ready")\ninput()'), ("kill", "exe"), ("open-stdin",)),
    ("console to the end", guarded('print("ready")\nApplication.in.readAll()'), ("kill",), ("open-stdin",)),
    ("terminal event", guarded('Terminal.beginInputMode()\nprint("ready")\nTerminal.readEvent()',
                               "import zolv.gui.terminal\n"), ("pty-kill",), ()),
    ("window loop", WINDOW, ("kill",), ("display",)),
    ("server with connected clients", SERVER, ("kill", "exe"), ()),
]


class Peers:
    """The driver's own network peers, on free loopback ports: a listener
    that accepts nothing (its queue fills, so connects wait), one that
    accepts and never speaks (a TLS handshake waits), and a TLS server that
    shakes hands and never sends."""

    def __init__(self, work):
        self.sockets = []
        self.stopping = False
        self.listener = self._listen(0)
        self.silent = self._listen(8)
        threading.Thread(target=self._hold, args=(self.silent, None), daemon=True).start()
        self.tls = None
        openssl = shutil.which("openssl")
        if openssl:
            cert, key = os.path.join(work, "peer.pem"), os.path.join(work, "peer.key")
            made = subprocess.run([openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                   cert, "-days", "1", "-subj", "/CN=localhost"], capture_output=True)
            if made.returncode == 0:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(cert, key)
                self.tls = self._listen(8)
                threading.Thread(target=self._hold, args=(self.tls, context), daemon=True).start()

    def _listen(self, backlog):
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(backlog)
        self.sockets.append(server)
        return server

    def _hold(self, server, context):
        while not self.stopping:
            try:
                peer, _ = server.accept()
                if context is not None:
                    peer.settimeout(30)
                    peer = context.wrap_socket(peer, server_side=True)
                self.sockets.append(peer)
            except OSError:
                continue

    def port(self, need):
        server = {"listener": self.listener, "silent-peer": self.silent, "tls": self.tls}[need]
        return server.getsockname()[1]

    def close(self):
        self.stopping = True
        for item in self.sockets:
            try:
                item.close()
            except OSError:
                pass


class Display:
    """An Xvfb of the driver's own, when the machine has one."""

    def __init__(self):
        self.server = None
        self.name = None
        if not shutil.which("Xvfb"):
            return
        read_end, write_end = os.pipe()
        # -noreset: without it the server resets when its last client (the
        # probe below) leaves, and refuses for a moment the program that
        # connects next.
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-screen",
                                        "0", "640x480x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if number.endswith(b"\n"):
            self.name = ":" + number.decode().strip()
            # The program is started only once the server takes connections.
            env = dict(os.environ, DISPLAY=self.name)
            env.pop("XAUTHORITY", None)
            deadline = time.monotonic() + 60
            while subprocess.run(["xprop", "-root", "-len", "1"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode != 0:
                if self.server.poll() is not None or time.monotonic() > deadline:
                    break
                time.sleep(0.05)

    def close(self):
        if self.server is not None:
            self.server.kill()
            self.server.wait()


def child_sleeps_left():
    """Processes still running the process-wait case's child."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as handle:
                if handle.read().split(b"\0")[:2] == [b"sleep", CHILD_SLEEP.encode()]:
                    found.append(int(entry))
        except OSError:
            pass
    return found


class Run:
    """One started program: its output read on threads of its own."""

    def __init__(self, argv, cwd, env, way, open_stdin):
        self.out = b""
        self.err = b""
        self.master = None
        self.stdin_writer = None
        changed = threading.Condition()
        self.changed = changed
        stdin = subprocess.DEVNULL
        preexec = None
        if way in ("ctrl-c", "pty-kill"):
            self.master, slave = os.openpty()
            stdin = slave

            def preexec():
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        elif open_stdin:
            reader, self.stdin_writer = os.pipe()
            stdin = reader
        self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, preexec_fn=preexec)
        if stdin is not subprocess.DEVNULL:
            os.close(stdin)
        for name in ("stdout", "stderr"):
            threading.Thread(target=self._drain, args=(name,), daemon=True).start()
        if self.master is not None:
            threading.Thread(target=self._drain_terminal, daemon=True).start()

    def _drain(self, name):
        stream = getattr(self.process, name)
        while True:
            piece = stream.read1(65536)
            with self.changed:
                if not piece:
                    setattr(self, name + "_closed", True)
                    self.changed.notify_all()
                    return
                if name == "stdout":
                    self.out += piece
                else:
                    self.err += piece
                self.changed.notify_all()

    def _drain_terminal(self):
        while True:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.5)
                if ready and not os.read(self.master, 4096):
                    return
            except OSError:
                return
            if self.process.poll() is not None:
                return

    def wait_for_output(self, text, deadline):
        with self.changed:
            while text.encode() not in self.out:
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    return text.encode() in self.out
                self.changed.wait(min(left, 0.2))
            return True

    def interrupt(self, way):
        if way == "ctrl-c":
            os.write(self.master, b"\x03")
        else:
            self.process.send_signal(signal.SIGINT)

    def finish(self, timeout):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        ended = time.monotonic()
        with self.changed:
            self.changed.wait_for(lambda: getattr(self, "stdout_closed", False) and getattr(self, "stderr_closed", False),
                                  timeout=10)
        for descriptor in (self.master, self.stdin_writer):
            if descriptor is not None:
                os.close(descriptor)
        return ended


def check(name, way, argv, cwd, env, needs, clients):
    """Runs one case one way: the problems found, and the signal-to-exit
    time in seconds (None when the program never reached its wait)."""
    run = Run(argv, cwd, env, way, "open-stdin" in needs)
    start = time.monotonic()
    deadline = start + RUN_TIMEOUT_SECONDS
    held = []
    if clients:
        if not run.wait_for_output("\n", deadline) or not run.out.startswith(b"port "):
            run.process.kill()
            run.finish(10)
            return [f"no port line: {run.out!r} {run.err!r}"], None
        port = int(run.out.split(b"\n")[0].split()[1])
        for _ in range(clients):
            held.append(socket.create_connection(("127.0.0.1", port), timeout=30))
    if not run.wait_for_output("ready\n", deadline):
        run.process.kill()
        run.finish(10)
        return [f"never ready: exit {run.process.returncode}, stdout {run.out!r}, stderr {run.err!r}"], None
    time.sleep(SETTLE_SECONDS)
    if run.process.poll() is not None:
        run.finish(10)
        return [f"ended before the signal: exit {run.process.returncode}, stderr {run.err!r}"], None
    signalled = time.monotonic()
    run.interrupt(way)
    ended = run.finish(RUN_TIMEOUT_SECONDS)
    for client in held:
        client.close()
    elapsed = ended - signalled
    problems = []
    code = run.process.returncode
    if code != 130:
        problems.append(f"exit {code}, expected 130")
    out = run.out.decode("utf-8", "replace")
    err = run.err.decode("utf-8", "replace")
    if "finally ran\n" not in out:
        problems.append(f"the finally block did not run: stdout {out!r}")
    if HEAD_LINE not in err:
        problems.append(f"stderr lacks {HEAD_LINE!r}: {err!r}")
    if elapsed > EXIT_BOUND_SECONDS:
        problems.append(f"ended {elapsed:.2f} s after the signal, more than {EXIT_BOUND_SECONDS} s")
    if name == "process wait":
        time.sleep(0.1)
        if child_sleeps_left():
            problems.append(f"its child outlived it: {child_sleeps_left()}")
            for pid in child_sleeps_left():
                os.kill(pid, signal.SIGKILL)
    return problems, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--only", default=None, help="run the cases whose name holds this text")
    arguments = parser.parse_args()
    zolvw = os.path.abspath(arguments.zolvw)
    failures = []
    figures = []
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="zolv-interrupts-") as work:
        home = os.path.join(work, "home")
        cache = os.path.join(work, "cache")
        os.makedirs(home)
        seed_cache_home(zolvw, cache, work)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
        env.pop("XDG_CACHE_HOME", None)
        env.update({"HOME": home, "ZOLV_CACHE_HOME": cache})
        peers = Peers(work)
        display = None
        try:
            for index, (name, script, ways, needs) in enumerate(CASES):
                if arguments.only and arguments.only not in name:
                    continue
                clients = 2 if name == "server with connected clients" else 0
                case_env = dict(env)
                if "display" in needs:
                    if display is None:
                        display = Display()
                    if display.name is None:
                        print(f"SKIP {name}: no Xvfb")
                        continue
                    case_env["DISPLAY"] = display.name
                else:
                    case_env.pop("DISPLAY", None)
                text = script
                for need in ("listener", "silent-peer", "tls"):
                    if need in needs:
                        if need == "tls" and peers.tls is None:
                            text = None
                            break
                        text = text.replace("{port}", str(peers.port(need)))
                if text is None:
                    print(f"SKIP {name}: no openssl to make the TLS peer's certificate")
                    continue
                folder = os.path.join(work, f"case{index}")
                os.makedirs(folder)
                with open(os.path.join(folder, "waits.zv"), "w", encoding="utf-8") as handle:
                    handle.write(text)
                for way in ways:
                    if way == "exe":
                        built = subprocess.run([zolvw, "-x", "waits.zv"], cwd=folder, env=case_env,
                                               capture_output=True, text=True, timeout=600)
                        if built.returncode != 0:
                            failed += 1
                            failures.append(f"{name} [{way}]: -x failed: {built.stdout} {built.stderr}")
                            continue
                        argv = [os.path.join(folder, "waits")]
                    else:
                        argv = [zolvw, "waits.zv"]
                    problems, elapsed = check(name, way, argv, folder, case_env, needs, clients)
                    shown = "-" if elapsed is None else f"{elapsed:.3f} s"
                    print(f"{'FAIL' if problems else 'ok  '} {name} [{way}]: signal to exit {shown}", flush=True)
                    if elapsed is not None:
                        figures.append(elapsed)
                    if problems:
                        failed += 1
                        failures.extend(f"{name} [{way}]: {problem}" for problem in problems)
                    else:
                        passed += 1
        finally:
            peers.close()
            if display is not None:
                display.close()
    if figures:
        print(f"signal to exit: fastest {min(figures):.3f} s, slowest {max(figures):.3f} s over {len(figures)} runs")
    for failure in failures:
        print("FAIL " + failure)
    print(f"{passed} passed, {failed} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
