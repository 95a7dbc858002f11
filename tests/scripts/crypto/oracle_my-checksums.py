# The python twin of my-checksums.zv: hashlib over the files' bytes; a
# folder cannot be opened as a file.
import hashlib
files = {"empty.log": b"", "notes.txt": "été 😀\n".encode() * 2000}
for name in sorted(list(files) + ["photos"]):
    if name in files:
        print(name, hashlib.sha256(files[name]).hexdigest(), hashlib.md5(files[name]).hexdigest())
    else:
        print(name + " refused: Cannot open file: backup/" + name)
