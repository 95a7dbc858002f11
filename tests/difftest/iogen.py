#!/usr/bin/env python3
"""Random files, folders, archives, digests and text codecs in Zolv scripts against python3.

Each case works in a folder of its own below the run's fresh folder, so a
script's cases never meet. The cases:
  - text: random text (non-ASCII, CR LF, empty lines, no final line feed,
    long lines) written with FilePath.writeText and appendText, a FileWriter
    (emptying or appending) or a FileOutputStream, read back whole, line by
    line (readLine, then readAll for the rest), by readPrefix and through a
    FileInputStream; python reads the file's bytes after the run;
  - bytes: random bytes (NUL and 0xFF among them, large files made by a
    formula) written with Files.writeBytes or a FileOutputStream in pieces,
    read back in chunks, and read as text, which refuses bytes that are not
    UTF-8 with the offset of the bad byte and a NUL with ValueException;
  - paths: normalised, named, extended, parented and resolved texts (names
    with dots and spaces, no extension, trailing separators, "." and ".."),
    and folders of random entries made, listed, measured and removed;
  - errors: missing files and folders, folders over files, recursive removal
    of a path with "..";
  - archives: random trees (empty files and folders, non-ASCII names) packed
    with ZipArchiver, TarArchiver and TgzArchiver, checked with python's
    zipfile and tarfile and `unzip -t`, unpacked again; archives written by
    python (stored and deflated members, folder entries, UTF-8 names)
    unpacked by the script;
  - digests: every algorithm over texts whose UTF-8 lengths lie around the
    block sizes, HMAC with hex keys shorter and longer than a block, against
    hashlib and hmac, a file's digest against its bytes;
  - codecs: hex, Base64 and Base64URL of random texts against binascii and
    base64, and random encoded texts (valid, unpadded, with blanks, broken)
    decoded against a model of the strict decoders;
  - moves: files and trees renamed (over a file, over an empty folder,
    onto a full folder, into a missing folder, from a missing path, to an
    empty name), a full folder removed by remove() and removeAll() (with a
    link in it to a folder outside, which stays whole), touch on files,
    folders and missing parents, folders made over files; python reads what
    is left. Read-only files are not tried: a test run as root writes them;
  - growing files: a FileInputStream part-way through a file goes on
    reading what is appended after it (by path and through an open,
    flushed writer);
  - archive edges: TAR, TGZ and ZIP archives python wrote with a name that
    leaves the destination, a control character in a name, a link, a
    case twin, a changed header byte or a cut, each refused with nothing
    installed (the old destination kept when overwriting), and entry times
    restored; an unpack without overwriting onto what is there refused; a
    source tree holding a name the readers refuse (a ":", bytes that are no
    UTF-8, a case twin for ZIP) refused when packing, with no archive left;
  - AES-GCM: sealed by the script and checked against python's cryptography
    package (when it is installed), sealed by python and opened by the
    script, a changed tag refused.

Rules where Zolv differs from python, kept by the expected lines:
  - FileReader.readLine splits at line feeds only (a carriage return stays
    in its line); readAll after readLine gives the lines not handed out;
  - a file read as text must be UTF-8 by the strict rules (no overlong form,
    no surrogate, nothing above U+10FFFF); the offset reported is the lead
    byte's, or a bad continuation byte's own, a sequence cut by the end at
    its lead byte; a valid file holding NUL raises "U+0000 cannot be stored
    in a String";
  - readPrefix drops a character that the limit cuts only when the bytes
    before the limit could still begin it (E4 B8 is dropped, ED A0 is
    reported); FileInputStream.readText after reads needs the whole file and
    the bytes from its offset on to be UTF-8;
  - a folder is no file: reading it fails, its digest is refused;
  - decoded bytes become a String only when they hold no NUL and are UTF-8;
  - Base64 decoding skips blanks, accepts missing padding and refuses bits
    left over before the padding ("Non-canonical Base64 input");
  - paths are normalised lexically and keep a trailing separator.

Usage: iogen.py --zolvw BIN [--seed N] [--cases N] [--per-script N]
                [--mode jit|cache|exe|all|mixed] [--keep DIR]
"""

import base64
import binascii
import hashlib
import hmac
import io
import os
import re
import subprocess
import sys
import tarfile
import time
import zipfile

from scriptrunner import run_scripts, zolv_literal

try:
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
except ImportError:  # the AES cases are left out
    AESGCM = None

# ------------------------------------------------------------------ models


def utf8_error(b):
    """The offset that the strict UTF-8 check reports, or -1 when b is UTF-8."""
    i = 0
    while i < len(b):
        c = b[i]
        if c < 0x80:
            i += 1
            continue
        if 0xC2 <= c <= 0xDF:
            n, low = 1, 0x80
        elif 0xE0 <= c <= 0xEF:
            n, low = 2, 0x800
        elif 0xF0 <= c <= 0xF4:
            n, low = 3, 0x10000
        else:
            return i
        value = c & (0x3F >> n)
        for k in range(1, n + 1):
            if i + k >= len(b):
                return i
            if not 0x80 <= b[i + k] <= 0xBF:
                return i + k
            value = value << 6 | (b[i + k] & 0x3F)
        if value < low or 0xD800 <= value <= 0xDFFF or value > 0x10FFFF:
            return i
        i += n + 1
    return -1


def check_utf8_model(b):
    ok = True
    try:
        b.decode("utf-8")
    except UnicodeDecodeError:
        ok = False
    if ok != (utf8_error(b) < 0):
        raise AssertionError("UTF-8 model and python differ on " + b.hex())


def text_of_bytes(b):
    """What a String made of the bytes is: ("ok", text) or ("err", message)."""
    check_utf8_model(b)
    if 0 in b:
        return "err", "Binary data contains a NUL byte and cannot be represented as a Zolv String"
    bad = utf8_error(b)
    if bad >= 0:
        return "err", "Binary data is not valid UTF-8 at byte %d and cannot be represented as a Zolv String" % bad
    return "ok", b.decode("utf-8")


# How the scripts print a read's outcome: its text, an IOException's or a
# ValueException's message.
TAG = {"ok": "T", "err": "E", "nul": "V"}


def file_text(b):
    """What FileReader.readAll of a file of these bytes gives."""
    check_utf8_model(b)
    bad = utf8_error(b)
    if bad >= 0:
        return "err", "File is not valid UTF-8 at byte %d" % bad
    if 0 in b:
        return "nul", "U+0000 cannot be stored in a String"
    return "ok", b.decode("utf-8")


def cut_sequence_start(b):
    """Where a well-formed sequence that the end of b cuts short starts (its
    lead and bytes that fit it), or len(b)."""
    for back in range(1, min(3, len(b)) + 1):
        at = len(b) - back
        lead = b[at]
        if 0x80 <= lead <= 0xBF:
            continue
        need = 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF else 4 if 0xF0 <= lead <= 0xF4 else 0
        if need <= back:
            return len(b)
        second = {0xE0: (0xA0, 0xBF), 0xED: (0x80, 0x9F), 0xF0: (0x90, 0xBF), 0xF4: (0x80, 0x8F)}.get(lead, (0x80, 0xBF))
        tail = b[at + 1:]
        if tail and not second[0] <= tail[0] <= second[1]:
            return len(b)
        return at
    return len(b)


def prefix_text(b, maximum):
    """readPrefix(maximum) of a file of these bytes. A character that the
    limit cuts is dropped when the bytes before the limit could still begin
    it; bytes that begin no character are reported, wherever they stand."""
    if maximum <= 0:
        return "ok", ""
    cut = b[:maximum]
    return file_text(cut[:cut_sequence_start(cut)])


def esc(s):
    return s.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")


def lexical_normal(p):
    """The lexical normal form of a POSIX path text, trailing separator kept."""
    if p == "":
        return ""
    root = "/" if p.startswith("/") else ""
    rest = p.lstrip("/")
    elems = re.split("/+", rest) if rest else []
    # "." elements go with the separator after them
    out = []
    for k, e in enumerate(elems):
        if e == ".":
            if k == len(elems) - 1 and out:
                out.append("")
            continue
        out.append(e)
    elems = out
    # a name followed by ".." goes with it
    changed = True
    while changed:
        changed = False
        for k in range(len(elems) - 1):
            if elems[k] not in ("..", "") and elems[k + 1] == "..":
                last = k + 1 == len(elems) - 1
                elems = elems[:k] + elems[k + 2:]
                if last and k > 0:
                    elems.append("")
                changed = True
                break
    if root:
        while elems and elems[0] == "..":
            elems = elems[1:]
    if len(elems) >= 2 and elems[-1] == "" and elems[-2] == "..":
        elems.pop()
    text = root + "/".join(elems)
    return text if text else "."


def file_name(p):
    if p == "":
        return ""
    last = p.split("/")[-1]
    return last


def extension(p):
    name = file_name(p)
    if len(name) <= 1 or name in (".", ".."):
        return ""
    if name.endswith("."):
        return ""
    dot = name.rfind(".")
    return name[dot + 1:] if dot > 0 else ""


def parent(p):
    """The path without its last element and the separators before it, normalised."""
    if p == "":
        return ""
    root = "/" if p.startswith("/") else ""
    rest = p.lstrip("/")
    if rest == "":
        return root
    if rest.endswith("/"):
        par = rest.rstrip("/")
    else:
        k = rest.rfind("/")
        par = rest[:k].rstrip("/") if k >= 0 else ""
    full = root + par
    return lexical_normal(full) if full else ""


def resolve(base, other):
    if base == "":
        return other
    if other == "":
        return base
    if other.startswith("/"):
        return lexical_normal(other)
    joined = base + ("" if base.endswith("/") else "/") + other
    return lexical_normal(joined)


