"""Writes raw DEFLATE streams made by python3's zlib, with what they decode to.

Usage: deflate_oracle.py FOLDER

For every input kind and every compressor setting FOLDER gets NAME.deflate
(the raw stream) and NAME.data (the original bytes); manifest.txt lists one
case a line: NAME SIZE CRC32 (decimal).
"""
import os
import random
import sys
import zlib


def inputs():
    rng = random.Random(74)
    words = [b"archive", b"entry", b"folder", b"stored", b"deflate", b"the", b"of", b"zip", b"\n", b"tar"]
    text = b" ".join(rng.choice(words) for _ in range(60000))
    noise = bytes(rng.getrandbits(8) for _ in range(150000))
    runs = b"a" * 70000 + b"b" * 3 + b"ab" * 5000 + bytes(range(256)) * 40 + b"\0" * 40000
    return {"text": text, "random": noise, "runs": runs, "empty": b"", "one": b"x"}


def settings():
    for level in range(10):
        yield "level%d" % level, level, zlib.Z_DEFAULT_STRATEGY
    yield "fixed", 6, zlib.Z_FIXED
    yield "huffman", 6, zlib.Z_HUFFMAN_ONLY
    yield "rle", 6, zlib.Z_RLE
    yield "filtered", 6, zlib.Z_FILTERED


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    for kind, data in inputs().items():
        for label, level, strategy in settings():
            compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
            stream = compressor.compress(data) + compressor.flush()
            name = "%s-%s" % (kind, label)
            with open(os.path.join(folder, name + ".deflate"), "wb") as out:
                out.write(stream)
            with open(os.path.join(folder, name + ".data"), "wb") as out:
                out.write(data)
            lines.append("%s %d %d\n" % (name, len(data), zlib.crc32(data)))
    with open(os.path.join(folder, "manifest.txt"), "w") as out:
        out.writelines(lines)


if __name__ == "__main__":
    main()
