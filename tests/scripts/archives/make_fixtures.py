"""Writes the archive fixtures of the scripts beside it.

Usage: make_fixtures.py   (from any folder; writes into the folders beside it)

site-backup.files/evil.zip: a stored ZIP archive of "notes.txt" and
"../evil", whose second entry would land outside any destination.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def stored_zip(entries):
    out = bytearray()
    central = bytearray()
    for name, data in entries:
        name = name.encode("utf-8")
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0x0800, 0, 0, 0, crc, len(data), len(data), len(name), 0)
        out += name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 0x0314, 20, 0x0800, 0, 0, 0, crc, len(data),
                               len(data), len(name), 0, 0, 0, 0, 0x81A40000, offset)
        central += name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), len(central), start, 0)
    return bytes(out)


def main():
    folder = os.path.join(HERE, "site-backup.files")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "evil.zip"), "wb") as out:
        out.write(stored_zip([("notes.txt", b"harmless\n"), ("../evil", b"planted\n")]))


if __name__ == "__main__":
    main()
