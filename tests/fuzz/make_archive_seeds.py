"""Writes the seed corpora of the archive fuzz targets beside this file.

Usage: make_archive_seeds.py

corpus/zip_directory: small ZIP archives (stored, deflated, ZIP64 records,
empty); corpus/tar_reader: ustar archives (a file, a folder, an empty one)
and extended headers (a pax path, a GNU long name, a ustar prefix);
corpus/gzip_header: gzip members with and without the optional fields;
corpus/inflate: raw DEFLATE streams of each block type.
"""
import io
import os
import struct
import tarfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data)


def raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()


def main():
    text = b"archive entry folder " * 40
    for label, method, zip64 in [("stored", zipfile.ZIP_STORED, False), ("deflated", zipfile.ZIP_DEFLATED, False),
                                 ("zip64", zipfile.ZIP_DEFLATED, True)]:
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", method) as archive:
            archive.writestr(zipfile.ZipInfo("d/"), b"")
            with archive.open("d/a.txt", "w", force_zip64=zip64) as entry:
                entry.write(text)
            archive.writestr("b.txt", b"b")
        write("zip_directory", label + ".zip", buffer.getvalue())
    write("zip_directory", "empty.zip", struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0, 0, 0, 0, 0))

    for label, members in [("file", [("a.txt", text)]), ("folder", [("d/", None), ("d/x", b"x" * 600)]), ("empty", [])]:
        buffer = io.BytesIO()
        with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as archive:
            for name, data in members:
                info = tarfile.TarInfo(name.rstrip("/"))
                if data is None:
                    info.type = tarfile.DIRTYPE
                    archive.addfile(info)
                else:
                    info.size = len(data)
                    archive.addfile(info, io.BytesIO(data))
        write("tar_reader", label + ".tar", buffer.getvalue())
    # Extended headers: a pax path, a GNU long name, a ustar prefix.
    long_name = "p" * 60 + "/" + "q" * 60 + "/" + "r" * 120 + ".txt"
    for label, form, name in [("pax", tarfile.PAX_FORMAT, long_name), ("gnu", tarfile.GNU_FORMAT, long_name),
                              ("prefix", tarfile.USTAR_FORMAT, "d" * 60 + "/" + "e" * 60 + "/file.txt")]:
        buffer = io.BytesIO()
        with tarfile.open(fileobj=buffer, mode="w", format=form) as archive:
            info = tarfile.TarInfo(name)
            info.size = 3
            info.mtime = 1500000000
            archive.addfile(info, io.BytesIO(b"abc"))
        write("tar_reader", label + ".tar", buffer.getvalue())

    payload = raw(text)
    trailer = struct.pack("<II", zlib.crc32(text), len(text))
    write("gzip_header", "plain.gz", bytes([0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3]) + payload + trailer)
    head = bytes([0x1F, 0x8B, 8, 0x1E, 0, 0, 0, 0, 0, 3]) + struct.pack("<H", 2) + b"xy" + b"name\0" + b"note\0"
    head += struct.pack("<H", zlib.crc32(head) & 0xFFFF)
    write("gzip_header", "fields.gz", head + payload + trailer)
    write("gzip_header", "stored.gz", bytes([0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255]) + b"\x01\x03\x00\xfc\xffabc" +
          struct.pack("<II", zlib.crc32(b"abc"), 3))

    write("inflate", "stored.deflate", raw(text, 0))
    write("inflate", "fixed.deflate", raw(text, 6, zlib.Z_FIXED))
    write("inflate", "dynamic.deflate", raw(text + bytes(range(256)), 9))
    write("inflate", "empty.deflate", raw(b""))


if __name__ == "__main__":
    main()
