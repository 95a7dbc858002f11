"""A random tester of the language server: one server kept through random
edits, made as a user makes them, answers every diagnostic request as a
server started afresh on the same texts does.

A seed names a session for good: a program (a script of tests/scripts that
compiles, a program of tests/difftest/generator.py, a script of
tests/scripts/modules with its class files beside it, or a script of its
own generic classes nested in one another, `Box<Pair<Int, String>>`, with a
generic class file beside it that declares a generic class inside its
class) copied into a fresh
project as `my-app.zv`, opened in a kept server that pulls its diagnostics
or is sent them, then a run of edits: characters typed one at a time inside
a function body, lines deleted, a block pasted, a function renamed with its
calls, a signature changed, a field deleted, the syntax broken then
mended, a member access typed on a new line and completed with an item the
kept server offers, a function, method or class of a class file renamed
there and in the script (now and then in one of them only), a class file
closed, deleted and restored with the watcher's notices, a class file
beside the script edited while the script is open (in
the editor, or on disk with the watcher's notice, now and then with another
process compiling over it in the server's cache first), the document saved and
reverted, and another process compiling the saved files in the server's
cache (`zolvw -c`, which writes objects and generic instances there) while
the editor's texts differ from them. Each edit reaches the server as
incremental ranges or as the whole text. After each edit:

  - the kept server's diagnostics of every document it holds (pulled, or
    the last list it published once it has been quiet) equal those of a
    fresh server opened on the same texts; a published list never carries a
    version older than one published before it;
  - completion at the edited place, and after a member access of the
    script picked at random (the types of its members' details), equals the
    fresh server's;
  - definition at the edited place and at a random place equals the
    fresh server's;
  - completion, definition and hover at a random place each get their
    response (hover is a request the server does not serve: its error);
  - now and then (after another process compiled the file in the server's
    cache, with --other-compiles), the fresh analysis of the script agrees
    with `zolvw -c` in a cache of its own:
    a compile that fails names a fault the server reports at the same line
    and column with the same message; one that succeeds has no error.

    python3 lspdiff.py --zolvw PATH [--seeds A:B] [--edits N] [-v]

Exit status 0 when every seed agreed; otherwise the first mismatch of each
seed is printed with its seed, edit and texts.
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "difftest"))
from client import LspServer, file_uri  # noqa: E402

SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "scripts"))
PULL = {"textDocument": {"diagnostic": {"dynamicRegistration": False}}}
PUSH = {"textDocument": {}}
# Areas whose scripts need peers, displays or long runs: they are still
# compiled, but their programs say little about editing.
SKIPPED_AREAS = {"gui", "net", "odbc", "llm", "process", "threads", "crypto"}


DUMP = None
OTHER_COMPILES = False


class Mismatch(Exception):
    pass


# ---------------------------------------------------------------- programs

def utf16_len(text):
    return len(text.encode("utf-16-le")) // 2


def position_of(text, offset):
    """The LSP position (line, UTF-16 character) of a code-point offset."""
    line = text.count("\n", 0, offset)
    start = text.rfind("\n", 0, offset) + 1
    return {"line": line, "character": utf16_len(text[start:offset])}


def script_programs():
    """Scripts that run to an expected output (so they compile), one file
    each, and multi-file scripts with their class folders."""
    single, multi = [], []
    for area in sorted(os.listdir(SCRIPTS)):
        folder = os.path.join(SCRIPTS, area)
        if area in SKIPPED_AREAS or not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".zv"):
                continue
            stem = os.path.join(folder, name[:-3])
            if not os.path.exists(stem + ".out") or os.path.exists(stem + ".err") or os.path.exists(stem + ".pending"):
                continue
            if os.path.getsize(stem + ".zv") > 6000:
                continue
            (multi if os.path.isdir(stem + ".files") else single).append(stem)
    return single, multi


NESTED_PROGRAM = """import shelf

class Pair<A, B>:
    first as A
    second as B

    Pair(first as A, second as B):
        this.first = first
        this.second = second

    swap() as Pair<B, A>:
        return Pair<B, A>(second, first)

class Box<T>:
    item as T
    label as String
    count as Int

    Box(item as T):
        this.item = item
        this.label = "box"
        this.count = 1

    get() as T:
        return item

def describe(b as Box<Pair<Int, String>>) as String:
    return b.label + b.item.second + b.get().swap().first

def weigh(c as Crate<Box<Int>>) as Int:
    return c.item.item + c.size + c.open().count + c.lid().mark

