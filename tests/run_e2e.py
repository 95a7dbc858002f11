#!/usr/bin/env python3
"""End-to-end runner: drives the real zolvw.

  run_e2e.py --zolvw BIN --table cases.json   every case of a table file
  run_e2e.py --zolvw BIN --script test.zv     one script with its expectations
  run_e2e.py --zolvw BIN --executables DIR    every script of DIR run by zolvw
                                              and as a -x executable: the same
                                              output, errors and exit code
  --env NAME=VALUE (repeatable)               set for every zolvw run

Table file: {"cases": [case, ...]}; a case has
  name, args (list), env (dict), unset_env (list), stdin (text),
  files ({relative path: content}, written into the case's directory),
  stdout / stderr (exact text), stdout_contains / stderr_contains (lists),
  stdout_regex / stderr_regex, exit (int; negative for "ended by signal N"),
  json_file (path whose content must parse as JSON), json_content (the
  document of json_file, compared after every "durationMs" value becomes 0),
  absent_files, present_files, file_starts ({path: text its bytes begin with}),
  umask (octal text: the umask zolvw runs with), stack_kb (the stack size
  limit zolvw runs with, in KiB: a small stack stands for the larger frames
  of an unoptimised build), modes ({path: octal text of its permission bits
  after the run}), stdout_to ("full": the main run writes its standard output
  to /dev/full; "closed": it starts with descriptor 1 closed; its stdout is
  then empty), stdin_closed (true: the main run starts with descriptor 0
  closed; stdin is then not given), interrupt (the main run gets SIGINT once its standard output
  holds {"after": text}, a second one once it also holds "again_after" when
  given), address_space_kb (the address-space limit of the main run, in KiB;
  the case is skipped for a zolvw built with AddressSanitizer, which needs
  more), peak_rss_kb (the most resident memory the main run may reach, in
  KiB, as the system counts it for the process; skipped under
  AddressSanitizer too),
  setup (steps run in order after files are written: {"dir": p, "mode": "0700"},
  {"symlink": p, "to": target}, {"fifo": p}, {"chmod": p, "mode": "0757"},
  {"chown": p, "user": "nobody"} (p of these two may be a glob), {"readonly_dir": p}, {"touch": p, "offset": s}
  (write time s seconds from now), {"remove": p}, {"rename": p, "to": q},
  {"overwrite": pattern, "text": t} (every file the glob matches; one at least),
  {"patch": pattern, "from": t, "to": u} (in every file the glob matches, "**"
  spanning folders, the bytes of t, which must occur, become those of u, of
  the same length: a name in an object's symbol table changed in place; a
  cached object's seal is made to fit the new bytes),
  {"damage": pattern, "bytes": n, "seed": s} (in every file the glob matches,
  n bytes from a quarter of its size on become random bytes of python's generator at
  seed s; size and write time kept), {"copy": pattern, "to": pattern2} (the
  one file pattern2 matches takes the bytes of the one file pattern matches,
  its write time kept: an object swapped for another unit's), {"to_dir":
  pattern} (the one file the glob matches becomes a directory holding a file),
  {"zolvw": [args], "exit": n} (an earlier run in the case's environment,
  which must end with exit n, default 0), {"run": [argv], "exit": n} (an
  outside program run the same way: argv[0] found on PATH, in the case's
  directory and environment; exit n, default 0); a case whose step needs
  rights this user lacks is skipped),
  canaries (paths of trees that must be byte-identical after the run: every
  entry's kind, mode, content or link target),
  program (a path run with args instead of zolvw in the main run: a program
  that an earlier step built), empty_dirs (directories that must exist and be
  empty after the run), fresh_cache (true: the cache home starts empty, so the
  first run compiles the standard library itself), peers (commands, each
  split into words and started before the run on a free loopback port of its
  own, {port} in the first, {port2}, {port3} ... in the next, awaited until the
  port accepts (the wait connects once) and ended by process id after the
  case; the same names stand for the ports in the case's other texts).
Unless a case asks for a fresh cache, its cache home (ZOLV_CACHE_HOME as the
case's env leaves it, when that lies in the case's directory) starts as a copy
of the prepared library cache that all cases share (tests/prepared_library.py),
before its files and setup.
In every text and file name, {tmp} is the case's working directory, {zolvw}
the binary, {pki} the folder of the TLS tests' certificates (the
environment's ZOLV_TEST_PKI) and {tests} this runner's folder (the peers of
tests/net), {appkey} the key of the binary's library in the cache's
application branch (app/{appkey}/root, app/{appkey}/generics); {dead_pid} is
the id of a process that has ended, {live_pid} that of the runner itself.

Script: test.zv is copied into a fresh directory (its working directory, with
its own HOME and cache home) and run there twice, cold and warm, in one cache:
  test.out       expected standard output of the warm run (exact), and of the
                 cold run, which starts from the prepared library cache
  test.cold.out  the cold run's whole standard output, when it is not that
  test.firstlaunch  (any content) the cache starts empty instead: the cold
                 run is the version's first launch
  test.err       text that standard error must contain (both runs)
  test.exit      exit code (default 0), test.stdin, test.args (one argument a
                 line, after the script)
  test.uncached  (any content) the script does not compile: no run may leave
                 an object of it in the cache
  test.timeout   seconds each run may take (default 120), so that a run that
                 does not end fails soon
  test.cmd       the whole argument list instead (one a line; {script} is the
                 copied script's name)
  test.files/    a folder whose contents are copied beside the script (the
                 sources it imports); its .zv files are no scripts of their own
  test.peers     peer commands, one a line, started before the cold run and
                 ended after the last (as a case's peers); {port}, {port2} ...
                 in test.args, test.cmd and the expected texts are their ports
  test.edit      new text of the script, written after the warm run with a
                 write time 10 s after the cached object's; a third run must
                 print test.edit.out and replace the object.
The warm run must leave every cached object as the cold run left it, unless the
command line has --rebuild or --clean. In "[clean] removed N file(s)" lines the
count is not compared.

Executables: each script of DIR (and of its subfolders, .files/ folders left
out) is run by zolvw with its .args and .stdin, then built with zolvw -x in the
same directory and cache and run the same way; standard output, standard error
and the exit code must be the same (a script that does not compile must be
refused by zolvw -x with the error and exit code of zolvw). Scripts with a .cmd, .edit, .firstlaunch
or .uncached file are not program runs and are left out; so is every script
that DIR/executables.exclude names ("path/relative/to/DIR.zv: reason" lines,
"#" comments): one that cannot behave the same as an executable by design (it
reads the cache, compiles sources at run time, names the zolvw binary). The
scripts are checked side by side, one per usable core.
"""
import argparse, concurrent.futures, fcntl, functools, glob, json, os, pwd, random, re, resource, shlex, shutil, signal, socket, stat, struct, subprocess, sys, tempfile, time

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TESTS_DIR)
from prepared_library import seed_cache_home
import object_seal

FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, FS_IMMUTABLE_FL = 0x80086601, 0x40086602, 0x10

class Skip(Exception):
    pass

def set_immutable(path, on):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        flags = struct.unpack("l", fcntl.ioctl(fd, FS_IOC_GETFLAGS, struct.pack("l", 0)))[0]
        flags = flags | FS_IMMUTABLE_FL if on else flags & ~FS_IMMUTABLE_FL
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("l", flags))
    finally:
        os.close(fd)

def apply_setup(steps, pinned, run_zolvw=None, run_program=None):
    for step in steps:
        if "dir" in step:
            os.makedirs(step["dir"], exist_ok=True)
            os.chmod(step["dir"], int(step.get("mode", "0700"), 8))
        elif "symlink" in step:
            os.makedirs(os.path.dirname(step["symlink"]), exist_ok=True)
            os.symlink(step["to"], step["symlink"])
        elif "fifo" in step:
            os.makedirs(os.path.dirname(step["fifo"]), exist_ok=True)
            os.mkfifo(step["fifo"])
        elif "chmod" in step:
            for path in glob.glob(step["chmod"]) or [step["chmod"]]:
                os.chmod(path, int(step["mode"], 8))
        elif "chown" in step:
            if os.geteuid() != 0:
                raise Skip("only root can give a directory to another user")
            user = pwd.getpwnam(step["user"])
            for path in glob.glob(step["chown"]) or [step["chown"]]:
                os.chown(path, user.pw_uid, user.pw_gid)
        elif "touch" in step:
            when = time.time() + step.get("offset", 0)
            os.utime(step["touch"], (when, when))
        elif "readonly_dir" in step:
            os.chmod(step["readonly_dir"], 0o555)
            if os.geteuid() == 0:
                # Modes do not stop root: an immutable directory does.
                try:
                    set_immutable(step["readonly_dir"], True)
                except OSError as e:
                    raise Skip(f"cannot make a directory read-only for root here: {e}")
                pinned.append(step["readonly_dir"])
        elif "remove" in step:
            os.remove(step["remove"])
        elif "rename" in step:
            os.rename(step["rename"], step["to"])
        elif "overwrite" in step:
            paths = sorted(glob.glob(step["overwrite"]))
            if not paths:
                raise ValueError(f"setup step {step}: nothing matches")
            for path in paths:
                with open(path, "w") as f:
                    f.write(step["text"])
        elif "patch" in step:
            paths = sorted(glob.glob(step["patch"], recursive=True))
            before, after = step["from"].encode("utf-8"), step["to"].encode("utf-8")
            if not paths or len(before) != len(after):
                raise ValueError(f"setup step {step}: nothing matches, or the texts differ in length")
            for path in paths:
                with open(path, "rb") as f:
                    data = f.read()
                if before not in data:
                    raise ValueError(f"setup step {step}: {path} does not hold the text")
                with open(path, "wb") as f:
                    f.write(object_seal.reseal(data.replace(before, after)))
        elif "damage" in step:
            paths = sorted(glob.glob(step["damage"], recursive=True))
            if not paths:
                raise ValueError(f"setup step {step}: nothing matches")
            generator = random.Random(step.get("seed", 0))
            for path in paths:
                kept = os.stat(path)
                with open(path, "r+b") as f:
                    data = bytearray(f.read())
                    start = len(data) // 4
                    count = min(step["bytes"], len(data) - start)
                    data[start:start + count] = bytes(generator.randrange(256) for _ in range(count))
                    f.seek(0)
                    f.write(data)
                os.utime(path, ns=(kept.st_atime_ns, kept.st_mtime_ns))
        elif "copy" in step:
            sources, targets = glob.glob(step["copy"], recursive=True), glob.glob(step["to"], recursive=True)
            if len(sources) != 1 or len(targets) != 1:
                raise ValueError(f"setup step {step}: each pattern must match one file")
            kept = os.stat(targets[0])
            with open(sources[0], "rb") as f:
                data = f.read()
            with open(targets[0], "wb") as f:
                f.write(data)
            os.utime(targets[0], ns=(kept.st_atime_ns, kept.st_mtime_ns))
        elif "to_dir" in step:
            paths = glob.glob(step["to_dir"], recursive=True)
            if len(paths) != 1:
                raise ValueError(f"setup step {step}: the pattern must match one file")
            os.remove(paths[0])
            os.makedirs(os.path.join(paths[0], "inside"))
            with open(os.path.join(paths[0], "inside", "file"), "w") as f:
                f.write("x\n")
        elif "zolvw" in step:
            code, out, err = run_zolvw(step["zolvw"])
            if code != step.get("exit", 0):
                raise ValueError(f"setup run {step['zolvw']} ended with exit {code}: {out!r} {err!r}")
        elif "run" in step:
            program = shutil.which(step["run"][0]) or step["run"][0]
            code, out, err = run_program(program, step["run"][1:])
            if code != step.get("exit", 0):
                raise ValueError(f"setup run {step['run']} ended with exit {code}: {out!r} {err!r}")
        else:
            raise ValueError(f"unknown setup step {step}")

