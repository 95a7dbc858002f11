"""Writes hand-built ZIP archives, hostile ones above all, for the reader's tests.

Usage: zip_fixtures.py FOLDER

FOLDER gets one NAME.zip per case and manifest.txt, one case a line:
NAME<TAB>MESSAGE, where MESSAGE is the refusal the reader must give (empty for
an archive that unpacks).
"""
import os
import struct
import sys
import zlib


def entry(name, data=b"", method=0, flags=0x0800, crc=None, csize=None, usize=None, external=0x81A40000,
          local_name=None, extra=b"", payload=None, local_method=None, disk=0):
    """One entry; payload is the stored bytes (data itself unless given)."""
    if isinstance(name, str):
        name = name.encode("utf-8")
    stored = data if payload is None else payload
    return {
        "name": name, "stored": stored, "method": method, "flags": flags,
        "crc": zlib.crc32(data) if crc is None else crc,
        "csize": len(stored) if csize is None else csize,
        "usize": len(data) if usize is None else usize,
        "external": external, "local_name": name if local_name is None else local_name, "extra": extra,
        "local_method": method if local_method is None else local_method, "disk": disk,
    }


def build(entries, comment=b"", trailing=b"", end_override=None, central_junk=b"", prefix=b""):
    """prefix: bytes before the archive that its offsets do not count."""
    out = bytearray()
    central = bytearray()
    for e in entries:
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, e["flags"], e["local_method"], 0, 0, e["crc"],
                           min(e["csize"], 0xFFFFFFFF), min(e["usize"], 0xFFFFFFFF), len(e["local_name"]), 0)
        out += e["local_name"] + e["stored"]
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 0x0314, 20, e["flags"], e["method"], 0, 0,
                               e["crc"], min(e["csize"], 0xFFFFFFFF), min(e["usize"], 0xFFFFFFFF), len(e["name"]),
                               len(e["extra"]), 0, e["disk"], 0, e["external"], offset)
        central += e["name"] + e["extra"]
    start = len(out)
    central += central_junk
    out += central
    count = len(entries)
    if end_override is not None:
        out += end_override(start, len(central), count)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(central), start, len(comment))
    out += comment + trailing
    return prefix + bytes(out)


def deflated(data):
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def zip64_declared(start, size, count):
    """A ZIP64 end record and locator before a saturated ZIP32 end record."""
    record = struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, count, count, size, start)
    locator = struct.pack("<IIQI", 0x07064b50, 0, start + size, 1)
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return record + locator + end