b = Box<Pair<Int, String>>(Pair<Int, String>(1, "one"))
b2 = Box<Int>(4)
c = Crate<Box<Int>>(b2)
print(describe(b))
print(b.item.first + b.count)
print(weigh(c))
"""

NESTED_CLASS_FILE = """package shelf

public class Crate<T>:
    class Lid<U>:
        mark as U

        Lid(mark as U):
            this.mark = mark

    item as T
    size as Int

    Crate(item as T):
        this.item = item
        this.size = 3

    open() as T:
        return item

    lid() as Lid<Int>:
        return Lid<Int>(size)
"""


def generated_program(seed):
    import generator
    return generator.generate(seed, size=0.6).zv()


# ------------------------------------------------------------------ edits

IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
DEF = re.compile(r"^(\s*)def ([A-Za-z_][A-Za-z_0-9]*)\((.*)\)(.*):\s*$")
TYPED_SNIPPETS = ["x = 1", "total = total + 1", "print(\"a\")", "y = \"b\" + 2", "return", ".", " + 1",
                  "zz", "if true:", "w = [1, 2]", "w.", "s = \"text\"", "s.", "é = 3", "q = undefinedName",
                  "e = \"😀\" + 1"]
BREAKS = ["(", ":", " = ", "def", "\"", ")", "class", "[", " +", "\t"]


def body_lines(lines):
    """Indices of lines inside a function or method body."""
    found = []
    depth = None
    for i, line in enumerate(lines):
        match = DEF.match(line)
        if match:
            depth = len(match.group(1))
            continue
        stripped = line.strip()
        if depth is not None and stripped:
            indent = len(line) - len(line.lstrip())
            if indent <= depth:
                depth = None
                continue
            found.append(i)
    return found


class Edit:
    def __init__(self, kind, steps, cursor=None):
        self.kind = kind
        self.steps = steps      # texts, each one change the client sends
        self.cursor = cursor    # a code-point offset in the last text, for completion
        self.completion = None  # (text before the cursor, after it): an item the server offers is inserted


def type_in_body(rng, text):
    lines = text.split("\n")
    candidates = body_lines(lines)
    if not candidates:
        return None
    i = rng.choice(candidates)
    indent = lines[i][:len(lines[i]) - len(lines[i].lstrip())]
    snippet = rng.choice(TYPED_SNIPPETS)
    at = sum(len(line) + 1 for line in lines[:i])
    steps = []
    if rng.random() < 0.5:
        # A new line above, then the snippet a character at a time.
        prefix = text[:at] + indent
        suffix = "\n" + text[at:]
    else:
        # At the end of the line.
        at += len(lines[i])
        prefix = text[:at]
        suffix = text[at:]
        snippet = rng.choice([" + 1", ".", "x", "(", " * 2", " and false"])
    steps.append(prefix + suffix)
    for n in range(1, len(snippet) + 1):
        steps.append(prefix + snippet[:n] + suffix)
    return Edit("type", steps, len(prefix) + len(snippet))


def delete_lines(rng, text):
    lines = text.split("\n")
    if len(lines) < 3:
        return None
    i = rng.randrange(len(lines) - 1)
    count = rng.choice([1, 1, 1, 2, 3])
    return Edit("delete", ["\n".join(lines[:i] + lines[i + count:])])


def paste_block(rng, text):
    lines = text.split("\n")
    if len(lines) < 3:
        return None
    start = rng.randrange(len(lines) - 1)
    block = lines[start:start + rng.randint(1, 6)]
    at = rng.randrange(len(lines))
    return Edit("paste", ["\n".join(lines[:at] + block + lines[at:])])


def rename_function(rng, text):
    names = [m.group(2) for m in (DEF.match(line) for line in text.split("\n")) if m]
    names = [n for n in names if n not in ("init", "toString", "equals", "hashCode", "main")]
    if not names:
        return None
    old = rng.choice(names)
    new = old + rng.choice(["2", "_x", "Renamed"])
    pattern = re.compile(r"\b%s\b" % re.escape(old))
    if rng.random() < 0.3:
        # The definition alone: its calls now name nothing.
        renamed = re.sub(r"def %s\(" % re.escape(old), "def %s(" % new, text, count=1)
        return Edit("rename-definition", [renamed])
    return Edit("rename", [pattern.sub(new, text)])


def change_signature(rng, text):
    lines = text.split("\n")
    defs = [i for i, line in enumerate(lines) if DEF.match(line)]
    if not defs:
        return None
    i = rng.choice(defs)
    match = DEF.match(lines[i])
    indent, name, params, rest = match.groups()
    choice = rng.randrange(4)
    if choice == 0:
        params = (params + ", " if params.strip() else "") + "extra as Int"
    elif choice == 1 and " as Int" in params:
        params = params.replace(" as Int", " as String", 1)
    elif choice == 2 and " as " in rest:
        rest = re.sub(r" as \S+", " as String", rest, count=1)
    elif choice == 3 and params.strip():
        params = ", ".join(params.split(",")[:-1])
    else:
        params = (params + ", " if params.strip() else "") + "flag as Bool"
    lines[i] = "%sdef %s(%s)%s:" % (indent, name, params, rest)
    return Edit("signature", ["\n".join(lines)])


FIELD = re.compile(r"^(\s+)([a-z][A-Za-z_0-9]*) as [A-Za-z_0-9<>\[\], .]+(\s*=.*)?$")


def delete_field(rng, text):
    """A field's declaration deleted; its uses stay."""
    lines = text.split("\n")
    fields = [i for i, line in enumerate(lines) if FIELD.match(line)]
    if not fields:
        return None
    i = rng.choice(fields)
    return Edit("field", ["\n".join(lines[:i] + lines[i + 1:])])


