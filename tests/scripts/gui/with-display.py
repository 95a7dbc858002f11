#!/usr/bin/env python3
"""Runs a command on a display of its own with openbox as its window manager.

Starts Xvfb (1920x1080, 24 bits, no key repeats; -displayfd lets the server
take a free display number, so concurrent runs never share one), types one key
through XTEST before the window manager connects, waits until openbox manages
the screen, runs the command with DISPLAY naming that server, and ends openbox
and the server by their process ids. Exits with the command's status.

  with-display.py COMMAND [ARGUMENT...]
"""
import os
import subprocess
import sys
import tempfile
import time


def main(command):
    read_end, write_end = os.pipe()
    # The server's messages are kept, to be shown if it cannot be reached.
    server_log = tempfile.TemporaryFile()
    # -noreset: without it the server resets when its last client leaves (the
    # probe below), refusing for a moment the window manager that comes next.
    # -r: no key repeats. xdotool presses and releases a key in two requests;
    # a driver that the machine's load holds up between them for longer than
    # the repeat delay would type the key again and again.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", "-r", "-screen",
                               "0", "1920x1080x24"], pass_fds=(write_end,), stdout=server_log, stderr=server_log)
    os.close(write_end)
    manager = None
    try:
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                print("with-display: Xvfb did not start", file=sys.stderr)
                return 1
            number += chunk
        os.close(read_end)
        # GTK programs (the file chooser) keep their settings in memory and
        # look for no session bus, accessibility bus or portal.
        env = dict(os.environ, DISPLAY=":" + number.decode().strip(), GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                   GTK_USE_PORTAL="0", GIO_USE_VFS="local")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("XAUTHORITY", None)
        # The server takes connections before the window manager starts.
        deadline = time.monotonic() + 60
        while subprocess.run(["xprop", "-root", "-len", "1"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if server.poll() is not None or time.monotonic() > deadline:
                status = server.poll()
                server_log.seek(0)
                said = server_log.read().decode(errors="replace").strip()
                print("with-display: display %s takes no connection (%s)%s" %
                      (env["DISPLAY"], "Xvfb exit status %d" % status if status is not None else "after 60 s",
                       ": " + said if said else ""), file=sys.stderr)
                return 1
            time.sleep(0.05)
        # The first key typed through XTEST switches the server's keyboard
        # device, and every client that follows keyboard changes is told of a
        # new keyboard. openbox then drops its key bindings and grabs them
        # again, a round trip each, and a key pressed meanwhile reaches the
        # window instead: an Alt+F4 whose two presses a loaded machine holds
        # apart never closes it. That first key is typed here, before openbox
        # connects.
        typed = subprocess.run(["xdotool", "key", "shift"], env=env, capture_output=True, text=True)
        if typed.returncode != 0:
            print("with-display: xdotool could not type on display %s (exit status %d): %s" %
                  (env["DISPLAY"], typed.returncode, typed.stderr.strip()), file=sys.stderr)
            return 1
        # openbox's messages are kept, to be shown if it does not come up.
        manager_log = tempfile.TemporaryFile()
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=manager_log, stderr=manager_log)
        deadline = time.monotonic() + 60
        while True:
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                                   text=True)
            if "window id" in probe.stdout:
                break
            if manager.poll() is not None or time.monotonic() > deadline:
                status = manager.poll()
                manager_log.seek(0)
                said = manager_log.read().decode(errors="replace").strip()
                print("with-display: openbox did not start (%s)%s" %
                      ("exit status %d" % status if status is not None else "no window manager after 60 s",
                       ": " + said if said else ""), file=sys.stderr)
                return 1
            time.sleep(0.05)
        return subprocess.run(command, env=env).returncode
    finally:
        for process in (manager, server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
