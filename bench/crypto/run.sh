#!/usr/bin/env bash
# Cryptography through zolvw (default build tree: build), ratios from one
# run. Each Zolv program and each python3 yardstick times its own work
# (Application.monotonicMs, time.monotonic), best of 3:
#  - SHA-256 of a 256 MiB text, beside `openssl dgst -sha256` of the same
#    bytes (its wall time less that of `openssl version`);
#  - AES-256-GCM encryption of 64 MiB with the result record (Base64 and hex
#    of IV, ciphertext and tag), beside python3-cryptography's AESGCM with
#    the same encodings, and beside its bare encryption of the text (no
#    encodings: the result record always holds both);
#  - PBKDF2-SHA256 with 600,000 iterations, beside hashlib.pbkdf2_hmac;
#  - 1,000 RSA-2048 PSS sign-and-verify rounds, the keys parsed from PEM on
#    every call, beside python3-cryptography doing the same.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
zolvw="$build/bin/zolvw"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOLV_CACHE_HOME="$work/cache"
cp "$here"/*.zv "$here"/*.py "$work"/
cd "$work"
/usr/bin/python3 -c "
block = bytes(range(32, 127)) * 1024
for name, size in (('text256', 256 << 20), ('text64', 64 << 20)):
    with open(name, 'wb') as out:
        written = 0
        while written < size:
            part = block[:size - written]
            out.write(part)
            written += len(part)
"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out private.pem 2>/dev/null
openssl pkey -in private.pem -pubout -out public.pem
# Warm the object cache.
"$zolvw" sha256.zv public.pem > /dev/null
"$zolvw" aes.zv public.pem > /dev/null
"$zolvw" pbkdf2.zv > /dev/null
/usr/bin/python3 - "$zolvw" <<'PY'
import subprocess, sys, time
zolvw = sys.argv[1]

def inner(command, runs=3):
    """The best of the milliseconds the program reports as its last word, in seconds."""
    best = None
    for _ in range(runs):
        out = subprocess.run(command, stdout=subprocess.PIPE, check=True, text=True).stdout.split()
        used = float(out[-1]) / 1000
        best = used if best is None else min(best, used)
    return best

def wall(command, runs=3):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        used = time.monotonic() - start
        best = used if best is None else min(best, used)
    return best

py = ["/usr/bin/python3", "yardsticks.py"]
zs = inner([zolvw, "sha256.zv", "text256"])
os_ = wall(["openssl", "dgst", "-sha256", "text256"]) - wall(["openssl", "version"])
print(f"SHA-256 of 256 MiB: zolvw {zs:.3f} s, openssl dgst {os_:.3f} s, ratio {zs / os_:.2f}")
za, pa = inner([zolvw, "aes.zv", "text64"]), inner(py + ["aes", "text64"])
print(f"AES-256-GCM of 64 MiB with Base64 and hex: zolvw {za:.3f} s, python3-cryptography {pa:.3f} s, ratio {za / pa:.2f}")
pb = inner(py + ["aesbare", "text64"])
print(f"AES-256-GCM of 64 MiB beside the bare encryption of the text: python3-cryptography {pb:.3f} s, ratio {za / pb:.2f}")
zp, pp = inner([zolvw, "pbkdf2.zv"]), inner(py + ["pbkdf2"])
print(f"PBKDF2-SHA256, 600,000 iterations: zolvw {zp:.3f} s, python3 hashlib {pp:.3f} s, ratio {zp / pp:.2f}")
# python3-cryptography checks each private key it parses (over a minute
# for 1,000): one run of it.
zr, pr = inner([zolvw, "rsa.zv", "private.pem", "public.pem"]), inner(py + ["rsa", "private.pem", "public.pem"], runs=1)
print(f"1,000 RSA-2048 PSS sign and verify from PEM: zolvw {zr:.3f} s, python3-cryptography {pr:.3f} s, ratio {zr / pr:.2f}")
PY