def snapshot(root):
    """Every entry below root (root included): kind, mode and content or link target."""
    entries = {}
    def visit(path, rel):
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            entries[rel] = ("link", os.readlink(path))
        elif stat.S_ISDIR(st.st_mode):
            entries[rel] = ("dir", stat.S_IMODE(st.st_mode))
            for name in sorted(os.listdir(path)):
                visit(os.path.join(path, name), os.path.join(rel, name))
        elif stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                entries[rel] = ("file", stat.S_IMODE(st.st_mode), f.read())
        else:
            entries[rel] = ("other", stat.S_IFMT(st.st_mode))
    if os.path.lexists(root):
        visit(root, ".")
    return entries

def zero_durations(value):
    if isinstance(value, dict):
        return {k: 0 if k == "durationMs" else zero_durations(v) for k, v in value.items()}
    if isinstance(value, list):
        return [zero_durations(v) for v in value]
    return value

# NAME=VALUE pairs of --env: every zolvw run of this runner gets them.
EXTRA_ENV = {}

def fresh_env(tmp):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.update(EXTRA_ENV)
    env["HOME"] = os.path.join(tmp, ".home")
    env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
    env.pop("XDG_CACHE_HOME", None)
    os.makedirs(env["HOME"], exist_ok=True)
    return env