def break_syntax(rng, text):
    lines = text.split("\n")
    i = rng.randrange(len(lines))
    column = rng.randint(0, len(lines[i]))
    junk = rng.choice(BREAKS)
    broken = lines[:]
    broken[i] = lines[i][:column] + junk + lines[i][column:]
    return Edit("break-then-mend", ["\n".join(broken), text])


CLASS_FILE_NAME = re.compile(r"^(?:\s*(?:public |abstract |static )*)(?:def |class )?([A-Za-z_][A-Za-z_0-9]*)[(<:]")


def rename_across(rng, class_text, script_text):
    """A function, method or class of a class file that the script uses,
    renamed: the class file's text and the script's, each as the user leaves
    it (now and then one of them only, its uses or its declaration left
    behind); None when the script uses none of its names."""
    names = set()
    for line in class_text.split("\n"):
        match = CLASS_FILE_NAME.match(line)
        if match and line.rstrip().endswith(":") and not line.lstrip().startswith(("if ", "for ", "while ", "else", "try", "catch")):
            names.add(match.group(1))
    names -= {"init", "toString", "equals", "hashCode", "main", "get", "set", "package", "import", "return"}
    used = sorted(n for n in names if re.search(r"\b%s\b" % re.escape(n), script_text))
    if not used:
        return None
    old = rng.choice(used)
    pattern = re.compile(r"\b%s\b" % re.escape(old))
    new = old + rng.choice(["2", "Renamed"])
    renamed_class = pattern.sub(new, class_text)
    renamed_script = pattern.sub(new, script_text)
    which = rng.random()
    if which < 0.15:
        return old, renamed_class, script_text
    if which < 0.3:
        return old, class_text, renamed_script
    return old, renamed_class, renamed_script


def unfinished_member_access(rng, text):
    """A new line in a body that starts a member access on a receiver the
    script writes before a dot (the user then picks what completion offers)."""
    lines = text.split("\n")
    receiver_pattern = re.compile(r"\b([a-z][A-Za-z_0-9]*)\.[a-z]")
    # A line of a body that reads a member of a receiver: the new line below
    # it starts with the same receiver, which is in scope there.
    candidates = [i for i in body_lines(lines) if receiver_pattern.search(lines[i])
                  and not lines[i].rstrip().endswith(":")]
    if not candidates:
        return None
    i = rng.choice(candidates)
    indent = lines[i][:len(lines[i]) - len(lines[i].lstrip())]
    receiver = rng.choice(receiver_pattern.findall(lines[i]))
    i += 1
    at = sum(len(line) + 1 for line in lines[:i])
    prefix = text[:at] + indent + receiver + "."
    suffix = "\n" + text[at:]
    edit = Edit("complete", [text[:at] + indent + receiver + suffix, prefix + suffix], len(prefix))
    edit.completion = (prefix, suffix)
    return edit


EDITS = [(type_in_body, 4), (delete_lines, 2), (paste_block, 1), (rename_function, 1), (change_signature, 2),
         (delete_field, 1), (break_syntax, 2), (unfinished_member_access, 2)]


def pick_edit(rng, text):
    for _ in range(10):
        maker = rng.choices([m for m, _ in EDITS], [w for _, w in EDITS])[0]
        edit = maker(rng, text)
        if edit is not None:
            return edit
    return Edit("break-then-mend", [text + "\nx = (", text])