def b64_decode_model(text, url):
    """The strict Base64 decoder: ("ok", bytes) or ("err", message)."""
    work = []
    for ch in text.encode("utf-8").decode("latin-1"):  # byte by byte
        if ch in " \t\n\v\f\r":
            continue
        if url:
            if ch in "+/":
                return "err", "Invalid Base64URL input"
            ch = {"-": "+", "_": "/"}.get(ch, ch)
        work.append(ch)
    w = "".join(work)
    if w == "":
        return "ok", b""
    n = len(w)
    if "=" in w:
        i = w.index("=")
        if n % 4 != 0 or i < 2 or n - i > 2 or any(c != "=" for c in w[i:]):
            return "err", "Invalid Base64 padding"
    else:
        if n % 4 == 1:
            return "err", "Invalid Base64 length"
        w += "=" * ((4 - n % 4) % 4)
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    out = bytearray()
    groups = len(w) // 4
    for g in range(groups):
        c = w[4 * g:4 * g + 4]
        if c[0] not in alphabet or c[1] not in alphabet:
            return "err", "Invalid Base64 input"
        if (c[2] != "=" and c[2] not in alphabet) or (c[3] != "=" and c[3] not in alphabet):
            return "err", "Invalid Base64 input"
        if (c[2] == "=" or c[3] == "=") and g != groups - 1:
            return "err", "Invalid Base64 padding"
        v = [alphabet.index(x) if x != "=" else 0 for x in c]
        if c[2] == "=" and c[3] != "=":
            return "err", "Non-canonical Base64 input"
        if c[2] == "=" and v[1] & 15:
            return "err", "Non-canonical Base64 input"
        if c[2] != "=" and c[3] == "=" and v[2] & 3:
            return "err", "Non-canonical Base64 input"
        value = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]
        out.append(value >> 16)
        if c[2] != "=":
            out.append(value >> 8 & 255)
        if c[3] != "=":
            out.append(value & 255)
    return "ok", bytes(out)


def hex_decode_model(text):
    digits = "".join(ch for ch in text.encode("utf-8").decode("latin-1") if ch not in " \t\n\v\f\r")
    if len(digits) % 2:
        return "err", "Hex input must contain an even number of digits"
    if any(ch not in "0123456789abcdefABCDEF" for ch in digits):
        return "err", "Invalid hex digit"
    return "ok", bytes.fromhex(digits)


def model_checks():
    """The models against what python's own modules say where they agree."""
    for raw in [b"", b"A", b"\xff\x00", b"hello world", bytes(range(256))]:
        std = base64.b64encode(raw).decode()
        assert b64_decode_model(std, False) == ("ok", raw)
        assert b64_decode_model(base64.urlsafe_b64encode(raw).decode().rstrip("="), True) == ("ok", raw)
    assert b64_decode_model("QR==", False)[1] == "Non-canonical Base64 input"
    assert b64_decode_model("A", False)[1] == "Invalid Base64 length"
    assert b64_decode_model("AB=", False)[1] == "Invalid Base64 padding"
    assert utf8_error(b"\x00\xc8\x0a") == 2
    for p, want in [("a/./b/../c", "a/c"), ("a/..", "."), ("../x", "../x"), ("a/b/", "a/b/"), ("/..", "/"),
                    ("a/b/..", "a/"), ("../", ".."), ("x/.", "x/"), ("./x", "x"), ("a//b", "a/b")]:
        got = lexical_normal(p)
        if got != want:
            raise AssertionError("lexical_normal(%r) = %r, not %r" % (p, got, want))


# ------------------------------------------------------------ the scripts

SCRIPT_HEAD = r'''import zolv.io
import zolv.io.archives
import zolv.cryptography
import zolv.collections

def esc(s as String) as String:
    return s.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")

def bytesOf(values as ArrayList<Int>) as Byte[]:
    b = Array<Byte>(values.size)
    i = 0
    while i < values.size:
        b[i] = Byte(values[i])
        i += 1
    return b

# count a b: the bytes i * a + b modulo 256.
def formulaBytes(count as Int, a as Int, c as Int) as Byte[]:
    b = Array<Byte>(count)
    i = 0
    while i < count:
        b[i] = Byte((i * a + c) % 256)
        i += 1
    return b

# The file's bytes read in chunks: count/reads/checksum.
def sumOf(path as String, chunk as Int) as String:
    s = FileInputStream(path)
    buf = Array<Byte>(chunk)
    total = 0L
    count = 0L
    reads = 0
    while true:
        n = s.read(buf, chunk)
        if n == 0:
            break
        reads += 1
        for i = 0 to n - 1:
            total = (total * 31L + Long(buf[i])) % 1000000007L
        count += n
    s.close()
    return String(count) + "/" + String(reads) + "/" + String(total)

# Bytes from a stream that is already part-way through the file, in chunks.
def restSum(s as FileInputStream, chunk as Int) as String:
    buf = Array<Byte>(chunk)
    total = 0L
    count = 0L
    while true:
        n = s.read(buf, chunk)
        if n == 0:
            break
        for i = 0 to n - 1:
            total = (total * 31L + Long(buf[i])) % 1000000007L
        count += n
    return String(count) + "/" + String(total)

def readAllOf(path as String) as String:
    try:
        return "T " + esc(FileReader(path).readAll())
    catch e as IOException:
        return "E " + e.message
    catch e as ValueException:
        return "V " + e.message

def linesOf(path as String, keep as Int) as String:
    r = FileReader(path)
    seen = ""
    k = 0
    while k < keep:
        line = r.readLine()
        if line == "":
            return seen + "|end"
        seen = seen + "[" + esc(line) + "]"
        k += 1
    return seen + "|rest " + esc(r.readAll())

def prefixOf(path as String, maximum as Long) as String:
    try:
        return "T " + esc(FileReader(path).readPrefix(maximum))
    catch e as IOException:
        return "E " + e.message
    catch e as ValueException:
        return "V " + e.message

def restOf(path as String, skip as Int) as String:
    s = FileInputStream(path)
    b = Array<Byte>(skip + 1)
    if skip > 0:
        s.read(b, skip)
    try:
        return "T " + esc(s.readText())
    catch e as IOException:
        return "E " + e.message

def bigOf(path as String) as String:
    try:
        t = FileReader(path).readAll()
        return "T " + String(t.size) + " " + (NativeCrypto._digest("SHA-256", t)["hex"] as String)
    catch e as IOException:
        return "E " + e.message
    catch e as ValueException:
        return "V " + e.message

def bigPrefixOf(path as String, maximum as Long) as String:
    try:
        return "T " + String(FileReader(path).readPrefix(maximum).size)
    catch e as IOException:
        return "E " + e.message
    catch e as ValueException:
        return "V " + e.message

def mkdirs(path as String):
    FolderPath._mkdirsNative(path)

def at(path as String) as Path:
    return Path.cwd.resolve(path)

# The entries below a folder, each level in name order: folders with "/",
# files with their size and SHA-256.
def tree(folder as String) as String:
    seen = ""
    names = FolderPath._listNamesNative(folder)
    names.sort()
    for name in names:
        child = folder + "/" + name
        if at(child).isDirectory:
            seen = seen + " " + name + "/{" + tree(child) + "}"
        else:
            d = NativeCrypto._digestFile("SHA-256", child)["hex"] as String
            seen = seen + " " + name + "=" + String(at(child).size) + ":" + d[0:12]
    return seen

def decoded(kind as String, text as String) as String:
    try:
        if kind == "hex":
            return "T " + NativeCrypto._hexEncodeText(NativeCrypto._hexDecodeToText(text))
        return "T " + NativeCrypto._hexEncodeText(NativeCrypto._base64DecodeToText(text, kind == "url"))
    catch e as CryptoException:
        return "E " + e.message

'''


class Case:
    """One case: its source, expected lines, files python makes before the
    run and files it checks after it."""

    def __init__(self):
        self.src = []
        self.want = []
        self.before = {}  # relative path -> bytes (or a callable writing the file)
        self.after = []  # (relative path, check(full path) -> problem text or None)

    def line(self, code, *expected):
        self.src.append(code + "\n")
        self.want.extend(expected)


TEXT_PIECES = ["a", "b", "Z", " ", ".", "0", "é", "ß", "中", "😀", "𝄞", "\u0301", "\r", "\n", "\r\n", "\n\n", "\t",
               "\\", '"', "\u2028", "\ufeff", "\x7f", "\x01"]


def random_text(r):
    k = r.random()
    if k < 0.08:
        return ""
    if k < 0.16:
        return r.choice(["\n", "\r\n", "\n\n\n", "x", "é\n"])
    if k < 0.22:  # a long line
        return r.choice(TEXT_PIECES[:10]) * r.randint(4000, 9000) + r.choice(["", "\n", "\r\n"])
    return "".join(r.choice(TEXT_PIECES) for _ in range(r.randint(1, 40)))


NAME_PARTS = ["a", "b", "notes", "my file", "x.y", "tar.gz", "é", "日本", "😀", "-", "_", "v2", "data"]


def random_name(r):
    name = "".join(r.choice(NAME_PARTS) for _ in range(r.randint(1, 3)))
    suffix = r.choice(["", ".txt", ".tar.gz", ".", ".md", ".json", ""])
    name = name + suffix
    if r.random() < 0.1:
        name = "." + name
    return name


def expect_file(content):
    def check(full):
        if not os.path.isfile(full):
            return "missing"
        with open(full, "rb") as f:
            got = f.read()
        if got != content:
            return "bytes differ: %d written, %d wanted; first difference at %d" % (
                len(got), len(content), next((i for i in range(min(len(got), len(content))) if got[i] != content[i]),
                                              min(len(got), len(content))))
        return None
    return check


def expect_gone(full):
    return "still there" if os.path.lexists(full) else None


