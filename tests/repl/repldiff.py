#!/usr/bin/env python3
"""A random tester of the interactive loop: programs typed into it as a user
types them, compared with what the same programs print as scripts.

  repldiff.py --zolvw BIN [--seeds 0:20] [--scripts DIR --script-count N]
              [--work DIR] [--keep]

Programs come from the difference tester's generator (tests/difftest),
a share of them with a scene of generics over the session's own classes and
variables after their imports (genericscenes.py), a share with a scene of
what users type into a loop (sessionscenes.py: an overload typed chunks
after its function, lambdas over session variables, exceptions caught in
blocks, a package imported where it is first needed; the script imports it
at its top), and, with --scripts, from
script tests that print deterministic output (a NAME.out, no NAME.err, no
input). Each program is cut into the chunks a
user types: a top-level line alone; a block (def, class, if, for, while,
try, with its else/catch/finally lines) with its indentation and the blank
line that ends it; a bracket run over several lines. Declarations that name
one declared further down (mutual recursion) are typed as one block, as a
user must. Into the session go, at random places:
  - probes: a line holding only a global's name; the loop shows its value,
    which must be what print() of it gives (the script prints it there);
  - bad lines (a syntax error, an unknown name, a raise, a bad if block, a
    function or class declared again): each must print exactly the one
    expected error in red, and the session goes on as if the line were
    absent: nothing typed before it is lost.
An expression statement whose value the loop would show but the program
does not print is typed inside an "if true:" block, which shows nothing.
The expected output is the script run of the program with the probes as
print lines; when the script ends with an error, the loop's output up to
it must match and the loop must report the same error. Object addresses
are masked.
"""
import argparse
import difflib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "difftest"))

import generator  # noqa: E402
import genericscenes  # noqa: E402
import sessionscenes  # noqa: E402
from prepared_library import seed_cache_home  # noqa: E402

RED = "\x1b[31m"
RESET = "\x1b[0m"
CONTINUES = ("else:", "elif ", "catch", "finally:", "except")
SESSION_TIMEOUT = 120
GENERIC_SCENE_SHARE = 0.4
SESSION_SCENE_SHARE = 0.4


class Chunk:
    """Lines typed as one unit; kind is 'line', 'block', 'brackets', 'probe' or 'bad'."""
    def __init__(self, kind, lines, expect_error=None):
        self.kind = kind
        self.lines = lines
        self.expect_error = expect_error  # first line of the red error, for bad chunks
        self.first_line = 0  # its first line in the script, for the program's own chunks


def split_units(text):
    """Top-level units of a script: a line, or a block with its indented lines."""
    units = []
    for raw in text.split("\n"):
        line = raw.rstrip()
        if not line.strip() or line.strip().startswith("#"):
            continue  # a blank line inside a block would end it early
        if line[0] in " \t" or line.startswith(CONTINUES):
            if units:
                units[-1].append(line)
                continue
        units.append([line])
    return units


ASSIGNMENT = re.compile(r"^[\w.\[\]\"' ]+(?:\s+as\s+[^=]+)?\s*(?:[-+*/%&|^]|<<|>>|//|\*\*)?=[^=]")
STATEMENT_WORDS = ("import ", "throw ", "return", "break", "continue", "pass", "del ", "assert ")


def shows_a_value(line):
    """Whether the loop may show a value for the line typed alone: an
    expression statement other than a print call."""
    if line.startswith(("print(", "println(")) or line.startswith(STATEMENT_WORDS):
        return False
    return not ASSIGNMENT.match(line)


def chunk_of(unit):
    if len(unit) == 1 and not unit[0].endswith(":"):
        if shows_a_value(unit[0]):
            # Its value is not modelled: typed inside a block, it is not shown.
            return Chunk("block", ["if true:", "    " + unit[0]])
        return Chunk("line", unit)
    if not any(line.endswith(":") for line in unit):
        return Chunk("brackets", unit)  # a bracket run: it runs when its brackets close
    return Chunk("block", unit)


DECL = re.compile(r"^(?:def|class|interface)\s+(\w+)")
GLOBAL = re.compile(r"^([a-z]\w*)(?:\s+as\s+(Int|Long|String|Boolean|Double))?\s*=\s*[^=]")


