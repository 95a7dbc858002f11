# The python twin of text-digests.zv: hashlib, hmac and base64 over the
# texts' UTF-8 bytes.
import hashlib, hmac, base64
base = "naïve café 日本 😀 e\u0301"
texts = ["", "a", base, base + base, base[3:9], base.replace("é", "E"), "x" * 1000000, ("日本" * 50000)[1:], "tab\tnl\n",
         "".join("ü" + str(i) for i in range(1000))]
for t in texts:
    b = t.encode()
    line = str(len(t))
    for name in ["md5", "sha1", "sha256", "sha512", "sha3_256"]:
        line += " " + hashlib.new(name, b).hexdigest()[:16]
    print(line, base64.b64encode(hashlib.sha256(b).digest()).decode())
    print(hmac.new("clé 🔑".encode(), b, "sha256").hexdigest(), len(b.hex()), len(base64.b64encode(b)),
          len(base64.urlsafe_b64encode(b).rstrip(b"=")))
    print("true", "true")
b = base.encode()
print(b.hex(), base64.b64encode(b).decode(), base64.urlsafe_b64encode(b).decode().rstrip("="))
print(hashlib.pbkdf2_hmac("sha256", "pässwörd😀".encode(), "sälz".encode(), 1000, 32).hex())
