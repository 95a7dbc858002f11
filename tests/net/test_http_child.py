#!/usr/bin/env python3
"""HttpClient under a zolvw that is killed with SIGKILL while it waits for a
peer that never answers: the peer reads the whole request (its
Authorization header included) first; while the request runs, nothing of it
is at rest in $TMPDIR. In process (the default) zolvw starts no curl at all;
with --curl-program (ZOLV_HTTP_CURL_PROGRAM set) it starts one curl whose
command line holds nothing of the request, and that curl ends with zolvw.
Either way the peer sees the connection close once zolvw is gone, and
$TMPDIR stays empty.

  test_http_child.py --zolvw PATH [--curl-program]
"""
import argparse, os, shutil, signal, socket, subprocess, sys, tempfile, time

TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS_DIR)
from prepared_library import seed_cache_home  # noqa: E402

SECRET = "Bearer zolv-secret-7f3a91"

SCRIPT = """import zolv.net
import zolv.collections

portText as String = Application.arguments[0]
client = HttpClient()
client.get("http://127.0.0.1:" + portText + "/never", {"Authorization": "%s"})
print("answered")
""" % SECRET


def children(pid):
    """The processes whose parent is pid, as (pid, name) pairs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        if parent == pid:
            found.append((int(entry), name))
    return found


def ended(pid):
    """Whether the process has ended (a zombie has: only a wait is missing)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


def files_under(folder):
    return sorted(os.path.join(root, name) for root, dirs, names in os.walk(folder) for name in dirs + names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--curl-program", action="store_true")
    options = parser.parse_args()
    options.zolvw = os.path.abspath(options.zolvw)
    work = tempfile.mkdtemp(prefix="zolv-http-child-")
    failures = []
    zolvw = None
    curl = None
    try:
        home, tmp = os.path.join(work, "home"), os.path.join(work, "tmp")
        os.makedirs(home)
        os.makedirs(tmp)
        with open(os.path.join(work, "ask.zv"), "w") as f:
            f.write(SCRIPT)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
        env.pop("XDG_CACHE_HOME", None)
        env.update(HOME=home, TMPDIR=tmp, ZOLV_CACHE_HOME=os.path.join(work, "cache"))
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        if options.curl_program:
            env["ZOLV_HTTP_CURL_PROGRAM"] = "1"
        seed_cache_home(options.zolvw, env["ZOLV_CACHE_HOME"], work)

        # The peer: reads the request and never answers.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(240)
        port = listener.getsockname()[1]
        zolvw = subprocess.Popen([options.zolvw, "ask.zv", str(port)], cwd=work, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        connection, _ = listener.accept()
        connection.settimeout(60)
        request = b""
        while b"\r\n\r\n" not in request:
            block = connection.recv(65536)
            if not block:
                break
            request += block
        if ("Authorization: " + SECRET).encode() not in request:
            failures.append("the peer did not get the request with its header: %r" % request)

        # While it runs: one curl (none in process), nothing of the request
        # at rest or on its command line.
        curls = [pid for pid, name in children(zolvw.pid) if name == "curl"]
        if not options.curl_program:
            if children(zolvw.pid):
                failures.append("zolvw started %r for a transfer in process" % children(zolvw.pid))
        elif len(curls) != 1:
            failures.append("zolvw's children are %r, not one curl" % children(zolvw.pid))
        else:
            curl = curls[0]
            with open("/proc/%d/cmdline" % curl, "rb") as f:
                command = f.read()
            if b"zolv-secret" in command or str(port).encode() in command:
                failures.append("curl's command line holds the request: %r" % command)
        if files_under(tmp):
            failures.append("the temporary folder holds %r while the request runs" % files_under(tmp))

        # zolvw killed: curl ends with it, and the peer sees its connection close.
        zolvw.send_signal(signal.SIGKILL)
        zolvw.communicate(timeout=60)
        if curl is not None:
            deadline = time.monotonic() + 60
            while not ended(curl) and time.monotonic() < deadline:
                time.sleep(0.02)
            if not ended(curl):
                failures.append("curl %d runs on after zolvw was killed" % curl)
        if curl is not None or not options.curl_program:
            try:
                rest = connection.recv(65536)
                if rest:
                    failures.append("the peer got more: %r" % rest)
            except socket.timeout:
                failures.append("the peer's connection stayed open after zolvw was killed")
        if files_under(tmp):
            failures.append("the temporary folder holds %r after zolvw was killed" % files_under(tmp))
        connection.close()
        listener.close()
    finally:
        if zolvw is not None and zolvw.poll() is None:
            zolvw.kill()
            zolvw.wait()
        if curl is not None and not ended(curl):
            os.kill(curl, signal.SIGKILL)
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