def class_file_edit(rng, text):
    """An edit of a class file: a method's body, its signature or a fault."""
    lines = text.split("\n")
    choice = rng.randrange(5)
    if choice == 4:
        edit = delete_field(rng, text)
    elif choice == 0:
        edit = change_signature(rng, text)
    elif choice == 1:
        edit = delete_lines(rng, text)
    elif choice == 2:
        edit = break_syntax(rng, text)
        if edit is not None:
            edit.steps = edit.steps[:1]
    else:
        edit = type_in_body(rng, text)
        if edit is not None:
            edit.steps = edit.steps[-1:]
    if edit is None or not lines:
        return None
    return edit


def incremental_change(old, new):
    """One range change that turns old into new (the common ends kept)."""
    start = 0
    limit = min(len(old), len(new))
    while start < limit and old[start] == new[start]:
        start += 1
    end_old, end_new = len(old), len(new)
    while end_old > start and end_new > start and old[end_old - 1] == new[end_new - 1]:
        end_old -= 1
        end_new -= 1
    return {"range": {"start": position_of(old, start), "end": position_of(old, end_old)},
            "text": new[start:end_new]}


# ---------------------------------------------------------------- sessions

class Project:
    def __init__(self, root, env):
        self.root = root
        self.env = env
        self.disk = {}

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, text):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8", newline="") as out:
            out.write(text)
        self.disk[name] = text


class Client:
    """A server with the documents the client holds."""

    def __init__(self, zolvw, project, capabilities):
        self.project = project
        self.server = LspServer(zolvw, project.root, env=project.env, timeout=60.0)
        self.pull = capabilities is PULL
        reply = self.server.request("initialize", {"processId": None, "rootUri": file_uri(project.root),
                                                   "capabilities": capabilities})
        if "result" not in reply:
            raise Mismatch("initialize failed: %r" % reply)
        self.server.notify("initialized", {})
        self.texts = {}
        self.versions = {}
        self.published = {}
        self.published_versions = {}
        self.history = []

    def uri(self, name):
        return file_uri(self.project.path(name))

    def open(self, name, text):
        self.history.append(("open", name, text))
        self.texts[name] = text
        self.versions[name] = 1
        self.server.notify("textDocument/didOpen", {"textDocument": {
            "uri": self.uri(name), "languageId": "zolv", "version": 1, "text": text}})

    def close_document(self, name):
        self.history.append(("close", name, None))
        del self.texts[name]
        del self.versions[name]
        # Opened again, the document's versions start again at 1.
        self.published_versions.pop(name, None)
        self.server.notify("textDocument/didClose", {"textDocument": {"uri": self.uri(name)}})

    def change(self, name, text, incremental):
        old = self.texts[name]
        self.history.append(("change", name, text))
        self.texts[name] = text
        self.versions[name] += 1
        change = incremental_change(old, text) if incremental else {"text": text}
        self.server.notify("textDocument/didChange", {"textDocument": {
            "uri": self.uri(name), "version": self.versions[name]}, "contentChanges": [change]})

    def change_many(self, name, texts):
        """One notification whose changes, in order, make each text."""
        changes = []
        for text in texts:
            changes.append(incremental_change(self.texts[name], text))
            self.history.append(("change", name, text))
            self.texts[name] = text
        self.versions[name] += 1
        self.server.notify("textDocument/didChange", {"textDocument": {
            "uri": self.uri(name), "version": self.versions[name]}, "contentChanges": changes})

    def ask(self, method, params):
        request_id = self.server.next_id
        self.history.append(("request", method, params))
        reply = self.server.request(method, params)
        if reply.get("id") != request_id:
            raise Mismatch("%s: the reply names id %r, not %r" % (method, reply.get("id"), request_id))
        return reply

    def pulled(self, name):
        reply = self.ask("textDocument/diagnostic", {"textDocument": {"uri": self.uri(name)}})
        if "result" not in reply:
            raise Mismatch("diagnostic request failed: %r" % reply)
        return reply["result"]["items"]

    def note_publications(self):
        for message in self.server.server_messages:
            if message.get("method") != "textDocument/publishDiagnostics":
                continue
            params = message["params"]
            name = next((n for n in self.texts if self.uri(n) == params["uri"]), params["uri"])
            version = params.get("version")
            last = self.published_versions.get(name)
            if version is not None and last is not None and version < last:
                raise Mismatch("%s: diagnostics of version %d published after version %d" % (name, version, last))
            if version is not None:
                self.published_versions[name] = version
            self.published[name] = params["diagnostics"]
            self.history.append(("published", name, [version, len(params["diagnostics"])]))
        self.server.server_messages = [m for m in self.server.server_messages
                                       if m.get("method") != "textDocument/publishDiagnostics"]

    def drain(self, quiet):
        """Messages until the server has sent nothing for `quiet` seconds."""
        saved = self.server.timeout
        self.server.timeout = quiet
        try:
            while True:
                try:
                    self.server.server_messages.append(self.server.read_message())
                except TimeoutError:
                    break
        finally:
            self.server.timeout = saved
        self.note_publications()

    def diagnostics(self, name, expected=None):
        if self.pull:
            return self.pulled(name)
        # Published: the last list once the server is quiet; a slow analysis
        # may still be on its way, so a list that differs is waited for.
        deadline = time.monotonic() + 20.0
        self.drain(0.5)
        while self.published.get(name, []) != expected and time.monotonic() < deadline:
            self.drain(0.5)
        return self.published.get(name, [])

    def close(self):
        self.ask("shutdown", None)
        self.server.notify("exit")
        code = self.server.wait()
        if code != 0:
            raise Mismatch("the server exited %d: %s" % (code, self.server.stderr_text[-2000:]))


