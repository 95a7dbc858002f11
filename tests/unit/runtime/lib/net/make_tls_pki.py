#!/usr/bin/env python3
"""Writes the TLS tests' certificates into a folder with the openssl tool: a
CA, a leaf it signs for localhost and 127.0.0.1, a leaf it signs for
other.example only, a client certificate it signs, a foreign CA and a
self-signed leaf; and, with python3-cryptography (the openssl tool takes no
dates in the past), a leaf for localhost that the CA signed for 2020 only.
Nothing of it is kept in the source tree.

  make_tls_pki.py --openssl BIN --out DIR
"""
import argparse, os, subprocess, sys, tempfile

def run(openssl, *args):
    subprocess.run([openssl, *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

def key_and_request(openssl, out, name, subject):
    run(openssl, "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
        "-keyout", os.path.join(out, name + ".key"), "-out", os.path.join(out, name + ".csr"))

def ca(openssl, out, name, subject):
    run(openssl, "req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-subj", subject,
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
        "-keyout", os.path.join(out, name + ".key"), "-out", os.path.join(out, name + ".pem"))

def sign(openssl, out, name, issuer, extensions):
    with tempfile.NamedTemporaryFile("w", suffix=".ext", dir=out, delete=False) as f:
        f.write(extensions)
        ext = f.name
    try:
        run(openssl, "x509", "-req", "-days", "3650", "-in", os.path.join(out, name + ".csr"),
            "-CA", os.path.join(out, issuer + ".pem"), "-CAkey", os.path.join(out, issuer + ".key"),
            "-CAcreateserial", "-extfile", ext, "-out", os.path.join(out, name + ".pem"))
    finally:
        os.remove(ext)

def expired_leaf(out, name, issuer):
    import datetime
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import NameOID
    with open(os.path.join(out, issuer + ".key"), "rb") as f:
        issuer_key = serialization.load_pem_private_key(f.read(), password=None)
    with open(os.path.join(out, issuer + ".pem"), "rb") as f:
        issuer_cert = x509.load_pem_x509_certificate(f.read())
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")]))
            .issuer_name(issuer_cert.subject)
            .public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(datetime.datetime(2020, 1, 1))
            .not_valid_after(datetime.datetime(2021, 1, 1))
            .add_extension(x509.SubjectAlternativeName([x509.DNSName("localhost")]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .sign(issuer_key, hashes.SHA256()))
    with open(os.path.join(out, name + ".key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    with open(os.path.join(out, name + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--openssl", required=True)
    parser.add_argument("--out", required=True)
    opts = parser.parse_args()
    out = opts.out
    os.makedirs(out, exist_ok=True)
    ca(opts.openssl, out, "ca", "/CN=Zolv Test CA")
    ca(opts.openssl, out, "foreign-ca", "/CN=Zolv Foreign CA")
    key_and_request(opts.openssl, out, "leaf", "/CN=localhost")
    sign(opts.openssl, out, "leaf", "ca",
         "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
         "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n")
    key_and_request(opts.openssl, out, "other", "/CN=other.example")
    sign(opts.openssl, out, "other", "ca",
         "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
         "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:other.example\n")
    expired_leaf(out, "expired", "ca")
    key_and_request(opts.openssl, out, "client", "/CN=zolv test client")
    sign(opts.openssl, out, "client", "ca",
         "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n")
    run(opts.openssl, "req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-subj", "/CN=localhost",
        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
        "-keyout", os.path.join(out, "self.key"), "-out", os.path.join(out, "self.pem"))
    for name in os.listdir(out):
        if name.endswith(".key"):
            os.chmod(os.path.join(out, name), 0o600)
    return 0

if __name__ == "__main__":
    try:
        sys.exit(main())
    except subprocess.CalledProcessError as e:
        sys.stderr.write(e.stderr.decode("utf-8", "replace"))
        sys.exit(1)