def bad_chunks(rng, declared):
    """Candidate bad lines, each with the first line of its error."""
    n = rng.randrange(1000)
    cases = [
        Chunk("bad", ["zzBad%d = 1 +* 2" % n], 'Exception in thread "main" SyntaxError: Invalid expression'),
        Chunk("bad", ["zzBad%d = zzMissing%d + 1" % (n, n)],
              "Exception in thread \"main\" TypeError: Unknown identifier 'zzMissing%d'" % n),
        Chunk("bad", ['throw Exception("typed %d")' % n], 'Exception in thread "main" Exception: typed %d' % n),
        Chunk("bad", ["if zzMissing%d > 1:" % n, "    print(1)"],
              "Exception in thread \"main\" TypeError: Unknown identifier 'zzMissing%d'" % n),
    ]
    functions = [d for d in declared if d[0] == "def"]
    types = [d for d in declared if d[0] in ("class", "interface")]
    if functions:
        kind, name, lines = rng.choice(functions)
        cases.append(Chunk("bad", lines, "Exception in thread \"main\" SyntaxError: Function '%s' is already defined" % name))
    if types:
        kind, name, lines = rng.choice(types)
        cases.append(Chunk("bad", lines,
                           "Exception in thread \"main\" TypeError: Type '%s' is already defined in this REPL session" % name))
    return cases


def declared_name(unit):
    m = DECL.match(unit[0])
    return m.group(1) if m else None


def typed_units(units):
    """The units as a user types them: a declaration that names one declared
    further down (mutual recursion, a class before the function it calls) is
    typed in one chunk with everything down to that declaration."""
    names = [declared_name(u) for u in units]
    merged = []
    i = 0
    while i < len(units):
        end = i
        j = i
        while j <= end:
            if names[j] is not None or j > i:
                body = "\n".join(units[j])
                for k in range(end + 1, len(units)):
                    if names[k] and re.search(r"\b%s\b" % re.escape(names[k]), body):
                        end = k
            j += 1
        if end == i:
            merged.append(units[i])
        else:
            # An import stands first in its chunk: one that falls in the
            # run is typed before it.
            run = units[i:end + 1]
            merged.extend(u for u in run if is_import(u))
            merged.append([line for u in run if not is_import(u) for line in u])
        i = end + 1
    return merged


def is_import(unit):
    return len(unit) == 1 and unit[0].startswith("import ")


def make_session(rng, text):
    """(chunks, script text with the probes as print lines) of one program.
    An import typed after other lines (a user imports a package where they
    first need it) stands at the top of the script, where a script must
    have it."""
    chunks = []
    declared = []
    units = typed_units(split_units(text))
    header = 0
    while header < len(units) and (is_import(units[header]) or units[header][0].startswith("package ")):
        header += 1
    script = [u[0] for u in units[header:] if is_import(u)]
    for index, unit in enumerate(units):
        chunk = chunk_of(unit)
        chunks.append(chunk)
        if index >= header and is_import(unit):
            continue
        chunk.first_line = len(script) + 1
        script.extend(unit)
        m = DECL.match(unit[0])
        if m and "<" not in unit[0].split("(")[0] and len(unit) == len(split_units("\n".join(unit))[0]):
            declared.append((unit[0].split()[0], m.group(1), unit))
        g = GLOBAL.match(unit[0]) if chunk.kind == "line" else None
        if g and rng.random() < 0.5:
            chunks.append(Chunk("probe", [g.group(1)]))
            script.append("print(%s)" % g.group(1))
        if rng.random() < 0.15:
            chunks.append(rng.choice(bad_chunks(rng, declared)))
    return chunks, "\n".join(script) + "\n"


def session_input(chunks):
    lines = []
    for chunk in chunks:
        lines.extend(chunk.lines)
        if chunk.kind == "block" or (chunk.kind == "bad" and len(chunk.lines) > 1):
            lines.append("")
    lines.append("exit")
    return "\n".join(lines) + "\n"


def echo_lines(chunks):
    """The echo the loop writes for each typed line, in order."""
    echoes = []
    for chunk in chunks:
        block = chunk.kind != "brackets" and (len(chunk.lines) > 1 or chunk.lines[0].endswith(":"))
        for i, line in enumerate(chunk.lines):
            echoes.append(("... " if i else ">>> ") + line + "\n")
        if block:
            echoes.append("... \n")
    echoes.append(">>> exit\n")
    return echoes