def text_case(r, c, label, folder):
    name = folder + "/" + random_name(r)
    lit = zolv_literal(name)
    parts = [random_text(r) for _ in range(r.randint(1, 4))]
    way = r.choice(["whole", "writer", "writer-append", "stream"])
    c.line("mkdirs(%s)" % zolv_literal(folder))
    if way == "whole":
        c.line("(at(%s) as FilePath).writeText(%s)" % (lit, zolv_literal(parts[0])))
        for p in parts[1:]:
            c.line("(at(%s) as FilePath).appendText(%s)" % (lit, zolv_literal(p)))
        content = "".join(parts)
    elif way == "writer":
        c.line("w%s = FileWriter(%s)" % (label, lit))
        for p in parts:
            c.line("w%s.write(%s)" % (label, zolv_literal(p)))
        c.line("w%s.close()" % label)
        content = "".join(parts)
    elif way == "writer-append":
        c.line("(at(%s) as FilePath).writeText(%s)" % (lit, zolv_literal(parts[0])))
        c.line("w%s = FileWriter(%s, true)" % (label, lit))
        for p in parts[1:]:
            c.line("w%s.write(%s)" % (label, zolv_literal(p)))
        c.line("w%s.flush()" % label)
        c.line("w%s.close()" % label)
        content = "".join(parts)
    else:
        c.line("s%s = FileOutputStream(%s)" % (label, lit))
        for p in parts:
            c.line("s%s.writeText(%s)" % (label, zolv_literal(p)))
        c.line("s%s.close()" % label)
        content = "".join(parts)
    data = content.encode("utf-8")
    c.after.append((name, expect_file(data)))
    c.line('print("%s size", at(%s).size)' % (label, lit), "%s size %d" % (label, len(data)))
    c.line('print("%s all " + readAllOf(%s))' % (label, lit), "%s all T %s" % (label, esc(content)))
    keep = r.randint(0, 6)
    lines = content.split("\n")
    out, k, nxt = "", 0, 0
    while k < keep:
        if nxt >= len(lines):
            out += "|end"
            break
        line = lines[nxt]
        nxt += 1
        if nxt < len(lines):
            line += "\n"
        if line == "":
            out += "|end"
            break
        out += "[" + esc(line) + "]"
        k += 1
    else:
        rest = "\n".join(lines[nxt:]) if nxt < len(lines) else ""
        out += "|rest " + esc(rest)
    c.line('print("%s lines " + linesOf(%s, %d))' % (label, lit, keep), "%s lines %s" % (label, out))
    maximum = r.choice([0, 1, 2, 3, 4, 5, 7, len(data) - 1, len(data), len(data) + 3, r.randint(0, len(data) + 1)])
    kind, text = prefix_text(data, maximum)
    c.line('print("%s prefix " + prefixOf(%s, %dL))' % (label, lit, maximum),
           "%s prefix %s %s" % (label, TAG[kind], esc(text) if kind == "ok" else text))
    chunk = r.choice([1, 3, 64, 4096, 70000])
    c.line('print("%s sum " + sumOf(%s, %d))' % (label, lit, chunk), "%s sum %s" % (label, byte_sum(data, chunk)))
    skip = r.choice([0, 1, 2, 3, r.randint(0, len(data) + 2)])
    c.line('print("%s from " + restOf(%s, %d))' % (label, lit, skip), "%s from %s" % (label, rest_text(data, skip)))


def rest_text(data, skip):
    """FileInputStream.readText after reading skip bytes: the whole file must
    be UTF-8, and so must the bytes from the offset on."""
    kind, text = file_text(data)
    if kind != "ok":
        return TAG[kind] + " " + text
    rest = data[skip:]
    bad = utf8_error(rest)
    if bad >= 0:
        return "E File is not valid UTF-8 at byte %d" % (skip + bad)
    return "T " + esc(rest.decode("utf-8"))


def big_case(r, c, label, folder):
    """Text files of more than one read piece (1 MiB), a multi-byte letter
    or a fault near a piece's end."""
    piece = 1 << 20
    unit = r.choice(["a", "é", "中", "😀", "ab€"])
    size = len(unit.encode())
    reps = (piece + r.randint(-9, 9)) // size + r.choice([0, 0, 1])
    tail = random_text(r)[:30]
    fault = r.choice([b"", b"", b"\xff", b"\xe4\xb8", b"\xc3", b"\x00", b"\xf0\x9f\x98\x41", b"\xed\xa0\x80"])
    name = folder + "/big.txt"
    lit = zolv_literal(name)
    c.line("mkdirs(%s)" % zolv_literal(folder))
    c.line("g%s = FileOutputStream(%s)" % (label, lit))
    c.line("g%s.writeText(%s * %d)" % (label, zolv_literal(unit), reps))
    if fault:
        c.line("g%s.write(bytesOf(%s))" % (label, list(fault)))
    c.line("g%s.writeText(%s)" % (label, zolv_literal(tail)))
    c.line("g%s.close()" % label)
    data = (unit * reps).encode() + fault + tail.encode()
    c.after.append((name, expect_file(data)))
    kind, text = file_text(data)
    want = "T %d %s" % (len(text), hashlib.sha256(text.encode()).hexdigest()) if kind == "ok" else \
        TAG[kind] + " " + text
    c.line('print("%s big " + bigOf(%s))' % (label, lit), "%s big %s" % (label, want))
    maximum = r.choice([piece - 1, piece, piece + 1, len(data) - 1, len(data)])
    kind, text = prefix_text(data, maximum)
    c.line('print("%s bigprefix " + bigPrefixOf(%s, %dL))' % (label, lit, maximum),
           "%s bigprefix %s" % (label, "T %d" % len(text) if kind == "ok" else TAG[kind] + " " + text))


def byte_sum(data, chunk):
    total = 0
    for b in data:
        total = (total * 31 + b) % 1000000007
    reads = (len(data) + chunk - 1) // chunk
    return "%d/%d/%d" % (len(data), reads, total)


SPECIAL_BYTES = [0x00, 0xFF, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0x0A, 0x0D,
                 0x41, 0xA0, 0x9F, 0x90, 0x8F]


def random_bytes(r):
    k = r.random()
    if k < 0.3:  # mostly UTF-8 with one fault
        good = random_text(r)[:60].encode("utf-8")
        at = r.randint(0, len(good))
        bad = bytes(r.choice(SPECIAL_BYTES) for _ in range(r.randint(1, 3)))
        return good[:at] + bad + good[at:]
    if k < 0.4:
        return random_text(r)[:200].encode("utf-8")
    if k < 0.5:  # a sequence cut by the end, or a whole odd one
        return r.choice([b"a\xe4\xb8", b"\xf0\x9f\x98", b"\xe0\x80\x80", b"\xed\xa0\x80", b"\xf4\x90\x80\x80",
                         b"\xc0\xaf", b"\xe2\x28\xa1", b"ok\x00ok", b"\xef\xbb\xbfBOM", b"\xf0\x9f\x98\x80"])
    return bytes(r.choice(SPECIAL_BYTES) if r.random() < 0.5 else r.randint(0, 255) for _ in range(r.randint(0, 80)))


def bytes_case(r, c, label, folder):
    name = folder + "/" + random_name(r) + ".bin"
    lit = zolv_literal(name)
    c.line("mkdirs(%s)" % zolv_literal(folder))
    if r.random() < 0.15:
        count, a, b = r.choice([65535, 65536, 65537, 200000]), r.randint(1, 255), r.randint(0, 255)
        data = bytes((i * a + b) % 256 for i in range(count))
        c.line("Files.writeBytes(%s, formulaBytes(%d, %d, %d))" % (lit, count, a, b))
    else:
        pieces = [random_bytes(r) for _ in range(r.randint(1, 3))]
        data = b"".join(pieces)
        if len(pieces) == 1 and r.random() < 0.5:
            c.line("Files.writeBytes(%s, bytesOf(%s))" % (lit, list(pieces[0])))
        elif len(pieces) == 1 and r.random() < 0.5:
            prefix = random_text(r)[:20]
            data = prefix.encode() + data
            c.line("Files._writeBytesWithPrefixPath(%s, %s, bytesOf(%s))" % (lit, zolv_literal(prefix),
                                                                             list(pieces[0])))
        else:
            c.line("o%s = FileOutputStream(%s)" % (label, lit))
            for p in pieces:
                c.line("o%s.write(bytesOf(%s))" % (label, list(p)))
            c.line("o%s.close()" % label)
    c.after.append((name, expect_file(data)))
    chunk = r.choice([1, 2, 7, 100, 8192, 65536])
    c.line('print("%s sum " + sumOf(%s, %d))' % (label, lit, chunk), "%s sum %s" % (label, byte_sum(data, chunk)))
    kind, text = file_text(data)
    c.line('print("%s text " + readAllOf(%s))' % (label, lit),
           "%s text %s %s" % (label, TAG[kind], esc(text) if kind == "ok" else text))
    digest = hashlib.sha512(data).hexdigest()
    c.line('print("%s sha512 " + (NativeCrypto._digestFile("SHA-512", %s)["hex"] as String))' % (label, lit),
           "%s sha512 %s" % (label, digest))


PATH_PARTS = ["a", "b", "my file", "x.y", "notes.txt", "archive.tar.gz", ".profile", "README", "a.", "a..b", "..",
              ".", "日本.md", "é", "v1.2.3", "-x", " lead", "trail "]


def random_path(r):
    parts = [r.choice(PATH_PARTS) for _ in range(r.randint(0, 4))]
    text = "/".join(parts)
    if r.random() < 0.2:
        text = "/" + text
    if r.random() < 0.2:
        text = text + "/"
    if r.random() < 0.1:
        text = text.replace("/", "//", 1)
    return text.lstrip("/") if text.startswith("//") else text


