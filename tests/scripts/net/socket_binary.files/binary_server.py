# Sends the same nine bytes, two of them NUL, on every connection, then
# closes it.
import socket, sys, threading

DATA = bytes([0x00, 0x01, 0x02, 0xFF, 0x00, 0x41, 0x42, 0x80, 0x0A])

def serve(conn):
    with conn:
        conn.sendall(DATA)

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
