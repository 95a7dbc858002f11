#!/usr/bin/env python3
"""The X server of a running window program goes away: the program's loop
ends with the pending error "X11 display connection lost" (uncaught: the
script line, exit 1), and the process neither crashes nor hangs.

Starts an Xvfb of its own (-displayfd picks a free display), runs the script
through zolvw with DISPLAY naming it, waits until the script says its window
is up, ends the server by its process id and checks what zolvw did.

Usage: display_loss.py --zolvw BIN
"""
import argparse
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from prepared_library import seed_cache_home  # noqa: E402

SCRIPT = """import zolv.gui.windows

class Says extends Timer:
    Says():
        super(50)
    tick():
        print("up")
        this.stop()

w = Window("Lost display", 300, 200)
Says().start()
print(w.run())
print("not reached")
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    arguments = parser.parse_args()
    arguments.zolvw = os.path.abspath(arguments.zolvw)
    with tempfile.TemporaryDirectory(prefix="display-loss-") as work:
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                   "640x480x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    print("Xvfb did not start")
                    return 1
                number += chunk
            os.close(read_end)
            with open(os.path.join(work, "my-app.zv"), "w", encoding="utf-8") as handle:
                handle.write(SCRIPT)
            cache = os.path.join(work, "cache")
            seed_cache_home(arguments.zolvw, cache, work)
            env = {k: v for k, v in os.environ.items() if not k.startswith("ZOLV")}
            env.update({"DISPLAY": ":" + number.decode().strip(), "ZOLV_CACHE_HOME": cache, "HOME": work})
            program = subprocess.Popen([arguments.zolvw, "my-app.zv"], cwd=work, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            first = program.stdout.readline()
            if first != "up\n":
                program.kill()
                print(f"expected 'up', got {first!r}; stderr {program.stderr.read()!r}")
                return 1
            server.terminate()
            server.wait(timeout=60)
            timer = threading.Timer(60, program.kill)
            timer.start()
            rest, errors = program.communicate()
            timer.cancel()
        finally:
            if server.poll() is None:
                server.kill()
                server.wait()
    faults = []
    if program.returncode != 1:
        faults.append(f"exit {program.returncode}, expected 1")
    if rest != "":
        faults.append(f"stdout after the loss {rest!r}, expected nothing")
    for wanted in ("Exception: X11 display connection lost", "my-app.zv", "line 12"):
        if wanted not in errors:
            faults.append(f"stderr lacks {wanted!r}: {errors!r}")
    for fault in faults:
        print(fault)
    print("display_loss: " + ("FAIL" if faults else "ok"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