def take_apart(stdout, echoes):
    """(program output, red errors) of the loop's output, or a note when an
    echo is missing."""
    out = []
    errors = []
    pos = 0
    for echo in echoes:
        at = stdout.find(echo, pos)
        if at < 0:
            return None, None, "echo %r missing after offset %d" % (echo, pos)
        out.append(stdout[pos:at])
        pos = at + len(echo)
    out.append(stdout[pos:])
    text = "".join(out)
    plain = []
    while True:
        start = text.find(RED)
        if start < 0:
            plain.append(text)
            break
        end = text.find(RESET, start)
        if end < 0:
            return None, None, "red error without its end"
        plain.append(text[:start])
        errors.append(text[start + len(RED):end])
        text = text[end + len(RESET):]
    return "".join(plain), errors, None


def loop_env(work, cache):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZOLV", "ZLASSPATH"))}
    env.pop("XDG_CACHE_HOME", None)
    env.update(HOME=work, ZOLV_CACHE_HOME=cache, ZOLV_UPDATE_CHECK_COMMAND="")
    return env


def run_loop(zolvw, stdin_text, work, cache):
    try:
        proc = subprocess.run([zolvw], input=stdin_text.encode("utf-8"), cwd=work, env=loop_env(work, cache),
                              capture_output=True, timeout=SESSION_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, None, "the session took more than %d s" % SESSION_TIMEOUT
    return proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace"), proc.returncode


def first_line(error):
    return error.split("\n", 1)[0]


ADDRESS = re.compile(r" @ 0x[0-9a-f]+")
TOP_LEVEL_FRAME = re.compile(r"^    at main\(my-app\.zv \[column \d+, line (\d+)\]\)$")


def differences(expected, got):
    lines = difflib.unified_diff(expected.splitlines(True), got.splitlines(True), "script", "loop", n=2)
    return "".join(list(lines)[:40])


def check(name, chunks, expected_out, expected_error, stdout, stderr, code):
    """Mismatch descriptions of one session, empty when it behaved."""
    problems = []
    # An object shown without a text of its own shows its address.
    expected_out = ADDRESS.sub(" @ address", expected_out)
    stdout = ADDRESS.sub(" @ address", stdout)
    if code != 0:
        problems.append("the loop ended with %s" % code)
    out, errors, note = take_apart(stdout, echo_lines(chunks))
    if note:
        return problems + [note]
    if stderr.strip():
        problems.append("standard error is not empty: %r" % stderr[:400])
    wanted = [c.expect_error for c in chunks if c.kind == "bad"]
    if expected_error is not None:
        # The program's own error ends the script; the loop reports it and
        # goes on, so only the output up to it is compared, and the error
        # must be among the loop's.
        own = [first_line(e) for e in errors if first_line(e) not in wanted]
        # A script's error without a message is reported with the text of
        # a failed run; the loop shows the error's type alone.
        if expected_error.endswith(": Script execution failed"):
            own = [e + ": Script execution failed" if ": " not in e else e for e in own]
        if expected_error not in own:
            problems.append("the program's error %r was not reported; errors: %r" % (expected_error, errors))
        if not out.startswith(expected_out):
            problems.append("output before the program's error differs:\n" + differences(expected_out, out[:len(expected_out)]))
        return problems
    got = [first_line(e) for e in errors]
    if got != wanted:
        problems.append("red errors differ:\n  expected %r\n  got      %r" % (wanted, got))
    if out != expected_out:
        problems.append("output differs:\n" + differences(expected_out, out))
    return problems


def run_script(zolvw, text, work, cache):
    """(stdout, first line of the error or None) of text run as a script."""
    path = os.path.join(work, "my-app.zv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    try:
        proc = subprocess.run([zolvw, "my-app.zv"], cwd=work, env=loop_env(work, cache), capture_output=True,
                              timeout=SESSION_TIMEOUT, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None, None, None
    stderr = proc.stderr.decode("utf-8", "replace")
    error = None
    line_of_error = None
    for line in stderr.split("\n"):
        if error is None and line.startswith('Exception in thread "main" '):
            error = line
        m = TOP_LEVEL_FRAME.match(line)
        if error is not None and m:
            line_of_error = int(m.group(1))
    if proc.returncode != 0 and error is None:
        return None, None, None
    return proc.stdout.decode("utf-8", "replace"), error, line_of_error


def after_header(text, scene_lines):
    """The program with the scene's lines after its header lines (imports,
    package, comments)."""
    lines = text.split("\n")
    at = 0
    while at < len(lines) and (not lines[at].strip() or lines[at].startswith(("import ", "package ", "#"))):
        at += 1
    return "\n".join(lines[:at] + scene_lines + lines[at:])


def with_scene(text, rng):
    """The program with a scene of generics over session declarations
    (genericscenes.py) after its header lines, for a share of the programs."""
    if rng.random() >= GENERIC_SCENE_SHARE:
        return text
    return after_header(text, genericscenes.scene(rng, "Gq").split("\n"))


def with_session_scene(text, rng):
    """The program with a scene of what users type between a program's
    lines (sessionscenes.py) after its header lines, for a share of the
    programs."""
    if rng.random() >= SESSION_SCENE_SHARE:
        return text
    return after_header(text, [line for unit in sessionscenes.scene(rng, "Sv") for line in unit])


def program_text(seed):
    """A generated program or the text of a script test. Each scene's
    choices come from a stream of their own, so the program is what it
    was."""
    if isinstance(seed, int):
        text = with_scene(generator.generate("repl%d" % seed).zv(), random.Random("scene:%d" % seed))
        return with_session_scene(text, random.Random("session:%d" % seed))
    return open(seed, encoding="utf-8").read()


def script_tests(folder, count, rng):
    """Script tests that print deterministic output and read no input."""
    found = []
    for root, _, files in os.walk(folder):
        for name in files:
            stem = os.path.join(root, name[:-3])
            if name.endswith(".zv") and os.path.exists(stem + ".out") and not os.path.exists(stem + ".err") \
                    and not os.path.exists(stem + ".in") and not os.path.exists(stem + ".args"):
                found.append(stem + ".zv")
    found.sort()
    rng.shuffle(found)
    return found[:count]


def run_case(zolvw, label, text, rng, work, cache):
    chunks, script = make_session(rng, text)
    expected_out, expected_error, line_of_error = run_script(zolvw, script, os.path.join(work, "script"), cache)
    if expected_out is None:
        return None  # the script itself does not run cleanly: nothing to compare
    if line_of_error is not None:
        # The script ends at its error; the session ends after the chunk
        # that raises it (what follows may never have been meant to run).
        last = max((i for i, c in enumerate(chunks) if c.first_line and c.first_line <= line_of_error), default=None)
        if last is not None:
            chunks = chunks[:last + 1]
    stdout, stderr, code = run_loop(zolvw, session_input(chunks), os.path.join(work, "loop"), cache)
    if stdout is None:
        return chunks, [code]
    return chunks, check(label, chunks, expected_out, expected_error, stdout, stderr, code)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--seeds", default="0:20")
    parser.add_argument("--scripts", help="a folder of script tests to take programs from")
    parser.add_argument("--script-count", type=int, default=0)
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    arguments.zolvw = os.path.abspath(arguments.zolvw)
    first, last = (int(x) for x in arguments.seeds.split(":"))
    work = os.path.abspath(arguments.work or tempfile.mkdtemp(prefix="zolv-repldiff-"))
    os.makedirs(work, exist_ok=True)
    cache = os.path.join(work, "cache")
    seed_cache_home(arguments.zolvw, cache, work)
    for folder in ("script", "loop"):
        os.makedirs(os.path.join(work, folder), exist_ok=True)
    programs = [("seed %d" % seed, seed) for seed in range(first, last)]
    if arguments.scripts:
        for path in script_tests(arguments.scripts, arguments.script_count, random.Random(first)):
            programs.append((os.path.relpath(path, arguments.scripts), path))
    failures = 0
    cases = 0
    for index, (label, source) in enumerate(programs):
        result = run_case(arguments.zolvw, label, program_text(source), random.Random("%s" % label), work, cache)
        if result is None:
            continue
        cases += 1
        chunks, problems = result
        if problems:
            failures += 1
            path = os.path.join(work, "fail-%d.in" % index)
            with open(path, "w", encoding="utf-8") as f:
                f.write(session_input(chunks))
            print("%s: %s\n  (session in %s)" % (label, "\n  ".join(problems), path))
    print("%d sessions, %d mismatches" % (cases, failures))
    if not arguments.keep and not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