def cases():
    text = b"archive entry\n" * 20
    unsafe = "Unsafe ZIP entry name"
    yield "good", "", build([entry("d/", external=0x41ED0010), entry("d/a.txt", text),
                               entry("z.txt", text, method=8, payload=deflated(text))])
    yield "empty", "", build([])
    yield "cp437", "", build([entry(b"\x81ber.txt", b"u", flags=0)])
    yield "dot-paths", "", build([entry("a/./b", b"1"), entry("a/../c", b"2")])
    yield "dos-directory", "", build([entry("plain", external=0x10)])
    # A script before the archive, its offsets not moved (cat script a.zip).
    yield "script-prefix", "", build([entry("d/", external=0x41ED0010), entry("d/a.txt", text),
                                      entry("z.txt", text, method=8, payload=deflated(text))],
                                     prefix=b"#!/bin/sh\necho a script in front\nexit 0\n")
    # Both sizes saturated: the ZIP64 block holds the uncompressed size first.
    packed = deflated(text)
    yield "zip64-both-sizes", "", build([entry("z64.txt", text, method=8, payload=packed, csize=0xFFFFFFFF,
                                               usize=0xFFFFFFFF, extra=struct.pack("<HHQQ", 1, 16, len(text), len(packed)))])
    # A saturated disk number whose ZIP64 value is 0.
    yield "zip64-disk-zero", "", build([entry("a", b"x", disk=0xFFFF, extra=struct.pack("<HHI", 1, 4, 0))])
    for label, name in [("dotdot", "../x"), ("deep-dotdot", "a/../../x"), ("absolute", "/x"),
                        ("backslash", "a\\b"), ("drive", "C:x"), ("nul", "a\0b"), ("dot-slash", "./"),
                        ("evil", "../evil")]:
        yield label, unsafe, build([entry(name, b"x")])
    control = "Unsafe ZIP entry name, it holds a control character: "
    yield "line-feed", control + "d/a\\x0ab", build([entry("d/a\nb", b"x")])
    yield "escape", control + "\\x1b[31mred", build([entry("\x1b[31mred", b"x")])
    yield "cp437-tab", control + "tab\\x09", build([entry(b"tab\t", b"x", flags=0)])
    duplicate = "Duplicate ZIP destination path"
    yield "case-duplicate", duplicate, build([entry("Readme", b"1"), entry("README", b"2")])
    yield "dot-duplicate", duplicate, build([entry("a/b", b"1"), entry("a/./b", b"2")])
    yield "file-and-folder", duplicate, build([entry("a", b"1"), entry("a/", external=0x41ED0010)])
    yield "file-under-file", "ZIP file conflicts with an entry directory", build([entry("a", b"1"), entry("a/b", b"2")])
    yield "link", "Symbolic links are not allowed in ZIP archives", build([entry("l", b"target", external=0xA1FF0000)])
    yield "encrypted", "Encrypted ZIP entries are not supported", build([entry("e", b"x", flags=0x0801)])
    yield "method9", "Unsupported ZIP compression method", build([entry("m", b"x", method=9)])
    yield "after-comment", "ZIP central directory was not found", build([entry("t", b"x")], b"note", b"junk")
    yield "short", "ZIP archive is too short", b"PK\x05\x06" + b"\0" * 17
    yield "bad-crc", "Invalid ZIP entry checksum: t.txt", build([entry("t.txt", text, payload=text[:-1] + b"?")])
    yield "stored-sizes", "Stored ZIP entry has inconsistent sizes", build([entry("s", b"abc", usize=4)])
    yield "local-name-case", "ZIP local file name disagrees with its central entry", \
        build([entry("a.txt", b"x", local_name=b"A.txt")])
    yield "zip64-short-field", "Truncated ZIP64 entry field", \
        build([entry("big", b"x", csize=0xFFFFFFFF, usize=0xFFFFFFFF,
                     extra=struct.pack("<HHQ", 1, 8, 1), payload=b"x")])
    yield "directory-size", "Invalid ZIP directory entry", build([entry("d/", b"", usize=1, external=0x41ED0010)])
    yield "bad-utf8", "ZIP entry name is not valid UTF-8", build([entry(b"\xC0\xAF", b"x")])
    # 5 GiB declared through ZIP64 (the data is a few bytes of DEFLATE).
    five = 5 << 30
    yield "over-limit", "Archive expands beyond its extraction limit", \
        build([entry("huge", b"", method=8, csize=len(deflated(b"")), usize=0xFFFFFFFF,
                     extra=struct.pack("<HHQ", 1, 8, five), payload=deflated(b""))], end_override=zip64_declared)
    # A fake end record in the comment of the real one: the one nearer the
    # end of the file is taken (an empty archive).
    fake_end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0, 0, 0, 0, 0)
    yield "end-in-comment", "", build([entry("hidden.txt", b"x")], fake_end)
    end = lambda disk, here, total: (lambda start, size, count:
                                     struct.pack("<IHHHHIIH", 0x06054b50, disk, 0, here, total, size, start, 0))
    yield "multi-disk", "Multi-disk ZIP archives are not supported", build([entry("a", b"x")], end_override=end(1, 1, 1))
    yield "entry-count", "Inconsistent ZIP entry count", build([entry("a", b"x")], end_override=end(0, 2, 1))
    yield "central-junk", "Unexpected data in ZIP central directory", build([entry("a", b"x")], central_junk=b"???")
    yield "local-method", "ZIP local header disagrees with its central entry", \
        build([entry("a", b"x", local_method=8)])
    yield "truncated-extra", "Truncated ZIP extra field", build([entry("a", b"x", extra=struct.pack("<HH", 9, 40))])
    yield "overlap", "ZIP entry data overlaps the central directory", build([entry("a", b"x", csize=2)])
    yield "missing-zip64-field", "Missing ZIP64 entry field", build([entry("a", b"x", usize=0xFFFFFFFF)])
    yield "disk-start", "Multi-disk ZIP entries are not supported", build([entry("a", b"x", disk=1)])
    yield "zip64-disk-short", "Truncated ZIP64 disk field", build([entry("a", b"x", disk=0xFFFF, extra=struct.pack("<HH", 1, 0))])
    yield "zip64-disk-one", "Multi-disk ZIP entries are not supported", \
        build([entry("a", b"x", disk=0xFFFF, extra=struct.pack("<HHI", 1, 4, 1))])
    # A count of 0xFFFF without a ZIP64 locator is a plain count (here one
    # the central directory does not hold).
    yield "plain-ffff-count", "ZIP central directory entry exceeds its declared size", \
        build([entry("one", b"x")], end_override=lambda start, size, count:
              struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, size, start, 0))
    # A locator that names a second disk.
    yield "bad-locator", "Invalid ZIP64 locator", \
        build([entry("one", b"x")], end_override=lambda start, size, count:
              struct.pack("<IIQI", 0x07064b50, 0, start + size, 2) +
              struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, size, start, 0))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, message, data in cases():
        with open(os.path.join(folder, name + ".zip"), "wb") as out:
            out.write(data)
        lines.append("%s\t%s\n" % (name, message))
    with open(os.path.join(folder, "manifest.txt"), "w") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