def path_case(r, c, label, folder):
    for _ in range(3):
        p = random_path(r)
        q = random_path(r)
        lit = zolv_literal(p)
        c.line('print("%s path [" + Path._normalizePath(%s) + "] [" + Path._pathName(%s) + "] [" + Path._pathExtension(%s)'
               ' + "] [" + Path._parentPath(%s) + "] [" + Path._resolvePath(%s, %s) + "]")' % (
                   label, lit, lit, lit, lit, lit, zolv_literal(q)),
               "%s path [%s] [%s] [%s] [%s] [%s]" % (label, lexical_normal(p), file_name(p), extension(p), parent(p),
                                                     resolve(p, q)))
    # a folder of random entries, listed, measured and removed
    entries = {}
    c.line("mkdirs(%s)" % zolv_literal(folder))
    for _ in range(r.randint(0, 6)):
        name = random_name(r).strip(".") or "x"
        if name in entries:
            continue
        if r.random() < 0.3:
            entries[name] = None
            c.line("FolderPath._mkdirNative(%s)" % zolv_literal(folder + "/" + name))
        else:
            text = random_text(r)[:50]
            entries[name] = text.encode("utf-8")
            c.line("(at(%s) as FilePath).writeText(%s)" % (zolv_literal(folder + "/" + name), zolv_literal(text)))
    names = sorted(entries)
    c.line("n%s = FolderPath._listNamesNative(%s)" % (label, zolv_literal(folder)))
    c.line("n%s.sort()" % label)
    c.line('print("%s list", n%s.size, n%s.join("|"))' % (label, label, label),
           "%s list %d %s" % (label, len(names), "|".join(names)))
    for name in names:
        full = zolv_literal(folder + "/" + name)
        data = entries[name]
        c.line('print("%s entry", at(%s).isDirectory, at(%s).isRegular, at(%s).size, at(%s).extension)' % (
            label, full, full, full, full),
            "%s entry %s %s %d %s" % (label, "true" if data is None else "false", "false" if data is None else "true",
                                      0 if data is None else len(data), extension(name)))
    if r.random() < 0.5:
        c.line("(at(%s) as FolderPath).removeAll()" % zolv_literal(folder))
        c.line('print("%s gone", at(%s).exists)' % (label, zolv_literal(folder)), "%s gone false" % label)
        c.after.append((folder, expect_gone))
    else:
        for name in names:
            if entries[name] is not None:
                c.after.append((folder + "/" + name, expect_file(entries[name])))


ERRORS = [
    ('FileReader(%(m)s).readAll()', "IOException", "Cannot open file"),
    ('FileReader(%(m)s).readLine()', "IOException", "Cannot open file"),
    ('FileInputStream(%(m)s).read(Array<Byte>(4), 4)', "IOException", "Cannot open file"),
    ('(at(%(m)s) as FilePath).readText()', "IOException", "Cannot open file"),
    ('FileWriter(%(mf)s)', "IOException", "Cannot open file for writing"),
    ('(at(%(mf)s) as FilePath).writeText("x")', "IOException", "Cannot open file for writing"),
    ('(at(%(mf)s) as FilePath).appendText("x")', "IOException", "Cannot open file for writing"),
    ('FileOutputStream(%(mf)s)', "IOException", "Cannot open file for writing"),
    ('Files.writeBytes(%(mf)s, bytesOf([1]))', "IOException", "Cannot open file for writing"),
    ('FolderPath._mkdirNative(%(f)s)', "IOException", "A non-directory path already exists"),
    ('FolderPath._mkdirsNative(%(f)s)', "IOException", "A non-directory path already exists"),
    ('FolderPath._mkdirNative(%(mf)s)', "IOException", "Cannot create directory"),
    ('FolderPath._listNamesNative(%(m)s)', "IOException", "Cannot enumerate directory"),
    ('at(%(m)s).remove()', "IOException", "Cannot remove path"),
    ('FolderPath._removeAllNative(%(up)s)', "IOException", "Recursive deletion rejects unsafe root or parent traversal"),
    ('NativeCrypto._digestFile("MD5", %(m)s)', "CryptoException", "Cannot open file: %(mraw)s"),
    ('NativeCrypto._digestFile("SHA-256", %(d)s)', "CryptoException", "Cannot open file: %(draw)s"),
    ('FileReader(%(d)s).readAll()', "IOException", "Failed to read file"),
    ('NativeCrypto._digest("SHA2-256", "x")', "CryptoException", "Unsupported digest algorithm: SHA2-256"),
]


def error_case(r, c, label, folder):
    c.line("mkdirs(%s)" % zolv_literal(folder))
    existing = folder + "/" + random_name(r) + ".txt"
    c.line("(at(%s) as FilePath).writeText(\"keep\")" % zolv_literal(existing))
    missing = folder + "/" + random_name(r) + "-missing"
    values = {"m": zolv_literal(missing), "mraw": missing, "mf": zolv_literal(missing + "/" + "in.txt"),
              "f": zolv_literal(existing), "up": zolv_literal(folder + "/../" + folder), "d": zolv_literal(folder),
              "draw": folder}
    for code, kind, message in r.sample(ERRORS, 4):
        c.line("try:\n    %s\n    print(\"%s no error\")\ncatch e as %s:\n    print(\"%s \" + e.message)" % (
            code % values, label, kind, label), "%s %s" % (label, message % values))
    # what was there is kept, and nothing was made where the script failed
    c.after.append((existing, expect_file(b"keep")))
    c.after.append((missing, expect_gone))


# ------------------------------------------------------------- archives

def tree_lines(files, dirs):
    """What the script's tree() prints for a folder of these files and folders."""
    def level(prefix):
        names = set()
        for path in list(files) + list(dirs):
            if path.startswith(prefix) and path != prefix:
                names.add(path[len(prefix):].split("/")[0])
        out = ""
        for name in sorted(names):
            full = prefix + name
            if full in files:
                data = files[full]
                out += " %s=%d:%s" % (name, len(data), hashlib.sha256(data).hexdigest()[:12])
            else:
                out += " %s/{%s}" % (name, level(full + "/"))
        return out
    return level("")


ARCHIVE_NAMES = ["a", "b", "my notes", "é", "日本", "😀", "x.txt", "data.bin", ".hidden", "Z", "v1.2", "long" * 20]


def random_tree(r):
    files, dirs = {}, set()
    for _ in range(r.randint(1, 8)):
        depth = r.randint(0, 3)
        parts = [r.choice(ARCHIVE_NAMES) + str(r.randint(0, 3)) for _ in range(depth + 1)]
        path = "/".join(parts)
        if any(path.startswith(f + "/") for f in files) or path in dirs or path in files:
            continue
        if any(d.startswith(path + "/") for d in dirs) or any(f.startswith(path + "/") for f in files):
            continue
        for k in range(1, len(parts)):
            if "/".join(parts[:k]) in files:
                break
        else:
            for k in range(1, len(parts)):
                dirs.add("/".join(parts[:k]))
            if r.random() < 0.15:
                dirs.add(path)
            else:
                size = r.choice([0, 0, 1, 5, 100, 1000, 70000])
                files[path] = bytes(r.randint(0, 255) for _ in range(size)) if size < 2000 else \
                    bytes((i * 7 + size) % 256 for i in range(size))
    return files, dirs


def compressible(r):
    """Bytes that DEFLATE codes with long matches, literals and both kinds of
    Huffman tables: words, runs and noise."""
    words = [b"alpha ", b"beta\n", b"\xc3\xa9t\xc3\xa9 ", b"0000", b"\x00\x00\x00", b"zolv", bytes([r.randint(0, 255)])]
    out = bytearray()
    target = r.choice([10, 300, 5000, 40000, 140000])
    while len(out) < target:
        k = r.random()
        if k < 0.6:
            out += r.choice(words)
        elif k < 0.7:
            out += bytes([r.randint(0, 255)]) * r.randint(1, 400)
        elif k < 0.8 and out:
            start = r.randrange(len(out))
            out += out[start:start + r.randint(3, 258)]
        else:
            out += bytes(r.randint(0, 255) for _ in range(r.randint(1, 50)))
    return bytes(out[:target])


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, so zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def archive_case(r, c, label, folder):
    files, dirs = random_tree(r)
    kind = r.choice(["zip", "zip", "tar", "tgz"])
    klass = {"zip": "ZipArchiver", "tar": "TarArchiver", "tgz": "TgzArchiver"}[kind]
    src = folder + "/src"
    c.line("mkdirs(%s)" % zolv_literal(src))
    for d in sorted(dirs):
        c.line("mkdirs(%s)" % zolv_literal(src + "/" + d))
    for path, data in sorted(files.items()):
        if len(data) >= 2000:
            size = len(data)
            c.line("Files.writeBytes(%s, formulaBytes(%d, 7, %d))" % (zolv_literal(src + "/" + path), size, size % 256))
        else:
            c.line("Files.writeBytes(%s, bytesOf(%s))" % (zolv_literal(src + "/" + path), list(data)))
    archive = folder + "/out." + kind
    c.line("%s().makeArchive(%s, %s, FileAccessMode.CREATE)" % (klass, zolv_literal(src), zolv_literal(archive)))
    c.line("%s().unpackArchive(%s, %s, FileAccessMode.CREATE)" % (klass, zolv_literal(archive),
                                                                   zolv_literal(folder + "/copy")))
    c.line('print("%s copy" + tree(%s))' % (label, zolv_literal(folder + "/copy")),
           "%s copy%s" % (label, tree_lines(files, dirs)))
    c.after.append((archive, archive_check(kind, files, dirs)))
    # an archive made by python, unpacked by the script
    files2, dirs2 = random_tree(r)
    kind2 = r.choice(["zip", "zip", "tar", "tgz"])
    klass2 = {"zip": "ZipArchiver", "tar": "TarArchiver", "tgz": "TgzArchiver"}[kind2]
    made = folder + "/made." + kind2
    c.before[made], written = python_archive(r, kind2, files2, dirs2)
    total = sum(len(d) for d in files2.values())
    if kind2 == "tgz":  # a gzip member's size (the TAR's) counts
        import gzip
        total = len(gzip.decompress(c.before[made]))
    if total and r.random() < 0.3:
        # the extraction limit: the whole size passes, a byte less is refused
        # and leaves no destination
        limit = total - r.choice([0, 1])
        c.line("x%s = %s()\nx%s.maxExtractedBytes = %dL" % (label, klass2, label, limit))
        c.line("try:\n    x%s.unpackArchive(%s, %s, FileAccessMode.CREATE)\n    print(\"%s limit passed\")\n"
               "catch e as IOException:\n    print(\"%s limit refused\", at(%s).exists)" % (
                   label, zolv_literal(made), zolv_literal(folder + "/limited"), label, label,
                   zolv_literal(folder + "/limited")),
               "%s limit %s" % (label, "passed" if limit == total else "refused false"))
    c.line("%s().unpackArchive(%s, %s, FileAccessMode.CREATE)" % (klass2, zolv_literal(made),
                                                                   zolv_literal(folder + "/made")))
    implied = set(written)
    for path in list(files2) + list(written):
        parts = path.split("/")
        for k in range(1, len(parts)):
            implied.add("/".join(parts[:k]))
    c.line('print("%s made" + tree(%s))' % (label, zolv_literal(folder + "/made")),
           "%s made%s" % (label, tree_lines(files2, implied)))


