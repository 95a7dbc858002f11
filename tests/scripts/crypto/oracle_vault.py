# The python twin of my-vault.zv: the same notes sealed by cryptography.
import hashlib, base64
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
base = "naïve café 日本 😀 e\u0301 "
long = (base * 8000).replace("😀", "🎉x")[3:]
notes = ["", "é", base[0:3], base + base, base.replace("日本", "中文"), long]
for size in [15, 16, 17, 65520, 65521]:
    notes.append((base * (size // len(base) + 1))[0:size])
key = bytes.fromhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
for note in notes:
    data = note.encode()
    for mode in ["GCM", "CBC", "CTR"]:
        tag = b""
        if mode == "GCM":
            out = AESGCM(key).encrypt(bytes.fromhex("a1a2a3a4a5a6a7a8a9aaabac"), data, "vault ü".encode())
            ct, tag = out[:-16], out[-16:]
        else:
            iv = bytes.fromhex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebf")
            if mode == "CBC":
                p = padding.PKCS7(128).padder()
                data2 = p.update(data) + p.finalize()
                e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
                ct = e.update(data2) + e.finalize()
            else:
                e = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
                ct = e.update(data) + e.finalize()
        digest = hashlib.sha256((ct.hex() + "|" + base64.b64encode(ct).decode()).encode()).hexdigest()
        print(len(note), mode, len(ct.hex()), digest[:16], tag.hex(), "true")
