# The python3 peers of this folder's programs, each doing the same work in
# the same order and printing the same lines, then the processor time of the
# same part in ms (time.process_time: user and system, every thread):
#   sha256-memory MEGABYTES     hashlib.sha256 of the text's UTF-8 bytes
#                               (encoded before the clock starts)
#   aes-memory MEGABYTES        cryptography's AESGCM encryption and the
#                               Base64 of the ciphertext
#   json-roundtrip FILE         json.loads and a compact json.dumps
#   word-frequency FILE         read, split, count (Counter), top ten
#   make-json MEGABYTES         writes the JSON document to standard output
#   make-words MEGABYTES        writes the word text to standard output
import base64
import hashlib
import json
import random
import sys
import time
from collections import Counter

PIECE = "The quick brown fox jumps over the lazy dog, caf\u00e9 \u20ac 0123456789 abcdefghijklmnopqrstuvwxyz\n"


def memory_text(megabytes):
    return PIECE * (megabytes * 1048576 // 100)


def make_json(megabytes):
    # An array of records whose keys are in sorted order, so that the sorted
    # maps the natives build write them back in the order python3 keeps.
    size = megabytes << 20
    rnd = random.Random(20261229)
    parts, total, i = [], 0, 0
    while total < size:
        r = rnd.getrandbits(64)
        record = {"flags": {"none": None, "off": False, "on": True}, "id": i,
                  "name": "record \"%d\" caf\u00e9 \u20ac \n tab\t" % (r % 10000), "score": (r % 1000000) / 997.0,
                  "tags": ["a", "bb", "ccc"], "values": [r % 97, -(r % 12345), (r % 1000) / 8.0]}
        text = json.dumps(record, ensure_ascii=False)
        parts.append(text)
        total += len(text.encode()) + 2
        i += 1
    sys.stdout.write("[" + ", ".join(parts) + "]")


def make_words(megabytes):
    # Lines of words from a vocabulary of 20,000 and ten frequent words whose
    # weights differ, so the top ten have distinct counts.
    size = megabytes << 20
    rnd = random.Random(7)
    common = ["the", "of", "and", "a", "to", "in", "is", "you", "that", "it"]
    words = ["w%d" % i for i in range(20000)]
    for i, word in enumerate(common):
        words += [word] * (400 - 25 * i)
    lines, total = [], 0
    while total < size:
        line = " ".join(rnd.choice(words) for _ in range(rnd.randint(5, 15)))
        lines.append(line)
        total += len(line) + 1
    sys.stdout.write("\n".join(lines) + "\n")


def main():
    what, argument = sys.argv[1], sys.argv[2]
    if what == "make-json":
        return make_json(int(argument))
    if what == "make-words":
        return make_words(int(argument))
    if what == "sha256-memory":
        data = memory_text(int(argument)).encode()
        start = time.process_time()
        lines = [hashlib.sha256(data).hexdigest()]
    elif what == "aes-memory":
        from cryptography.hazmat.primitives.ciphers.aead import AESGCM
        data = memory_text(int(argument)).encode()
        key, iv = bytes(range(32)), bytes.fromhex("cafebabefacedbaddecaf888")
        start = time.process_time()
        sealed = AESGCM(key).encrypt(iv, data, None)
        cipher = base64.b64encode(sealed[:-16]).decode()
        used = time.process_time() - start
        lines = [hashlib.sha256(cipher.encode()).hexdigest() + " " + sealed[-16:].hex()]
        print("\n".join(lines))
        print(used * 1000)
        return
    elif what == "json-roundtrip":
        text = open(argument, encoding="utf-8").read()
        start = time.process_time()
        written = json.dumps(json.loads(text), separators=(",", ":"), ensure_ascii=False)
        used = time.process_time() - start
        print(hashlib.sha256(written.encode()).hexdigest())
        print(used * 1000)
        return
    elif what == "word-frequency":
        start = time.process_time()
        text = open(argument, encoding="utf-8").read()
        counts = Counter()
        for line in text.split("\n"):
            for word in line.split(" "):
                if word != "":
                    counts[word] += 1
        lines = ["%s %d" % (word, n) for word, n in counts.most_common(10)]
    else:
        raise SystemExit("peers.py: no work " + what)
    used = time.process_time() - start
    print("\n".join(lines))
    print(used * 1000)


main()