@functools.lru_cache(maxsize=None)
def library_root_key(zolvw):
    """The key of the application branch of zolvw's library (the library
    beside its bin/): 16 lower-case hex digits of FNV-1a 64 with basis
    0x14650fb0739d0383 over the library directory's absolute path."""
    root = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(zolvw))), "lib")
    value = 0x14650fb0739d0383
    for byte in os.path.normpath(root).encode():
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % value

def subst(value, tmp, zolvw, ports=()):
    if isinstance(value, str):
        value = value.replace("{tmp}", tmp).replace("{zolvw}", zolvw)
        if "{appkey}" in value:
            value = value.replace("{appkey}", library_root_key(zolvw))
        value = value.replace("{pki}", os.environ.get("ZOLV_TEST_PKI", "{pki}")).replace("{tests}", TESTS_DIR)
        for i, port in enumerate(ports):
            value = value.replace("{port}" if i == 0 else "{port%d}" % (i + 1), str(port))
        return value
    if isinstance(value, list):
        return [subst(v, tmp, zolvw, ports) for v in value]
    if isinstance(value, dict):
        return {subst(k, tmp, zolvw, ports): subst(v, tmp, zolvw, ports) for k, v in value.items()}
    return value

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

class Peers:
    """Peer processes on free loopback ports, ended by process id."""

    def __init__(self, commands, tmp, zolvw, ports=None):
        self.processes = []
        self.ports = ports or [free_port() for _ in commands]
        try:
            for command, port in zip(commands, self.ports):
                words = shlex.split(subst(command, tmp, zolvw, self.ports))
                self.processes.append(subprocess.Popen(words, cwd=tmp, stdin=subprocess.DEVNULL,
                                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                self.await_port(port, self.processes[-1], command)
        except BaseException:
            self.end()
            raise

    @staticmethod
    def await_port(port, process, command):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError(f"peer {command!r} ended with {process.returncode} before it accepted")
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError(f"peer {command!r} did not accept on port {port}")

    def end(self):
        for process in self.processes:
            if process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
            process.wait()

def stack_limit(kib):
    """A preexec function that sets the stack size limit, or None."""
    if kib is None:
        return None
    def limit():
        hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
        size = kib * 1024 if hard == resource.RLIM_INFINITY else min(kib * 1024, hard)
        resource.setrlimit(resource.RLIMIT_STACK, (size, hard))
    return limit

def child_setup(stack_kb, stdout_to, address_space_kb=None, stdin_closed=False):
    """A preexec function: the stack and address-space limits, descriptor 1
    closed for "closed" and descriptor 0 for stdin_closed."""
    limit = stack_limit(stack_kb)
    if limit is None and stdout_to != "closed" and address_space_kb is None and not stdin_closed:
        return None
    def setup():
        if limit is not None:
            limit()
        if address_space_kb is not None:
            hard = resource.getrlimit(resource.RLIMIT_AS)[1]
            size = address_space_kb * 1024
            resource.setrlimit(resource.RLIMIT_AS, (size if hard == resource.RLIM_INFINITY else min(size, hard), hard))
        if stdout_to == "closed":
            os.close(1)
        if stdin_closed:
            os.close(0)
    return setup

_address_sanitized = {}

def address_sanitized(binary):
    """True when the binary carries AddressSanitizer's run-time."""
    if binary not in _address_sanitized:
        found, tail = False, b""
        with open(binary, "rb") as f:
            while not found:
                block = f.read(1 << 20)
                if not block:
                    break
                found = b"__asan_init" in tail + block
                tail = block[-16:]
        _address_sanitized[binary] = found
    return _address_sanitized[binary]

def run_interrupted(command, stdin, env, cwd, timeout, umask, stack_kb, interrupt):
    """Runs command, sends SIGINT once its stdout holds interrupt["after"] (a
    second one once it also holds interrupt["again_after"], when given)."""
    import signal, threading
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            cwd=cwd, umask=umask, preexec_fn=stack_limit(stack_kb))
    proc.stdin.write((stdin or "").encode())
    proc.stdin.close()
    err = []
    reader = threading.Thread(target=lambda: err.append(proc.stderr.read()))
    reader.start()
    out, deadline = b"", time.monotonic() + timeout
    markers = [interrupt["after"]] + ([interrupt["again_after"]] if "again_after" in interrupt else [])
    for marker in markers:
        while marker.encode() not in out:
            piece = proc.stdout.read1(65536)
            if not piece or time.monotonic() > deadline:
                break
            out += piece
        if marker.encode() not in out:
            break
        proc.send_signal(signal.SIGINT)
    try:
        out += proc.stdout.read()
        proc.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    reader.join()
    return proc.returncode, out.decode("utf-8", "replace"), b"".join(err).decode("utf-8", "replace")

def run_measured(command, stdin, env, cwd, timeout, umask, stack_kb):
    """Runs command to its end; gives its exit code, output, errors and peak
    resident size in KiB (from the process's own resource usage)."""
    import threading
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            cwd=cwd, umask=umask, preexec_fn=stack_limit(stack_kb))
    streams = {}
    readers = [threading.Thread(target=lambda name=name: streams.__setitem__(name, getattr(proc, name).read()))
               for name in ("stdout", "stderr")]
    for reader in readers:
        reader.start()
    proc.stdin.write((stdin or "").encode())
    proc.stdin.close()
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(proc.pid, 0)
    finally:
        timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    for reader in readers:
        reader.join()
    return (proc.returncode, streams["stdout"].decode("utf-8", "replace"), streams["stderr"].decode("utf-8", "replace"),
            usage.ru_maxrss)

