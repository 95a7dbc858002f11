# The python3 yardsticks of bench/crypto, timed inside the process as the
# Zolv programs time themselves: "aes FILE", "aesbare FILE", "pbkdf2", "rsa PRIVATE PUBLIC".
import base64
import binascii
import hashlib
import sys
import time

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

what = sys.argv[1]
if what == "aes":
    data = open(sys.argv[2], "rb").read()
    key = bytes(range(32))
    iv = bytes.fromhex("cafebabefacedbaddecaf888")
    start = time.monotonic()
    sealed = AESGCM(key).encrypt(iv, data, None)
    cipher, tag = sealed[:-16], sealed[-16:]
    record = {
        "mode": "GCM", "transformation": "aes-256-gcm", "keySizeBits": 256,
        "ivBase64": base64.b64encode(iv).decode(), "ivHex": binascii.hexlify(iv).decode(),
        "cipherTextBase64": base64.b64encode(cipher).decode(), "cipherTextHex": binascii.hexlify(cipher).decode(),
        "tagBase64": base64.b64encode(tag).decode(), "tagHex": binascii.hexlify(tag).decode(),
    }
    used = (time.monotonic() - start) * 1000
    print(len(record["cipherTextBase64"]), used)
elif what == "aesbare":
    # The encryption alone of a text a program holds (encoded first), as a
    # python3 program would write it.
    text = open(sys.argv[2], encoding="utf-8").read()
    key = bytes(range(32))
    iv = bytes.fromhex("cafebabefacedbaddecaf888")
    start = time.monotonic()
    sealed = AESGCM(key).encrypt(iv, text.encode(), None)
    used = (time.monotonic() - start) * 1000
    print(len(base64.b64encode(sealed[:-16])), used)
elif what == "pbkdf2":
    start = time.monotonic()
    key = hashlib.pbkdf2_hmac("sha256", b"correct horse battery staple", b"pepper and salt", 600000, 32)
    print(key.hex(), (time.monotonic() - start) * 1000)
elif what == "rsa":
    private_pem = open(sys.argv[2], "rb").read()
    public_pem = open(sys.argv[3], "rb").read()
    pss = padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=padding.PSS.DIGEST_LENGTH)
    start = time.monotonic()
    verified = 0
    for n in range(1000):
        message = ("message number %d" % n).encode()
        signature = base64.b64encode(
            serialization.load_pem_private_key(private_pem, None).sign(message, pss, hashes.SHA256()))
        try:
            serialization.load_pem_public_key(public_pem).verify(base64.b64decode(signature), message, pss,
                                                                 hashes.SHA256())
            verified += 1
        except Exception:
            pass
    print(verified, (time.monotonic() - start) * 1000)