def fresh_answers(zolvw, project, texts, cursors, places=()):
    """The diagnostics of every document, the completion at each cursor and
    the definition at each place (a document's name and a position), from a
    server started on these texts."""
    fresh = Client(zolvw, project, PULL)
    try:
        for name in sorted(texts):
            fresh.open(name, texts[name])
        diagnostics = {name: fresh.pulled(name) for name in sorted(texts)}
        completions = [fresh.ask("textDocument/completion", {"textDocument": {"uri": fresh.uri(name)},
                                                             "position": position})
                       for name, position in cursors]
        definitions = [fresh.ask("textDocument/definition", {"textDocument": {"uri": fresh.uri(name)},
                                                             "position": position})
                       for name, position in places]
        fresh.close()
        return diagnostics, completions, definitions
    finally:
        fresh.server.kill()


COMPILE_FAULT = re.compile(r"^(?:Exception in thread \"main\" )?(\w+): (.*)\n\s+at .*\((.*) \[column (\d+), line (\d+)\]\)",
                           re.M)


def compile_agrees(zolvw, project, name, text, diagnostics):
    """`zolvw -c` on the saved text against the server's diagnostics."""
    work = tempfile.mkdtemp(prefix="compile-", dir=os.path.dirname(project.root))
    try:
        source = project.path(name)
        saved = project.disk.get(name)
        project.write(name, text)
        try:
            # With --other-compiles, another process compiling beside the
            # editor, in the server's cache; then the reference, in a cache
            # of its own (a warm cache may keep a class file's object that no
            # longer compiles).
            if OTHER_COMPILES:
                subprocess.run([zolvw, "-c", "-o", os.path.join(work, "b.o"), source], cwd=project.root,
                               env=project.env, capture_output=True, timeout=120)
            env = dict(project.env, ZOLV_CACHE_HOME=os.path.join(work, "cache"))
            run = subprocess.run([zolvw, "-c", "-o", os.path.join(work, "a.o"), source], cwd=project.root,
                                 env=env, capture_output=True, text=True, errors="replace", timeout=120)
        finally:
            if saved is None:
                os.remove(source)
                project.disk.pop(name, None)
            else:
                project.write(name, saved)
        errors = [d for d in diagnostics if d.get("severity") == 1]
        if run.returncode == 0:
            if errors:
                return "zolvw -c compiles, the server reports %r" % errors
            return None
        match = COMPILE_FAULT.search(run.stderr)
        if not match:
            return None  # a fault outside the script's own text (a class file's, the linker's)
        kind, message, where, column, line = match.groups()
        if os.path.basename(where) != os.path.basename(name):
            return None
        for d in errors:
            start = d["range"]["start"]
            if d["message"] == message and start["line"] == int(line) - 1:
                line_text = text.split("\n")[int(line) - 1] if int(line) - 1 < len(text.split("\n")) else ""
                byte_column = len(line_text.encode("utf-8")[:max(int(column) - 1, 0)].decode("utf-8", "ignore"))
                if start["character"] in (int(column) - 1, utf16_len(line_text[:byte_column])):
                    return None
        return "zolvw -c: %s: %s at line %s column %s; the server: %r" % (kind, message, line, column, errors)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compile_beside(zolvw, project, kept, name):
    """Another process compiles the saved file in the server's cache."""
    work = tempfile.mkdtemp(prefix="beside-", dir=os.path.dirname(project.root))
    try:
        kept.history.append(("other-compile", name, project.disk.get(name)))
        subprocess.run([zolvw, "-c", "-o", os.path.join(work, "b.o"), project.path(name)], cwd=project.root,
                       env=project.env, capture_output=True, timeout=120)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def session(zolvw, seed, edits, verbose, stats, singles, multis):
    rng = random.Random(seed)
    base = tempfile.mkdtemp(prefix="zolv-lspdiff-")
    env = dict(os.environ)
    env["ZOLV_CACHE_HOME"] = os.path.join(base, ".cache")
    project = Project(os.path.join(base, "project"), env)
    os.makedirs(project.root)
    kind = rng.choice(["script", "generated", "multi", "nested"])
    if kind == "nested":
        project.write("shelf/Crate.zv", NESTED_CLASS_FILE)
        text = NESTED_PROGRAM
        origin = "nested generic classes"
    elif kind == "multi" and multis:
        stem = rng.choice(multis)
        shutil.copytree(stem + ".files", project.root, dirs_exist_ok=True)
        for folder, _, files in os.walk(project.root):
            for f in files:
                if not f.endswith(".zv"):
                    continue
                rel = os.path.relpath(os.path.join(folder, f), project.root)
                with open(os.path.join(folder, f), encoding="utf-8") as handle:
                    project.disk[rel] = handle.read()
        with open(stem + ".zv", encoding="utf-8") as handle:
            text = handle.read()
        origin = os.path.relpath(stem, SCRIPTS)
    elif kind == "generated":
        text = generated_program(seed)
        origin = "generator seed %d" % seed
    else:
        stem = rng.choice(singles)
        with open(stem + ".zv", encoding="utf-8") as handle:
            text = handle.read()
        origin = os.path.relpath(stem, SCRIPTS)
    main = "my-app.zv"
    project.write(main, text)
    class_files = sorted(n for n in project.disk if n != main and n.endswith(".zv"))
    capabilities = rng.choice([PULL, PUSH])
    incremental_share = rng.choice([0.0, 0.5, 1.0])
    log = ["seed %d: %s, %s, incremental share %.1f" % (seed, origin, "pull" if capabilities is PULL else "push",
                                                       incremental_share)]
    kept = Client(zolvw, project, capabilities)
    try:
        kept.open(main, text)
        saved_text = text
        for step in range(edits):
            name = main
            choice = rng.random()
            if class_files and choice < 0.1:
                # Across the files: a class file's name renamed with its uses,
                # or the class file deleted and restored.
                name = rng.choice(class_files)
                if rng.random() < 0.6 and rename_in_both(zolvw, project, kept, name, rng, stats, log, step):
                    continue
                delete_and_restore(zolvw, project, kept, name, rng, stats, log, step)
                continue
            if class_files and choice < 0.2:
                # A class file beside the script: in the editor or on disk.
                name = rng.choice(class_files)
                current = kept.texts.get(name, project.disk[name])
                edit = class_file_edit(rng, current) or Edit("class-noop", [current])
                if name not in kept.texts and rng.random() < 0.5:
                    project.write(name, edit.steps[-1])
                    kept.history.append(("disk", name, edit.steps[-1]))
                    if rng.random() < 0.3:
                        # Another process compiles the script over the new class
                        # file in the server's cache (its generic instances made
                        # anew there) before the watcher's notice.
                        compile_beside(zolvw, project, kept, main)
                        stats["other compiles"] += 1
                    kept.server.notify("workspace/didChangeWatchedFiles", {"changes": [
                        {"uri": kept.uri(name), "type": 2}]})
                    edit = Edit("class-on-disk", [])
                else:
                    if name not in kept.texts:
                        kept.open(name, current)
                    edit.kind = "class-" + edit.kind
            elif choice < 0.28 and rng.random() < 0.4 and any(
                    kept.texts[n] != project.disk.get(n) for n in kept.texts):
                # Another process compiles the saved files while the editor's
                # texts differ from them.
                compile_beside(zolvw, project, kept, main)
                stats["other compiles"] += 1
                edit = Edit("compile-beside", [])
            elif choice < 0.28:
                # Saved, then reverted to the saved text later.
                if rng.random() < 0.5:
                    project.write(main, kept.texts[main])
                    kept.history.append(("disk", main, kept.texts[main]))
                    saved_text = kept.texts[main]
                    kept.server.notify("textDocument/didSave", {"textDocument": {"uri": kept.uri(main)}})
                    edit = Edit("save", [])
                else:
                    edit = Edit("revert", [saved_text])
            else:
                edit = pick_edit(rng, kept.texts[main])
            if len(edit.steps) > 2 and rng.random() < 0.2:
                # Keys typed faster than the client sends: one notification.
                kept.change_many(name, edit.steps)
                stats["edits"] += len(edit.steps)
                cursor = position_of(edit.steps[-1], edit.cursor) if edit.cursor is not None else None
                check(zolvw, project, kept, name, cursor, rng, stats, log + ["edit %d: %s of %s in one change" % (
                    step, edit.kind, name)])
                edit.steps = []
                edit.kind += " (batched)"
                continue
            for n, new_text in enumerate(edit.steps):
                kept.change(name, new_text, rng.random() < incremental_share)
                stats["edits"] += 1
                last = n == len(edit.steps) - 1
                # Typing is checked now and then on the way; every edit's end always.
                if not last and rng.random() > 0.25:
                    continue
                cursor = None
                if last and edit.cursor is not None:
                    cursor = position_of(new_text, edit.cursor)
                check(zolvw, project, kept, name, cursor, rng, stats, log + ["edit %d: %s of %s (%d/%d)" % (
                    step, edit.kind, name, n + 1, len(edit.steps))])
            if edit.completion is not None and edit.steps:
                # The user picks an item of the kept server's list and goes on.
                before, after = edit.completion
                reply = kept.ask("textDocument/completion", {"textDocument": {"uri": kept.uri(name)},
                                                             "position": position_of(edit.steps[-1], edit.cursor)})
                result = reply.get("result") or {}
                items = result.get("items", []) if isinstance(result, dict) else result
                if items:
                    item = rng.choice(items)
                    inserted = item.get("insertText") or item["label"]
                    if item.get("kind") == 2:
                        inserted += "()"
                    kept.change(name, before + inserted + after, rng.random() < incremental_share)
                    stats["edits"] += 1
                    stats["items picked"] += 1
                    check(zolvw, project, kept, name, position_of(before + inserted + after, len(before) + len(inserted)),
                          rng, stats, log + ["edit %d: %s of %s, %s picked" % (step, edit.kind, name, inserted)])
            if not edit.steps:
                stats["edits"] += 1
                check(zolvw, project, kept, main, None, rng, stats, log + ["edit %d: %s" % (step, edit.kind)])
            if verbose:
                print("seed %d edit %d %s ok" % (seed, step, edit.kind), flush=True)
        kept.close()
    except Mismatch as fault:
        if DUMP:
            folder = os.path.join(DUMP, "seed%d" % seed)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "history.json"), "w", encoding="utf-8") as out:
                json.dump(kept.history, out, indent=1)
        texts = "".join("\n--- %s\n%s" % (n, t) for n, t in sorted(kept.texts.items()))
        raise Mismatch("%s\n%s%s" % ("\n".join(log), fault, texts)) from None
    finally:
        kept.server.kill()
        shutil.rmtree(base, ignore_errors=True)