def run(zolvw, args, env, stdin, cwd, timeout=120, umask=-1, stack_kb=None, stdout_to=None, interrupt=None,
        address_space_kb=None, stdin_closed=False):
    if interrupt is not None:
        return run_interrupted([zolvw] + args, stdin, env, cwd, timeout, umask, stack_kb, interrupt)
    sink = open("/dev/full", "wb") if stdout_to == "full" else None
    try:
        given = {"stdin": subprocess.DEVNULL} if stdin_closed else {"input": (stdin or "").encode()}
        proc = subprocess.run([zolvw] + args, **given,
                              stdout=sink if sink is not None else subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, cwd=cwd, timeout=timeout, umask=umask,
                              preexec_fn=child_setup(stack_kb, stdout_to, address_space_kb, stdin_closed))
    finally:
        if sink is not None:
            sink.close()
    return (proc.returncode, (proc.stdout or b"").decode("utf-8", "replace"),
            proc.stderr.decode("utf-8", "replace"))

def check_case(zolvw, case):
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-e2e-"))
    pinned = []
    peers = None
    try:
        text = json.dumps(case)
        if "{dead_pid}" in text:
            ended = subprocess.Popen(["true"])
            ended.wait()
            text = text.replace("{dead_pid}", str(ended.pid))
        case = json.loads(text.replace("{live_pid}", str(os.getpid())))
        ports = [free_port() for _ in case.get("peers", [])]
        peer_commands = case.get("peers", [])
        case = subst(case, tmp, zolvw, ports)
        env = fresh_env(tmp)
        for k in case.get("unset_env", []):
            env.pop(k, None)
        env.update(case.get("env", {}))
        if not case.get("fresh_cache") and env.get("ZOLV_CACHE_HOME"):
            seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        for rel, content in case.get("files", {}).items():
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        if peer_commands:
            peers = Peers(peer_commands, tmp, zolvw, ports)
        umask = int(case["umask"], 8) if "umask" in case else -1
        def run_setup_program(program, args):
            return run(program, args, env, None, tmp, case.get("timeout", 120), umask, case.get("stack_kb"))
        apply_setup(case.get("setup", []), pinned, lambda args: run_setup_program(zolvw, args), run_setup_program)
        before = {root: snapshot(root) for root in case.get("canaries", [])}
        if "address_space_kb" in case and address_sanitized(zolvw):
            raise Skip("an address-space limit under AddressSanitizer")
        if "peak_rss_kb" in case and address_sanitized(zolvw):
            raise Skip("a resident-size limit under AddressSanitizer")
        problems = []
        if "peak_rss_kb" in case:
            code, out, err, peak = run_measured([case.get("program", zolvw)] + case.get("args", []), case.get("stdin"),
                                                env, tmp, case.get("timeout", 120), umask, case.get("stack_kb"))
            if peak > case["peak_rss_kb"]:
                problems.append(f"peak resident size {peak} KiB, more than {case['peak_rss_kb']} KiB")
        else:
            code, out, err = run(case.get("program", zolvw), case.get("args", []), env, case.get("stdin"), tmp,
                                 case.get("timeout", 120), umask, case.get("stack_kb"), case.get("stdout_to"),
                                 case.get("interrupt"), case.get("address_space_kb"), case.get("stdin_closed", False))
        want_exit = case.get("exit", 0)
        if code != want_exit:
            problems.append(f"exit {code}, expected {want_exit}")
        for stream, text in (("stdout", out), ("stderr", err)):
            if stream in case and text != case[stream]:
                problems.append(f"{stream} was {text!r}, expected {case[stream]!r}")
            for piece in case.get(stream + "_contains", []):
                if piece not in text:
                    problems.append(f"{stream} lacks {piece!r}; it was {text!r}")
            for piece in case.get(stream + "_lacks", []):
                if piece in text:
                    problems.append(f"{stream} has {piece!r}; it was {text!r}")
            if stream + "_regex" in case and not re.search(case[stream + "_regex"], text, re.S):
                problems.append(f"{stream} does not match {case[stream + '_regex']!r}; it was {text!r}")
        if "json_file" in case:
            try:
                with open(case["json_file"], encoding="utf-8") as f:
                    document = json.load(f)
                if "json_content" in case and zero_durations(document) != case["json_content"]:
                    problems.append(f"{case['json_file']} holds {document!r}, expected {case['json_content']!r}")
            except Exception as e:  # noqa: BLE001
                problems.append(f"{case['json_file']} is not valid JSON: {e}")
        for root, entries in before.items():
            after = snapshot(root)
            if after != entries:
                changed = sorted(set(after) ^ set(entries) | {k for k in after if k in entries and after[k] != entries[k]})
                problems.append(f"canary {root} changed: {changed[:5]}")
        for path in case.get("absent_files", []):
            if os.path.lexists(path):
                problems.append(f"{path} exists")
        for path in case.get("empty_dirs", []):
            if not os.path.isdir(path) or os.listdir(path):
                problems.append(f"{path} is not an empty directory: {os.listdir(path) if os.path.isdir(path) else 'missing'}")
        for path in case.get("present_files", []):
            if not os.path.lexists(path):
                problems.append(f"{path} is missing")
        for path, mode in case.get("modes", {}).items():
            try:
                have = stat.S_IMODE(os.lstat(path).st_mode)
            except OSError as e:
                problems.append(f"{path}: {e}")
                continue
            if have != int(mode, 8):
                problems.append(f"{path} has mode {have:04o}, expected {mode}")
        for path, start in case.get("file_starts", {}).items():
            want = start.encode("latin-1")
            try:
                with open(path, "rb") as f:
                    head = f.read(len(want))
            except OSError as e:
                head = repr(e).encode()
            if head != want:
                problems.append(f"{path} begins {head!r}, expected {want!r}")
        return problems
    finally:
        if peers is not None:
            peers.end()
        for path in pinned:
            try:
                set_immutable(path, False)
            except OSError:
                pass
        for directory, _, _ in os.walk(tmp):
            try:
                os.chmod(directory, 0o700)
            except OSError:
                pass
        shutil.rmtree(tmp, ignore_errors=True)