def python_archive(r, kind, files, dirs):
    """The archive's bytes and the folders it holds entries of."""
    buf = io.BytesIO()
    written = set(dirs)
    for path in files:
        if r.random() < 0.4:
            files[path] = compressible(r)
    if kind == "zip":
        stream = Unseekable() if r.random() < 0.3 else buf
        with zipfile.ZipFile(stream, "w") as z:
            if r.random() < 0.2:
                z.comment = "made by python é".encode()
            for d in sorted(dirs):
                if r.random() < 0.7:
                    z.writestr(zipfile.ZipInfo(d + "/"), b"")
                else:
                    written.discard(d)
            for path, data in sorted(files.items(), key=lambda kv: r.random()):
                method = r.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED])
                if r.random() < 0.2:  # a ZIP64 entry
                    info = zipfile.ZipInfo(path)
                    info.compress_type = method
                    with z.open(info, "w", force_zip64=True) as member:
                        member.write(data)
                    continue
                z.writestr(path, data, compress_type=method, compresslevel=r.choice([None, 1, 6, 9]))
        if stream is not buf:
            return bytes(stream.data), written
    else:
        if kind == "tgz" and r.random() < 0.5:
            import gzip
            inner, written = python_archive(r, "tar", files, dirs)
            level = r.choice([0, 1, 6, 9])
            return gzip.compress(inner, compresslevel=level, mtime=0) if r.random() < 0.5 else \
                gzip_named(inner, level), written
        names = list(files) + list(dirs)
        formats = [tarfile.PAX_FORMAT, tarfile.GNU_FORMAT]
        if all(len(p.encode()) < 99 for p in names) and all(ord(ch) < 128 for p in names for ch in p):
            formats.append(tarfile.USTAR_FORMAT)
        dot = "./" if r.random() < 0.25 else ""
        with tarfile.open(fileobj=buf, mode="w:gz" if kind == "tgz" else "w", format=r.choice(formats),
                          encoding="utf-8") as t:
            for d in sorted(dirs):
                info = tarfile.TarInfo(dot + d)
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                t.addfile(info)
            for path, data in sorted(files.items()):
                info = tarfile.TarInfo(dot + path)
                info.size = len(data)
                info.mode = 0o644
                t.addfile(info, io.BytesIO(data))
    return buf.getvalue(), written


def gzip_named(data, level):
    import gzip
    out = io.BytesIO()
    with gzip.GzipFile(filename="backup é.tar", mode="wb", fileobj=out, compresslevel=level, mtime=12345) as g:
        g.write(data)
    return out.getvalue()