def rename_in_both(zolvw, project, kept, name, rng, stats, log, step):
    """A name of the class file renamed there (in the editor) and in the
    script, one document after the other, each checked; False when the
    script uses none of the class file's names."""
    main = "my-app.zv"
    current = kept.texts.get(name, project.disk[name])
    renamed = rename_across(rng, current, kept.texts[main])
    if renamed is None:
        return False
    old, class_text, script_text = renamed
    if name not in kept.texts:
        kept.open(name, current)
    stats["renames across files"] += 1
    for changed, text in ((name, class_text), (main, script_text)):
        if text == kept.texts[changed]:
            continue
        kept.change(changed, text, rng.random() < 0.5)
        stats["edits"] += 1
        check(zolvw, project, kept, changed, None, rng, stats,
              log + ["edit %d: %s renamed in %s" % (step, old, changed)])
    return True


def delete_and_restore(zolvw, project, kept, name, rng, stats, log, step):
    """The class file closed in the editor if it is open, deleted on disk with
    the watcher's notice, checked, then written back (the text on disk when
    the editor held none, else the editor's) with the notice, and checked."""
    if name in kept.texts:
        text = kept.texts[name]
        kept.close_document(name)
    else:
        text = project.disk[name]
    os.remove(project.path(name))
    project.disk.pop(name, None)
    stats["deletions"] += 1
    kept.history.append(("deleted", name, None))
    kept.server.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": kept.uri(name), "type": 3}]})
    stats["edits"] += 1
    check(zolvw, project, kept, "my-app.zv", None, rng, stats, log + ["edit %d: %s deleted" % (step, name)])
    project.write(name, text)
    kept.history.append(("disk", name, text))
    kept.server.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": kept.uri(name), "type": 1}]})
    stats["edits"] += 1
    check(zolvw, project, kept, "my-app.zv", None, rng, stats, log + ["edit %d: %s restored" % (step, name)])