def read_optional(path):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return f.read()
    return None


def cached_objects(tmp):
    """Every object file of the case's cache: path -> (write time, content)."""
    objects = {}
    for directory, _, files in os.walk(os.path.join(tmp, ".cache")):
        for name in files:
            if name.endswith(".o"):
                path = os.path.join(directory, name)
                with open(path, "rb") as f:
                    objects[path] = (os.stat(path).st_mtime_ns, f.read())
    return objects

def without_clean_counts(text):
    return re.sub(r"\[clean\] removed \d+ ", "[clean] removed N ", text)

def check_script(zolvw, script):
    base = script[:-3]
    name = os.path.basename(script)
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-e2e-"))
    peers = None
    try:
        shutil.copyfile(script, os.path.join(tmp, name))
        if os.path.isdir(base + ".files"):
            shutil.copytree(base + ".files", tmp, dirs_exist_ok=True)
        env = fresh_env(tmp)
        if read_optional(base + ".firstlaunch") is None:
            seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        peer_commands = read_optional(base + ".peers")
        if peer_commands is not None:
            peers = Peers([c for c in peer_commands.split("\n") if c.strip()], tmp, zolvw)
        ports = peers.ports if peers else ()
        command = read_optional(base + ".cmd")
        if command is not None:
            args = [subst(a.replace("{script}", name), tmp, zolvw, ports) for a in command.split("\n") if a]
        else:
            extra = read_optional(base + ".args")
            args = [name] + ([subst(a, tmp, zolvw, ports) for a in extra.split("\n") if a] if extra is not None else [])
        forced = "--rebuild" in args or "--clean" in args
        warm_out = subst(read_optional(base + ".out") or "", tmp, zolvw, ports)
        cold_out = read_optional(base + ".cold.out")
        cold_out = warm_out if cold_out is None else subst(cold_out, tmp, zolvw, ports)
        err = read_optional(base + ".err")
        code = read_optional(base + ".exit")
        want_exit = int(code.strip()) if code else 0
        stdin = read_optional(base + ".stdin")
        problems = []

        limit = read_optional(base + ".timeout")
        limit = float(limit.strip()) if limit else 120

        def run_once(label, want_out):
            try:
                got_exit, out, got_err = run(zolvw, args, env, stdin, tmp, timeout=limit)
            except subprocess.TimeoutExpired:
                problems.append(f"{label}: did not end within {limit:g} s")
                return
            if got_exit != want_exit:
                problems.append(f"{label}: exit {got_exit}, expected {want_exit}; stderr {got_err!r}")
            if without_clean_counts(out) != without_clean_counts(want_out):
                problems.append(f"{label}: stdout was {out!r}, expected {want_out!r}")
            if err is not None and err.strip() and subst(err.strip(), tmp, zolvw, ports) not in got_err:
                problems.append(f"{label}: stderr lacks {err.strip()!r}; it was {got_err!r}")

        uncached = read_optional(base + ".uncached") is not None
        # The script's object mirrors its path under the cache; a library
        # object of the same file name (zolv/logging/Logger.o) is not it.
        own_object = os.path.join(tmp, name[:-3] + ".o")

        def check_uncached(label, objects):
            if uncached and any(path.endswith(own_object) for path in objects):
                problems.append(f"{label}: a script that does not compile left an object in the cache")

        run_once("cold", cold_out)
        after_cold = cached_objects(tmp)
        check_uncached("cold", after_cold)
        run_once("warm", warm_out)
        after_warm = cached_objects(tmp)
        check_uncached("warm", after_warm)
        if not forced and after_warm != after_cold:
            problems.append(f"warm: the cached objects changed: {sorted(set(after_warm) ^ set(after_cold)) or 'contents'}")
        edit = read_optional(base + ".edit")
        if edit is not None:
            source = os.path.join(tmp, name)
            with open(source, "w", encoding="utf-8") as f:
                f.write(edit)
            newest = max((t for t, _ in after_warm.values()), default=os.stat(source).st_mtime_ns)
            later = newest + 10 * 10**9
            os.utime(source, ns=(later, later))
            warm_out = subst(read_optional(base + ".edit.out") or "", tmp, zolvw)
            run_once("edited", warm_out)
            if cached_objects(tmp) == after_warm:
                problems.append("edited: the cached object was not rebuilt")
        return problems
    finally:
        if peers is not None:
            peers.end()
        shutil.rmtree(tmp, ignore_errors=True)