def archive_check(kind, files, dirs):
    def check(full):
        if not os.path.isfile(full):
            return "archive missing"
        got_files, got_dirs = {}, set()
        if kind == "zip":
            with zipfile.ZipFile(full) as z:
                bad = z.testzip()
                if bad is not None:
                    return "zipfile: bad member " + bad
                for info in z.infolist():
                    if info.filename.endswith("/"):
                        got_dirs.add(info.filename[:-1])
                    else:
                        got_files[info.filename] = z.read(info)
            p = subprocess.run(["unzip", "-tqq", full], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            if p.returncode != 0:
                return "unzip -t: " + p.stdout.decode("utf-8", "replace")[-300:]
        else:
            with tarfile.open(full) as t:
                for info in t.getmembers():
                    name = info.name.rstrip("/")
                    if name.startswith("./"):
                        name = name[2:]
                    if info.isdir():
                        got_dirs.add(name)
                    elif info.isfile():
                        got_files[name] = t.extractfile(info).read()
                    else:
                        return "tar member of another type: " + info.name
        if got_files != files:
            missing = sorted(set(files) - set(got_files))
            extra = sorted(set(got_files) - set(files))
            changed = sorted(k for k in files if k in got_files and got_files[k] != files[k])
            return "members differ: missing %r extra %r changed %r" % (missing[:3], extra[:3], changed[:3])
        if not dirs <= got_dirs:
            return "folders missing: %r" % sorted(dirs - got_dirs)[:3]
        return None
    return check


# -------------------------------------------------------------- digests

DIGESTS = [("MD5", "md5", 64), ("sha-1", "sha1", 64), ("SHA224", "sha224", 64), ("Sha_256", "sha256", 64),
           ("SHA-384", "sha384", 128), ("sha512", "sha512", 128), ("SHA-512/224", "sha512_224", 128),
           ("sha512-256", "sha512_256", 128), ("SHA3-224", "sha3_224", 144), ("sha3 256", "sha3_256", 136),
           ("SHA3-384", "sha3_384", 104), ("SHA3_512", "sha3_512", 72), ("", "sha256", 64)]


def text_of_length(r, n):
    """A text whose UTF-8 form is n bytes long, with some non-ASCII letters."""
    out, size = [], 0
    while size < n:
        ch = r.choice(["a", "Z", " ", "\n", "é", "中", "😀"]) if r.random() < 0.4 else r.choice("abcxyz019")
        if size + len(ch.encode()) > n:
            ch = "q"
        out.append(ch)
        size += len(ch.encode())
    return "".join(out)


def digest_case(r, c, label, folder):
    name, algo, block = r.choice(DIGESTS)
    n = r.choice([0, 1, 3, block - 9, block - 8, block - 1, block, block + 1, 2 * block, r.randint(0, 300),
                  r.choice([10000, 100000])])
    text = text_of_length(r, max(0, n))
    h = hashlib.new(algo, text.encode())
    display = {"md5": "MD5", "sha1": "SHA-1", "sha224": "SHA-224", "sha256": "SHA-256", "sha384": "SHA-384",
               "sha512": "SHA-512", "sha512_224": "SHA-512/224", "sha512_256": "SHA-512/256", "sha3_224": "SHA3-224",
               "sha3_256": "SHA3-256", "sha3_384": "SHA3-384", "sha3_512": "SHA3-512"}[algo]
    c.line("d%s = NativeCrypto._digest(%s, %s)" % (label, zolv_literal(name), zolv_literal(text)))
    c.line('print("%s digest", d%s["algorithm"], d%s["sizeBits"], d%s["hex"], d%s["base64"])' % (
        label, label, label, label, label),
        "%s digest %s %d %s %s" % (label, display, h.digest_size * 8, h.hexdigest(),
                                   base64.b64encode(h.digest()).decode()))
    klen = r.choice([0, 1, 16, block - 1, block, block + 1, 3 * block])
    key = bytes(r.randint(0, 255) for _ in range(klen))
    msg = text_of_length(r, r.choice([0, 5, block, r.randint(0, 200)]))
    mac = hmac.new(key, msg.encode(), algo).digest()
    enc = r.choice(["hex", "HEX", "base64", "Base64-URL"])
    if enc == "hex" or enc == "HEX":
        key_text = key.hex() if r.random() < 0.5 else key.hex().upper()
    elif enc == "base64":
        key_text = base64.b64encode(key).decode()
    else:
        key_text = base64.urlsafe_b64encode(key).decode().rstrip("=")
    c.line('print("%s hmac", NativeCrypto._hmac(%s, %s, %s, %s, "utf8")["hex"])' % (
        label, zolv_literal(name), zolv_literal(key_text), zolv_literal(msg), zolv_literal(enc)),
        "%s hmac %s" % (label, mac.hex()))


def pbkdf2_case(r, c, label, folder):
    name, algo, _ = r.choice(DIGESTS)
    password = random_text(r)[:40].replace("\x00", "")
    salt = bytes(r.randint(0, 255) for _ in range(r.choice([0, 1, 8, 16, 64])))
    size = r.choice([1, 16, 20, 32, 33, 64, 100])
    rounds = r.choice([1, 2, 10, 1000])
    out_enc = r.choice(["hex", "base64", "base64url", ""])
    key = hashlib.pbkdf2_hmac(algo, password.encode(), salt, rounds, size)
    want = key.hex() if out_enc == "hex" else base64.urlsafe_b64encode(key).decode().rstrip("=") \
        if out_enc == "base64url" else base64.b64encode(key).decode()
    c.line('print("%s pbkdf2 " + NativeCrypto._pbkdf2(%s, %s, "hex", %d, %d, %s, %s))' % (
        label, zolv_literal(password), zolv_literal(salt.hex()), size, rounds, zolv_literal(name),
        zolv_literal(out_enc)), "%s pbkdf2 %s" % (label, want))


def codec_case(r, c, label, folder):
    text = random_text(r)[:300].replace("\x00", "")
    raw = text.encode("utf-8")
    c.line("t%s = %s" % (label, zolv_literal(text)))
    c.line('print("%s enc", t%s.size, NativeCrypto._hexEncodeText(t%s), NativeCrypto._base64EncodeText(t%s, false),'
           ' NativeCrypto._base64EncodeText(t%s, true))' % (label, label, label, label, label),
           "%s enc %d %s %s %s" % (label, len(text), raw.hex(), base64.b64encode(raw).decode(),
                                   base64.urlsafe_b64encode(raw).decode().rstrip("=")))
    c.line('print("%s back", NativeCrypto._hexDecodeToText(NativeCrypto._hexEncodeText(t%s)) == t%s,'
           ' NativeCrypto._base64DecodeToText(NativeCrypto._base64EncodeText(t%s, true), true) == t%s)' % (
               label, label, label, label, label), "%s back true true" % label)
    # encoded texts, valid and broken, decoded
    for _ in range(3):
        data = random_bytes(r) if r.random() < 0.6 else random_text(r)[:40].encode()
        kind = r.choice(["hex", "std", "url"])
        if kind == "hex":
            enc = data.hex()
            enc = enc.upper() if r.random() < 0.3 else enc
        elif kind == "std":
            enc = base64.b64encode(data).decode()
        else:
            enc = base64.urlsafe_b64encode(data).decode()
        enc = mangle(r, enc, kind)
        status, value = hex_decode_model(enc) if kind == "hex" else b64_decode_model(enc, kind == "url")
        if status == "ok":
            status, value = text_of_bytes(value)
            if status == "ok":
                value = value.encode("utf-8").hex()
        if kind != "hex" and status != "err" and b64_decode_model(enc, kind == "url")[0] == "ok":
            # python reads every text the strict decoder takes to the same bytes
            plain = "".join(ch for ch in enc if ch not in " \t\n\v\f\r")
            plain += "=" * ((4 - len(plain.rstrip("=")) % 4) % 4) if "=" not in plain else ""
            assert base64.b64decode(plain, altchars=b"-_" if kind == "url" else None, validate=True).hex() == value
        c.line('print("%s dec " + decoded("%s", %s))' % (label, kind, zolv_literal(enc)),
               "%s dec %s %s" % (label, "T" if status == "ok" else "E", value))


def mangle(r, enc, kind):
    k = r.random()
    if k < 0.35:
        return enc
    if k < 0.5:
        return enc.rstrip("=")
    if k < 0.6:
        at = r.randint(0, len(enc))
        return enc[:at] + r.choice([" ", "\n", "\t", "\r\n", "  "]) + enc[at:]
    if k < 0.7 and enc:
        at = r.randrange(len(enc))
        return enc[:at] + r.choice("!*=.+/-_gG0Aé") + enc[at + 1:]
    if k < 0.8:
        return enc + r.choice(["=", "==", "A", "AB", "0", "x", "===", "A="])
    if k < 0.9 and len(enc) > 1:
        return enc[:-1]
    return r.choice(["", "A", "QR==", "QQ", "QQ==", "AA==", "A===", "AB=", "=AAA", "Zg", "Zh", "4G", "414",
                     "f09f98", "c0af", "eda080", "-_", "+/"])


def aes_case(r, c, label, folder):
    if AESGCM is None:
        return
    key = bytes(r.randint(0, 255) for _ in range(r.choice([16, 24, 32])))
    iv = bytes(r.randint(0, 255) for _ in range(r.choice([12, 12, 16, 8])))
    text = random_text(r)[:2000].replace("\x00", "")
    aad = random_text(r)[:50].replace("\x00", "") if r.random() < 0.7 else ""
    sealed = AESGCM(key).encrypt(iv, text.encode(), aad.encode() if aad else None)
    body, tag = sealed[:-16], sealed[-16:]
    c.line("a%s = NativeCrypto._aesEncrypt(\"gcm\", %s, %s, \"hex\", %s, \"base64\", %s, \"utf8\")" % (
        label, zolv_literal(text), zolv_literal(key.hex()), zolv_literal(base64.b64encode(iv).decode()),
        zolv_literal(aad)))
    c.line('print("%s seal", a%s["keySizeBits"], a%s["transformation"], a%s["cipherTextHex"], a%s["tagHex"],'
           ' a%s["ivHex"])' % (label, label, label, label, label, label),
           "%s seal %d aes-%d-gcm %s %s %s" % (label, len(key) * 8, len(key) * 8, body.hex(), tag.hex(), iv.hex()))
    # python's sealed text opened by the script, then with one tag bit changed
    text2 = random_text(r)[:500].replace("\x00", "")
    sealed2 = AESGCM(key).encrypt(iv, text2.encode(), aad.encode() if aad else None)
    body2, tag2 = sealed2[:-16], sealed2[-16:]
    bad = bytearray(tag2)
    bad[r.randrange(16)] ^= 1 << r.randrange(8)
    for t, want in [(tag2, "T " + esc(text2)), (bytes(bad), "E AES-GCM authentication failed")]:
        c.line('try:\n    print("%s open T " + esc(NativeCrypto._aesDecrypt("GCM", %s, "base64", %s, "hex", %s, "hex",'
               ' %s, "hex", %s, "utf8")))\ncatch e as CryptoException:\n    print("%s open E " + e.message)' % (
                   label, zolv_literal(base64.b64encode(body2).decode()), zolv_literal(key.hex()),
                   zolv_literal(iv.hex()), zolv_literal(t.hex()), zolv_literal(aad), label),
               "%s open %s" % (label, want))


def aes_block_case(r, c, label, folder):
    if AESGCM is None:
        return
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    from cryptography.hazmat.primitives import padding
    key = bytes(r.randint(0, 255) for _ in range(r.choice([16, 24, 32])))
    iv = bytes(r.randint(0, 255) for _ in range(16))
    text = random_text(r)[:300].replace("\x00", "")
    if r.random() < 0.3:
        text = "x" * r.choice([0, 15, 16, 17, 31, 32, 33])
    mode = r.choice(["CBC", "CTR"])
    raw = text.encode()
    if mode == "CBC":
        padder = padding.PKCS7(128).padder()
        raw = padder.update(raw) + padder.finalize()
        enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    else:
        enc = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
    body = enc.update(raw) + enc.finalize()
    c.line("b%s = NativeCrypto._aesEncrypt(%s, %s, %s, \"base64url\", %s, \"hex\", \"\", \"utf8\")" % (
        label, zolv_literal(mode.lower()), zolv_literal(text), zolv_literal(base64.urlsafe_b64encode(key).decode()),
        zolv_literal(iv.hex())))
    c.line('print("%s block", b%s["mode"], b%s["cipherTextHex"], b%s["tagHex"] == "")' % (label, label, label, label),
           "%s block %s %s true" % (label, mode, body.hex()))
    c.line('print("%s unblock " + esc(NativeCrypto._aesDecrypt(%s, %s, "hex", %s, "hex", %s, "hex", "", "hex",'
               ' "", "utf8")))' % (label, zolv_literal(mode), zolv_literal(body.hex()), zolv_literal(key.hex()),
                                 zolv_literal(iv.hex())), "%s unblock %s" % (label, esc(text)))


def encoding_case(r, c, label, folder):
    """Texts of non-BMP characters and invalid byte sequences through files and codecs."""
    chars = ["a", "é", "\u07ff", "\u0800", "\uffff", "\U00010000", "😀", "\U0010ffff", "\ud7ff", "\ue000", "中",
             "\u0301", "\r\n"]
    text = "".join(r.choice(chars) for _ in range(r.randint(0, 20)))
    raw = text.encode("utf-8")
    name = folder + "/u.txt"
    c.line("mkdirs(%s)" % zolv_literal(folder))
    c.line("e%s = %s" % (label, zolv_literal(text)))
    c.line("(at(%s) as FilePath).writeText(e%s)" % (zolv_literal(name), label))
    c.line('print("%s utf", e%s.size, (at(%s) as FilePath).readText() == e%s, at(%s).size)' % (
        label, label, zolv_literal(name), label, zolv_literal(name)),
        "%s utf %d true %d" % (label, len(text), len(raw)))
    c.after.append((name, expect_file(raw)))
    # bytes that are not UTF-8 read as text
    data = random_bytes(r)
    bad = folder + "/bad.txt"
    c.line("Files.writeBytes(%s, bytesOf(%s))" % (zolv_literal(bad), list(data)))
    kind, value = file_text(data)
    c.line('print("%s file " + readAllOf(%s))' % (label, zolv_literal(bad)),
           "%s file %s %s" % (label, TAG[kind], esc(value) if kind == "ok" else value))
    kind, value = text_of_bytes(data)
    c.line('print("%s hex " + decoded("hex", %s))' % (label, zolv_literal(data.hex())),
           "%s hex %s %s" % (label, "T" if kind == "ok" else "E", value.encode().hex() if kind == "ok" else value))


# ---------------------------------------------------------------- moves

def tree_want(root):
    """The line tree() prints for a folder python reads: each level in name
    order (byte order of the UTF-8 names), folders with "/", files with
    their size and the start of their SHA-256."""
    out = ""
    for name in sorted(os.listdir(root), key=lambda n: n.encode("utf-8")):
        full = os.path.join(root, name)
        if os.path.isdir(full) and not os.path.islink(full):
            out += " " + name + "/{" + tree_want(full) + "}"
        else:
            with open(full, "rb") as f:
                data = f.read()
            out += " %s=%d:%s" % (name, len(data), hashlib.sha256(data).hexdigest()[:12])
    return out


def tree_of(files, dirs):
    """tree()'s line for a tree given as {relative path: bytes} and folder
    paths, without making it."""
    def level(prefix):
        names = set()
        for p in list(files) + list(dirs):
            if p.startswith(prefix) and p != prefix.rstrip("/"):
                names.add(p[len(prefix):].split("/")[0])
        out = ""
        for name in sorted(names, key=lambda n: n.encode("utf-8")):
            rel = prefix + name
            if rel in files:
                out += " %s=%d:%s" % (name, len(files[rel]), hashlib.sha256(files[rel]).hexdigest()[:12])
            else:
                out += " " + name + "/{" + level(rel + "/") + "}"
        return out
    return level("")


def small_tree(r):
    files, dirs = {}, set()
    for _ in range(r.randint(0, 5)):
        depth = r.randint(0, 2)
        parts = [random_name(r).strip(".") or "n" for _ in range(depth + 1)]
        rel = "/".join(parts)
        if any(rel.startswith(f + "/") or f.startswith(rel + "/") or f == rel for f in files) or rel in dirs or \
                any(d.startswith(rel + "/") for d in dirs):
            continue
        for k in range(1, len(parts)):
            dirs.add("/".join(parts[:k]))
        if r.random() < 0.2:
            dirs.add(rel)
        else:
            files[rel] = r.choice([b"", "é\r\n".encode("utf-8"), bytes(range(256)), os.urandom(r.randint(1, 300))])
    files = {k: v for k, v in files.items() if k not in dirs}
    return files, dirs


def put_tree(c, base, files, dirs):
    for d in dirs:
        c.before[base + "/" + d + "/.keep-me"] = b""
    for rel, data in files.items():
        c.before[base + "/" + rel] = data
    # the marker files keep empty folders in the before map; they are part
    # of the tree
    for d in dirs:
        files[d + "/.keep-me"] = b""


def expect_tree(line):
    def check(full):
        if not os.path.isdir(full):
            return "folder missing"
        got = tree_want(full)
        return None if got == line else "tree %r, wanted %r" % (got, line)
    return check


def move_case(r, c, label, folder):
    """Files and folders renamed (over files, folders, into missing
    folders), removed, touched and made, with names holding blanks and
    non-ASCII letters; python makes the trees before the run and reads the
    folder after it."""
    k = r.randint(0, 7)
    src_name = random_name(r).strip(".") or "s"
    dst_name = random_name(r).strip(".") or "t"
    if dst_name == src_name:
        dst_name += " 2"
    src, dst = folder + "/" + src_name, folder + "/" + dst_name
    c.before[folder + "/.here"] = b""
    if k <= 1:
        # a file renamed, maybe over an existing file
        data = os.urandom(r.randint(0, 100))
        c.before[src] = data
        if k == 1:
            c.before[dst] = b"old contents"
        c.line("p%s = at(%s)" % (label, zolv_literal(src)))
        c.line("p%s.rename(%s)" % (label, zolv_literal(dst_name)))
        c.line('print("%s moved", p%s.name, p%s.exists, at(%s).exists)' % (label, label, label, zolv_literal(src)),
               "%s moved %s true false" % (label, dst_name))
        c.after.append((src, expect_gone))
        c.after.append((dst, expect_file(data)))
    elif k == 2:
        # a tree renamed, maybe over an empty folder
        files, dirs = small_tree(r)
        put_tree(c, src, files, dirs)
        c.before[src + "/top.txt"] = b"top"
        files["top.txt"] = b"top"
        line = tree_of(files, dirs)
        if r.random() < 0.4:
            c.line("mkdirs(%s)" % zolv_literal(dst))
        c.line("p%s = at(%s)" % (label, zolv_literal(src)))
        c.line("p%s.rename(%s)" % (label, zolv_literal(dst_name)))
        c.line('print("%s tree", p%s.isDirectory, at(%s).exists)' % (label, label, zolv_literal(src)),
               "%s tree true false" % label)
        c.line('print("%s has" + tree(%s))' % (label, zolv_literal(dst)), "%s has%s" % (label, line))
        c.after.append((dst, expect_tree(line)))
        c.after.append((src, expect_gone))
    elif k == 3:
        # renames that must fail and change nothing
        data = os.urandom(r.randint(1, 50))
        c.before[src] = data
        choice = r.randint(0, 4)
        if choice == 0:
            c.before[dst + "/inside.txt"] = b"in"
            code, message = "at(%s).rename(%s)" % (zolv_literal(dst), zolv_literal(src_name)), "Cannot rename path"
            c.after.append((dst + "/inside.txt", expect_file(b"in")))
        elif choice == 1:
            c.before[dst + "/inside.txt"] = b"in"
            code, message = "at(%s).rename(%s)" % (zolv_literal(src), zolv_literal(dst_name)), "Cannot rename path"
            c.after.append((dst + "/inside.txt", expect_file(b"in")))
        elif choice == 2:
            code, message = "at(%s).rename(%s)" % (zolv_literal(src), zolv_literal("no such/" + dst_name)), \
                "Cannot rename path"
        elif choice == 3:
            code, message = "at(%s).rename(%s)" % (zolv_literal(src + "-missing"), zolv_literal(dst_name)), \
                "Cannot rename path"
            c.after.append((dst, expect_gone))
        else:
            code, message = "at(%s).rename(\"\")" % zolv_literal(src), "Invalid path"
        c.line("try:\n    %s\n    print(\"%s no error\")\ncatch e as IOException:\n    print(\"%s \" + e.message)" % (
            code, label, label), "%s %s" % (label, message))
        c.after.append((src, expect_file(data)))
    elif k == 4:
        # a folder that is not empty is not removed by remove(); removeAll
        # takes the tree but not what a link in it points to
        files, dirs = small_tree(r)
        # the tree may hold a folder a.txt, which the file replaces
        files = {p: d for p, d in files.items() if not p.startswith("a.txt/")}
        dirs = {p for p in dirs if p != "a.txt" and not p.startswith("a.txt/")}
        files["a.txt"] = b"a"
        put_tree(c, src, files, dirs)
        outside = folder + "/outside"
        c.before[outside + "/keep.txt"] = b"keep"
        linked = r.random() < 0.5
        if linked:
            c.before[src + "/link"] = lambda full: os.symlink(os.path.abspath(os.path.join(os.path.dirname(full), "..",
                                                                                            "outside")), full)
        line = tree_of(files, dirs)
        c.line("try:\n    at(%s).remove()\n    print(\"%s no error\")\ncatch e as IOException:\n    print(\"%s \" + e.message)" % (
            zolv_literal(src), label, label), "%s Cannot remove path" % label)
        if not linked:
            c.line('print("%s kept" + tree(%s))' % (label, zolv_literal(src)), "%s kept%s" % (label, line))
        c.line("(at(%s) as FolderPath).removeAll()" % zolv_literal(src))
        c.line('print("%s gone", at(%s).exists, at(%s).exists)' % (label, zolv_literal(src), zolv_literal(outside)),
               "%s gone false true" % label)
        c.after.append((src, expect_gone))
        c.after.append((outside + "/keep.txt", expect_file(b"keep")))
    elif k == 5:
        # touch: makes an empty file, keeps a file's bytes, refuses a folder
        # and a missing parent
        data = os.urandom(r.randint(1, 40))
        c.before[src] = data
        c.before[dst + "/x"] = b"x"
        new = folder + "/" + (random_name(r).strip(".") or "n") + " new"
        c.line("at(%s).touch()" % zolv_literal(src))
        c.line("at(%s).touch()" % zolv_literal(new))
        c.line('print("%s touched", at(%s).size, at(%s).isRegular, at(%s).size)' % (
            label, zolv_literal(src), zolv_literal(new), zolv_literal(new)), "%s touched %d true 0" % (label, len(data)))
        for target, message in ((dst, "Path is a directory"), (folder + "/none/x.txt", "Cannot create file")):
            c.line("try:\n    at(%s).touch()\n    print(\"%s no error\")\ncatch e as IOException:\n    print(\"%s \" + e.message)" % (
                zolv_literal(target), label, label), "%s %s" % (label, message))
        c.after.append((src, expect_file(data)))
        c.after.append((new, expect_file(b"")))
        c.after.append((folder + "/none", expect_gone))
    elif k == 6:
        # folders made level by level and at once; over a file they fail
        parts = [random_name(r).strip(".") or "d" for _ in range(r.randint(1, 3))]
        deep = folder + "/made/" + "/".join(parts)
        c.line("mkdirs(%s)" % zolv_literal(deep))
        c.line("mkdirs(%s)" % zolv_literal(deep))
        c.line("FolderPath._mkdirNative(%s)" % zolv_literal(deep))
        c.line('print("%s made", at(%s).isDirectory)' % (label, zolv_literal(deep)), "%s made true" % label)
        c.before[src] = b"file"
        for code, message in (("FolderPath._mkdirsNative(%s)" % zolv_literal(src + "/sub/deeper"), "Cannot create directories"),
                              ("FolderPath._mkdirNative(%s)" % zolv_literal(src + "/sub"), "Cannot create directory"),
                              ("FolderPath._mkdirsNative(%s)" % zolv_literal(src), "A non-directory path already exists")):
            c.line("try:\n    %s\n    print(\"%s no error\")\ncatch e as IOException:\n    print(\"%s \" + e.message)" % (
                code, label, label), "%s %s" % (label, message))
        c.after.append((src, expect_file(b"file")))
    else:
        # a file written, renamed and written again under its old name: the
        # two files are separate
        a, b = random_text(r)[:200], random_text(r)[:200]
        c.line("mkdirs(%s)" % zolv_literal(folder))
        c.line("(at(%s) as FilePath).writeText(%s)" % (zolv_literal(src), zolv_literal(a)))
        c.line("at(%s).rename(%s)" % (zolv_literal(src), zolv_literal(dst_name)))
        c.line("(at(%s) as FilePath).appendText(%s)" % (zolv_literal(src), zolv_literal(b)))
        c.line('print("%s two", at(%s).size, at(%s).size)' % (label, zolv_literal(src), zolv_literal(dst)),
               "%s two %d %d" % (label, len(b.encode("utf-8")), len(a.encode("utf-8"))))
        c.after.append((src, expect_file(b.encode("utf-8"))))
        c.after.append((dst, expect_file(a.encode("utf-8"))))


# ----------------------------------------------------- archive edges

def tar_bytes(members, fmt=tarfile.PAX_FORMAT):
    """A TAR of (name, kind, data or link target, mtime) members."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=fmt, encoding="utf-8") as t:
        for name, kind, data, mtime in members:
            info = tarfile.TarInfo(name)
            info.mtime = mtime
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
                t.addfile(info)
            elif kind in ("sym", "hard"):
                info.type = tarfile.SYMTYPE if kind == "sym" else tarfile.LNKTYPE
                info.linkname = data
                t.addfile(info)
            else:
                info.size = len(data)
                info.mode = 0o644
                t.addfile(info, io.BytesIO(data))
    return buf.getvalue()


def zip_bytes(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, kind, data, date_time in members:
            info = zipfile.ZipInfo(name, date_time=date_time)
            if kind == "sym":
                info.external_attr = (0o120777 << 16)
                z.writestr(info, data)
            elif kind == "dir":
                z.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data)
    return buf.getvalue()


def shown_name(name):
    return "".join("\\x%02x" % ord(ch) if ord(ch) < 0x20 else ch for ch in name)


def expect_mtime(seconds):
    def check(full):
        if not os.path.isfile(full):
            return "missing"
        got = int(os.stat(full).st_mtime)
        return None if got == seconds else "modification time %d, wanted %d" % (got, seconds)
    return check


def expect_nothing_but(names):
    def check(full):
        got = sorted(os.listdir(full)) if os.path.isdir(full) else None
        return None if got == sorted(names) else "folder holds %r, wanted %r" % (got, sorted(names))
    return check


def unpack_line(c, label, klass, archive, dest, mode, message):
    c.line("try:\n    %s().unpackArchive(%s, %s, FileAccessMode.%s)\n    print(\"%s unpacked\")\n"
           "catch e as IOException:\n    print(\"%s \" + e.message)" % (
               klass, zolv_literal(archive), zolv_literal(dest), mode, label, label),
           "%s %s" % (label, message or "unpacked"))


def archive_edge_case(r, c, label, folder):
    """Archives python wrote with names that leave the destination, links,
    control characters, case twins, corrupt headers and times; an unpack
    over an existing folder with and without overwriting."""
    kind = r.choice(["tar", "tgz", "zip"])
    klass = {"zip": "ZipArchiver", "tar": "TarArchiver", "tgz": "TgzArchiver"}[kind]
    which = "TAR" if kind != "zip" else "ZIP"
    archive = folder + "/in." + kind
    dest = folder + "/out dir"
    c.before[folder + "/outside/keep.txt"] = b"keep"
    k = r.randint(0, 6)
    if k == 6:
        # a source tree holding a name the readers refuse is refused when
        # packing, and no archive is left
        src = folder + "/tree"
        c.before[src + "/a.txt"] = b"alpha"
        bad = r.choice(["12:30.txt", "sub/x:y", "bad\xff.txt", "A.TXT"] if kind == "zip" else
                       ["12:30.txt", "sub/x:y", "bad\xff.txt"])
        if bad == "bad\xff.txt":
            c.before[src + "/.writer"] = lambda full: open(os.path.join(os.fsencode(os.path.dirname(full)),
                                                                        b"bad\xff.txt"), "wb").close()
            message = "Archive source name is not portable: bad\\xff.txt"
        else:
            c.before[src + "/" + bad] = b"b"
            message = ("Archive source names differ only in letter case: A.TXT, a.txt" if bad == "A.TXT" else
                       "Archive source name is not portable: " + bad)
        c.line("try:\n    %s().makeArchive(%s, %s, FileAccessMode.CREATE)\n    print(\"%s packed\")\n"
               "catch e as IOException:\n    print(\"%s \" + e.message)" % (
                   klass, zolv_literal(src), zolv_literal(archive), label, label), "%s %s" % (label, message))
        c.after.append((archive, expect_gone))
        return
    good = [("a.txt", "file", b"alpha"), ("sub/b \u00e9.txt", "file", "b\u00e9ta\r\n".encode())]
    mtime = r.randint(315964800, 2**31 - 1)  # 1980 to 2038
    mtime -= mtime % 2
    moment = time.localtime(mtime)
    if not 9 <= moment.tm_hour <= 20:
        mtime += (12 - moment.tm_hour) * 3600
        moment = time.localtime(mtime)
    date_time = tuple(moment[:6])
    members, message = list(good), None
    if k == 0:
        bad = r.choice(["../outside/evil.txt", "/tmp-evil.txt", "a/../../evil.txt", "sub\\evil.txt", "c:evil.txt",
                        "./../evil.txt"])
        members.insert(r.randint(0, len(members)), (bad, "file", b"evil"))
        message = "Unsafe %s entry name" % which
    elif k == 1:
        bad = r.choice(["new\nline.txt", "esc\x1b[31m.txt", "tab\there.txt", "bell\x07"])
        members.insert(r.randint(0, len(members)), (bad, "file", b"evil"))
        message = "Unsafe %s entry name, it holds a control character: %s" % (which, shown_name(bad))
    elif k == 2:
        target = r.choice(["../outside/keep.txt", "/etc/passwd", "a.txt"])
        link = r.choice(["sub/l", "l"])
        if kind == "zip":
            members.append((link, "sym", target.encode()))
            message = "Symbolic links are not allowed in ZIP archives"
        else:
            sym = r.random() < 0.6
            members.append((link, "sym" if sym else "hard", target if sym else "a.txt"))
            message = "Unsupported TAR entry type %s: %s" % ("2 (a symbolic link)" if sym else "1 (a hard link)", link)
    elif k == 3 and kind == "zip":
        members.append(("A.TXT", "file", b"twin"))
        message = "Duplicate ZIP destination path"
    elif k == 4:
        # the times of files come back as written
        if kind == "zip":
            expected = int(time.mktime(date_time + (0, 0, -1)))
        else:
            expected = mtime
        for name, _, _ in good:
            c.after.append((dest + "/" + name, expect_mtime(expected)))
    # build the archive
    if kind == "zip":
        data = zip_bytes([(n, t, d, date_time) for n, t, d in members])
        if k == 5:
            # a byte of the first member's data changed (the checksum or the
            # decoder notices), or the archive cut short
            if r.random() < 0.5:
                pos = 30 + len(members[0][0].encode()) + r.randint(0, 3)
                data = data[:pos] + bytes([data[pos] ^ (1 << r.randint(0, 7))]) + data[pos + 1:]
            else:
                data = data[:r.randint(0, len(data) - 1)]
    else:
        data = tar_bytes([(n, t, d, mtime) for n, t, d in members], r.choice([tarfile.PAX_FORMAT, tarfile.GNU_FORMAT]))
        if k == 5:
            # a header byte changed, or the archive cut short
            if r.random() < 0.5:
                pos = r.choice([0, 100, 124, 148, 157])
                data = data[:pos] + bytes([(data[pos] + 1) % 256]) + data[pos + 1:]
                message = "Invalid TAR header checksum" if kind == "tar" else None
            else:
                # (python pads a TAR to 10,240 bytes: a cut inside the padding
                # would leave a whole archive)
                data = data[:r.choice([100, 512, 700, 1024])]
                message = None
            if kind == "tgz":
                import gzip
                data = gzip.compress(data, mtime=0)
        elif kind == "tgz":
            import gzip
            data = gzip.compress(data, mtime=0)
    c.before[archive] = data
    overwrite = r.random() < 0.4
    if overwrite:
        c.before[dest + "/stale.txt"] = b"stale"
    if k == 5:
        # only the outcome is fixed: a failure, nothing installed
        c.line("try:\n    %s().unpackArchive(%s, %s, FileAccessMode.CREATE)\n    print(\"%s unpacked\")\n"
               "catch e as IOException:\n    print(\"%s refused\", %s)" % (
                   klass, zolv_literal(archive), zolv_literal(dest), label, label,
                   "true" if message is None else "e.message == %s" % zolv_literal(message)),
               "%s refused true" % label)
    else:
        unpack_line(c, label, klass, archive, dest, "OVERWRITE" if overwrite else "CREATE", message)
    if message is None and k != 5:
        c.after.append((dest + "/a.txt", expect_file(b"alpha")))
        c.after.append((dest + "/sub/b \u00e9.txt", expect_file("b\u00e9ta\r\n".encode())))
        c.after.append((dest, expect_nothing_but(["a.txt", "sub"])))
    elif overwrite:
        c.after.append((dest, expect_nothing_but(["stale.txt"])))
    else:
        c.after.append((dest, expect_gone))
    if overwrite and message is None and k != 5:
        # with CREATE the same unpack is refused and changes nothing
        unpack_line(c, label, klass, archive, dest, "CREATE", "Destination already exists")
    c.after.append((folder + "/outside/keep.txt", expect_file(b"keep")))
    c.after.append((folder, expect_nothing_but(["outside", "in." + kind, ".here"] + (["out dir"] if overwrite or (message is None and k != 5) else []))))
    c.before[folder + "/.here"] = b""


def growing_case(r, c, label, folder):
    """A file read while it grows: a stream part-way through it, then text
    appended by path and through an open writer (flushed), then the rest of
    the stream and the whole file; the stream sees what was appended."""
    name = folder + "/" + random_name(r) + ".log"
    first = os.urandom(r.choice([0, 1, 5, 4095, 4096, 4097, 70000]))
    c.before[name] = first
    lit = zolv_literal(name)
    k = r.randint(0, len(first))
    chunk = r.choice([1, 3, 4096, 65536])
    pieces = [random_text(r)[:3000] for _ in range(r.randint(1, 3))]
    c.line("g%s = FileInputStream(%s)" % (label, lit))
    c.line("gb%s = Array<Byte>(%d)" % (label, max(k, 1)))
    c.line('print("%s head", g%s.read(gb%s, %dL))' % (label, label, label, k), "%s head %d" % (label, k))
    data = first
    for i, piece in enumerate(pieces):
        if i % 2 == 0:
            c.line("(at(%s) as FilePath).appendText(%s)" % (lit, zolv_literal(piece)))
        else:
            c.line("gw%s = FileWriter(%s, true)\ngw%s.write(%s)\ngw%s.flush()" % (label, lit, label, zolv_literal(piece), label))
            c.line("gw%s.close()" % label)
        data += piece.encode("utf-8")
    rest = data[k:]
    total = 0
    for b in rest:
        total = (total * 31 + b) % 1000000007
    c.line('print("%s rest", restSum(g%s, %d))' % (label, label, chunk), "%s rest %d/%d" % (label, len(rest), total))
    c.line('print("%s size", at(%s).size)' % (label, lit), "%s size %d" % (label, len(data)))
    c.after.append((name, expect_file(data)))


SECTIONS = [(text_case, 5), (big_case, 1), (bytes_case, 3), (path_case, 2), (error_case, 2), (archive_case, 2), (digest_case, 3),
            (codec_case, 3), (aes_case, 2), (encoding_case, 3), (pbkdf2_case, 1),
            (aes_block_case, 1), (move_case, 3), (archive_edge_case, 2), (growing_case, 1)]


def make_script(rng, first, count):
    body, want, before, after = [SCRIPT_HEAD], [], {}, []
    weights = [w for _, w in SECTIONS]
    for n in range(first, first + count):
        section = rng.choices([s for s, _ in SECTIONS], weights)[0]
        c = Case()
        label = "c%d" % n
        section(rng, c, label, "w%d" % n)
        body.extend(c.src)
        want.extend(c.want)
        before.update(c.before)
        after.extend(c.after)

    def prepare(folder):
        for rel, data in before.items():
            full = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if callable(data):
                data(full)
                continue
            with open(full, "wb") as f:
                f.write(data)

    def check(folder):
        problems = []
        for rel, test in after:
            problem = test(os.path.join(folder, rel))
            if problem:
                problems.append(rel + ": " + problem)
        return problems

    return "".join(body), "\n".join(want) + ("\n" if want else ""), prepare, check


if __name__ == "__main__":
    model_checks()
    sys.exit(run_scripts(__doc__.split("\n")[0], "my-files", make_script))
