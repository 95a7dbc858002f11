# 500 TLS handshakes against a local server, each verified against the CA
# file and closed; arguments: the port and the CA file.
import socket, ssl, sys

port, ca_file = int(sys.argv[1]), sys.argv[2]
count = 0
while count < 500:
    context = ssl.create_default_context(cafile=ca_file)
    with socket.create_connection(("localhost", port)) as raw:
        with context.wrap_socket(raw, server_hostname="localhost"):
            pass
    count += 1
print(count)
