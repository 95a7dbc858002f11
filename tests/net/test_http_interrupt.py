#!/usr/bin/env python3
"""An interrupt (SIGINT, as Ctrl+C sends it) ends an HttpClient request that
waits for a peer that never answers: in process and with the curl program
(ZOLV_HTTP_CURL_PROGRAM set) alike, the program's finally block runs, no
catch of IOException takes the interrupt, zolvw ends with 130 and the same
trace, and the peer sees the connection close.

  test_http_interrupt.py --zolvw PATH
"""
import argparse, os, shutil, signal, socket, subprocess, sys, tempfile, time

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS_DIR)
from prepared_library import seed_cache_home  # noqa: E402

SCRIPT = """import zolv.net
import zolv.io

port = Application.arguments[0]
client = HttpClient()
try:
    client.get("http://127.0.0.1:" + port + "/never")
catch e as IOException:
    print("caught:", e.message)
finally:
    print("finally")
print("after")
"""


def interrupted_run(zolvw, work, listener, forced):
    """zolvw's exit code, output and error after an interrupt while its
    request waits, and whether the peer saw the connection close."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    cache = os.path.join(work, "cache-" + ("program" if forced else "in-process"))
    env.update(HOME=work, ZOLV_CACHE_HOME=cache)
    for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    if forced:
        env["ZOLV_HTTP_CURL_PROGRAM"] = "1"
    seed_cache_home(zolvw, cache, work)
    # A start of its own with SIGINT at its default, whatever this runner has.
    process = subprocess.Popen([zolvw, "my-wait.zv", str(listener.getsockname()[1])], cwd=work, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        connection, _ = listener.accept()
        connection.settimeout(60)
        request = b""
        while b"\r\n\r\n" not in request:
            block = connection.recv(65536)
            if not block:
                break
            request += block
        process.send_signal(signal.SIGINT)
        try:
            out, err = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            return "still running 60 s after the interrupt", out.decode(), err.decode(), False
        try:
            closed = connection.recv(65536) == b""
        except socket.timeout:
            closed = False
        connection.close()
        return process.returncode, out.decode(), err.decode(), closed
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    options = parser.parse_args()
    zolvw = os.path.abspath(options.zolvw)
    work = tempfile.mkdtemp(prefix="zolv-http-interrupt-")
    failures = []
    try:
        with open(os.path.join(work, "my-wait.zv"), "w") as f:
            f.write(SCRIPT)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(2)
        listener.settimeout(240)
        runs = {forced: interrupted_run(zolvw, work, listener, forced) for forced in (False, True)}
        listener.close()
        for forced, (code, out, err, closed) in runs.items():
            road = "the curl program" if forced else "in process"
            if code != 130:
                failures.append("%s: exit code %r, not 130 (%r %r)" % (road, code, out, err))
            if out != "finally\n":
                failures.append("%s: output %r" % (road, out))
            if not err.startswith('Exception in thread "main" InterruptedError: Interrupted\n'):
                failures.append("%s: error %r" % (road, err))
            if not closed:
                failures.append("%s: the peer's connection stayed open" % road)
        if runs[False][1:3] != runs[True][1:3]:
            failures.append("the roads differ: %r and %r" % (runs[False][1:3], runs[True][1:3]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