MEMBER_ACCESS = re.compile(r"[A-Za-z_][A-Za-z_0-9]*(?:\(\))?\.")


def member_access_cursor(rng, text):
    """The position just after the dot of a member access, picked at random."""
    found = [m.end() for m in MEMBER_ACCESS.finditer(text)]
    return position_of(text, rng.choice(found)) if found else None


def check(zolvw, project, kept, edited, cursor, rng, stats, log):
    texts = dict(kept.texts)
    main = "my-app.zv"
    cursors = [(edited, cursor)] if cursor is not None else []
    member = member_access_cursor(rng, texts[main])
    if member is not None:
        cursors.append((main, member))
    # Definition at the edit and at a random place of the script.
    text = texts[main]
    lines = text.split("\n")
    line = rng.randrange(len(lines))
    position = {"line": line, "character": rng.randint(0, utf16_len(lines[line]) + 1)}
    places = cursors[:1] + [(main, position)]
    expected, completions, definitions = fresh_answers(zolvw, project, texts, cursors, places)
    for name in sorted(texts):
        got = kept.diagnostics(name, expected[name])
        if got != expected[name]:
            pulled = "" if kept.pull else "\npulled from the kept server: %s" % json.dumps(kept.pulled(name))
            raise Mismatch("%s\ndiagnostics of %s: kept %s\nfresh %s%s" % (
                "\n".join(log), name, json.dumps(got), json.dumps(expected[name]), pulled))
    stats["checks"] += 1
    for method, kind, asked, answers in (("textDocument/completion", "completion", cursors, completions),
                                         ("textDocument/definition", "definition", places, definitions)):
        for (name, place), expected_answer in zip(asked, answers):
            reply = kept.ask(method, {"textDocument": {"uri": kept.uri(name)}, "position": place})
            if reply.get("result") != expected_answer.get("result"):
                raise Mismatch("%s\n%s in %s at %r: kept %s\nfresh %s" % (
                    "\n".join(log), kind, name, place, json.dumps(reply)[:3000], json.dumps(expected_answer)[:3000]))
            stats[kind + "s"] += 1
    # Requests anywhere: each gets its response.
    for method in ("textDocument/completion", "textDocument/definition", "textDocument/hover"):
        reply = kept.ask(method, {"textDocument": {"uri": kept.uri(main)}, "position": position})
        if method == "textDocument/hover":
            if reply.get("error", {}).get("code") != -32601:
                raise Mismatch("%s\nhover: %r" % ("\n".join(log), reply))
        elif "result" not in reply:
            raise Mismatch("%s\n%s at %r: %r" % ("\n".join(log), method, position, reply))
    # The compiler reads the class files from disk: only while the editor's
    # texts of them are the saved ones.
    unsaved = any(texts[n] != project.disk.get(n) for n in texts if n != main)
    if not unsaved and rng.random() < 0.15:
        stats["compiles"] += 1
        kept.history.append(("compile", main, text))
        disagreement = compile_agrees(zolvw, project, main, text, expected[main])
        if disagreement:
            raise Mismatch("%s\n%s" % ("\n".join(log), disagreement))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--seeds", default="0:20")
    parser.add_argument("--edits", type=int, default=12)
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("--other-compiles", action="store_true",
                        help="compile the file in the server's cache too, as another process beside the editor")
    parser.add_argument("--dump", help="a folder for the kept server's history of each mismatch")
    args = parser.parse_args()
    global DUMP, OTHER_COMPILES
    DUMP = args.dump
    OTHER_COMPILES = args.other_compiles
    zolvw = os.path.abspath(args.zolvw)
    first, _, last = args.seeds.partition(":")
    singles, multis = script_programs()
    stats = {"edits": 0, "checks": 0, "completions": 0, "definitions": 0, "compiles": 0, "other compiles": 0,
             "renames across files": 0, "deletions": 0, "items picked": 0}
    failures = 0
    for seed in range(int(first), int(last)):
        try:
            session(zolvw, seed, args.edits, args.verbose, stats, singles, multis)
        except (Mismatch, TimeoutError, EOFError) as fault:
            failures += 1
            print("MISMATCH seed %d: %s\n" % (seed, fault), flush=True)
    print("%d seeds, %d edits (%d renames across files, %d class files deleted and restored, %d completion items "
          "picked), %d checks, %d completions and %d definitions compared, %d compiles, %d compiles beside; "
          "%d failed" % (
              int(last) - int(first), stats["edits"], stats["renames across files"], stats["deletions"],
              stats["items picked"], stats["checks"], stats["completions"], stats["definitions"],
              stats["compiles"], stats["other compiles"], failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