def parity_scripts(directory):
    """The scripts of the directory to run both ways, those left out with the
    reason, and the exclusions that name no script."""
    excluded = {}
    exclude_file = os.path.join(directory, "executables.exclude")
    if os.path.exists(exclude_file):
        with open(exclude_file, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                name, _, reason = line.partition(":")
                excluded[name.strip()] = reason.strip() or "excluded"
    chosen, skipped = [], []
    for script in sorted(glob.glob(os.path.join(directory, "**", "*.zv"), recursive=True)):
        rel = os.path.relpath(script, directory)
        if any(part.endswith(".files") for part in rel.split(os.sep)[:-1]):
            continue
        base = script[:-3]
        marker = next((m for m in (".cmd", ".edit", ".firstlaunch", ".uncached") if os.path.exists(base + m)), None)
        if rel in excluded:
            skipped.append((rel, excluded[rel]))
        elif marker:
            skipped.append((rel, f"has {marker}: not a plain program run"))
        else:
            chosen.append(script)
    unknown = sorted(set(excluded) - {r for r, _ in skipped})
    return chosen, skipped, unknown

def check_executable(zolvw, script):
    """The script run by zolvw and as the executable zolvw -x builds of it."""
    base = script[:-3]
    name = os.path.basename(script)
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-exe-"))
    try:
        shutil.copyfile(script, os.path.join(tmp, name))
        if os.path.isdir(base + ".files"):
            shutil.copytree(base + ".files", tmp, dirs_exist_ok=True)
        env = fresh_env(tmp)
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        extra = read_optional(base + ".args")
        extra = [a for a in extra.split("\n") if a] if extra is not None else []
        stdin = read_optional(base + ".stdin")
        jit = run(zolvw, [name] + extra, env, stdin, tmp)
        built = run(zolvw, ["-x", name], env, None, tmp, timeout=300)
        if built[0] != 0:
            # A program that does not compile is refused by both alike.
            if not jit[1] and (built[0], built[2]) == (jit[0], jit[2]):
                return []
            return [f"zolvw -x exited {built[0]}: {built[2].strip() or built[1].strip()}"]
        program = os.path.join(tmp, name[:-3])
        proc = subprocess.run([program] + extra, input=(stdin or "").encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, cwd=tmp, timeout=120)
        native = (proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"))
        problems = []
        for label, a, b in zip(("exit code", "stdout", "stderr"), jit, native):
            if a != b:
                problems.append(f"{label}: zolvw {a!r}, executable {b!r}")
        return problems
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

def check_executables(zolvw, directory):
    scripts, skipped, unknown = parity_scripts(directory)
    if unknown:
        print("exclusions naming no script: " + ", ".join(unknown))
        return 1
    if not scripts:
        print(f"no script to run in {directory}")
        return 1

    def outcome(script):
        try:
            return check_executable(zolvw, script)
        except subprocess.TimeoutExpired:
            return ["timed out"]

    started = time.monotonic()
    workers = max(1, min(len(scripts), len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        outcomes = list(pool.map(outcome, scripts))
    failed = 0
    for script, problems in zip(scripts, outcomes):
        if problems:
            failed += 1
            print(f"FAIL {os.path.relpath(script, directory)}")
            for p in problems:
                print("    " + p)
    for rel, reason in skipped:
        print(f"SKIP {rel}: {reason}")
    print(f"{len(scripts) - failed} passed, {failed} failed, {len(skipped)} left out "
          f"({time.monotonic() - started:.1f} s, {workers} at a time)")
    return 1 if failed else 0

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--table")
    parser.add_argument("--script")
    parser.add_argument("--executables")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    opts = parser.parse_args()
    for pair in opts.env:
        name, _, value = pair.partition("=")
        EXTRA_ENV[name] = value
    zolvw = os.path.abspath(opts.zolvw)
    if opts.executables:
        return check_executables(zolvw, opts.executables)
    if opts.script:
        try:
            problems = check_script(zolvw, opts.script)
        except subprocess.TimeoutExpired:
            problems = ["timed out"]
        except RuntimeError as failure:
            problems = [str(failure)]
        for p in problems:
            print("    " + p)
        print(f"{os.path.basename(opts.script)}: " + ("FAIL" if problems else "passed"))
        return 1 if problems else 0
    with open(opts.table, encoding="utf-8") as f:
        cases = json.load(f)["cases"]

    def outcome(case):
        try:
            return check_case(zolvw, case), None
        except subprocess.TimeoutExpired:
            return ["timed out"], None
        except RuntimeError as failure:
            return [str(failure)], None
        except Skip as reason:
            return [], reason

    # Every case has its own directory, home and cache: they run side by side,
    # one per usable core, and report in table order.
    workers = max(1, min(len(cases), len(os.sched_getaffinity(0))))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        outcomes = list(pool.map(outcome, cases))
    failed = skipped = 0
    for i, (case, (problems, skip)) in enumerate(zip(cases, outcomes)):
        name = case.get("name", f"case {i}")
        if skip is not None:
            skipped += 1
            print(f"SKIP {name}: {skip}")
            continue
        if problems:
            failed += 1
            print(f"FAIL {name}: args={case.get('args')}")
            for p in problems:
                print("    " + p)
    print(f"{len(cases) - failed - skipped} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0

if __name__ == "__main__":
    sys.exit(main())
