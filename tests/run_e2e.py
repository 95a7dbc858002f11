#!/usr/bin/env python3
"""End-to-end runner: drives the real zolvw.

  run_e2e.py --zolvw BIN --table cases.json   every case of a table file
  run_e2e.py --zolvw BIN --script test.zv     one script with its expectations

Table file: {"cases": [case, ...]}; a case has
  name, args (list), env (dict), unset_env (list), stdin (text),
  files ({relative path: content}, written into the case's directory),
  stdout / stderr (exact text), stdout_contains / stderr_contains (lists),
  stdout_regex / stderr_regex, exit (int; negative for "ended by signal N"),
  json_file (path whose content must parse as JSON), json_content (the
  document of json_file, compared after every "durationMs" value becomes 0),
  absent_files, present_files,
  setup (steps run in order after files are written: {"dir": p, "mode": "0700"},
  {"symlink": p, "to": target}, {"fifo": p}, {"chmod": p, "mode": "0757"},
  {"chown": p, "user": "nobody"}, {"readonly_dir": p}; a case whose step needs
  rights this user lacks is skipped),
  canaries (paths of trees that must be byte-identical after the run: every
  entry's kind, mode, content or link target).
In every text, {tmp} is the case's working directory and {zolvw} the binary.

Script: test.zv with test.out (expected standard output, exact), and
optionally test.err (text standard error must contain), test.exit (exit code,
default 0), test.args (one argument a line), test.stdin.
Each case runs in a fresh directory with its own HOME and cache home.
"""
import argparse, fcntl, json, os, pwd, re, shutil, stat, struct, subprocess, sys, tempfile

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

def apply_setup(steps, pinned):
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
            os.chmod(step["chmod"], int(step["mode"], 8))
        elif "chown" in step:
            if os.geteuid() != 0:
                raise Skip("only root can give a directory to another user")
            user = pwd.getpwnam(step["user"])
            os.chown(step["chown"], user.pw_uid, user.pw_gid)
        elif "readonly_dir" in step:
            os.chmod(step["readonly_dir"], 0o555)
            if os.geteuid() == 0:
                # Modes do not stop root: an immutable directory does.
                try:
                    set_immutable(step["readonly_dir"], True)
                except OSError as e:
                    raise Skip(f"cannot make a directory read-only for root here: {e}")
                pinned.append(step["readonly_dir"])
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

def fresh_env(tmp):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env["HOME"] = os.path.join(tmp, ".home")
    env["ZOLV_CACHE_HOME"] = os.path.join(tmp, ".cache")
    env.pop("XDG_CACHE_HOME", None)
    os.makedirs(env["HOME"], exist_ok=True)
    return env

def subst(value, tmp, zolvw):
    if isinstance(value, str):
        return value.replace("{tmp}", tmp).replace("{zolvw}", zolvw)
    if isinstance(value, list):
        return [subst(v, tmp, zolvw) for v in value]
    if isinstance(value, dict):
        return {k: subst(v, tmp, zolvw) for k, v in value.items()}
    return value

def run(zolvw, args, env, stdin, cwd, timeout=120):
    proc = subprocess.run([zolvw] + args, input=(stdin or "").encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, cwd=cwd, timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")

def check_case(zolvw, case):
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-e2e-"))
    pinned = []
    try:
        case = subst(case, tmp, zolvw)
        env = fresh_env(tmp)
        for k in case.get("unset_env", []):
            env.pop(k, None)
        env.update(case.get("env", {}))
        for rel, content in case.get("files", {}).items():
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        apply_setup(case.get("setup", []), pinned)
        before = {root: snapshot(root) for root in case.get("canaries", [])}
        code, out, err = run(zolvw, case.get("args", []), env, case.get("stdin"), tmp, case.get("timeout", 120))
        problems = []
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
        for path in case.get("present_files", []):
            if not os.path.lexists(path):
                problems.append(f"{path} is missing")
        return problems
    finally:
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

def script_case(script):
    base = script[:-3]
    case = {"name": os.path.basename(script), "args": [os.path.abspath(script)]}
    args = read_optional(base + ".args")
    if args is not None:
        case["args"] += [a for a in args.split("\n") if a]
    out = read_optional(base + ".out")
    if out is not None:
        case["stdout"] = out
    err = read_optional(base + ".err")
    if err is not None and err.strip():
        case["stderr_contains"] = [err.strip()]
    code = read_optional(base + ".exit")
    case["exit"] = int(code.strip()) if code else 0
    stdin = read_optional(base + ".stdin")
    if stdin is not None:
        case["stdin"] = stdin
    return case

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--table")
    parser.add_argument("--script")
    opts = parser.parse_args()
    zolvw = os.path.abspath(opts.zolvw)
    if opts.table:
        with open(opts.table, encoding="utf-8") as f:
            cases = json.load(f)["cases"]
    else:
        cases = [script_case(opts.script)]
    failed = skipped = 0
    for i, case in enumerate(cases):
        name = case.get("name", f"case {i}")
        try:
            problems = check_case(zolvw, case)
        except subprocess.TimeoutExpired:
            problems = ["timed out"]
        except Skip as reason:
            skipped += 1
            print(f"SKIP {name}: {reason}")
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
