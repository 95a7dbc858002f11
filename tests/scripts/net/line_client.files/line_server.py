# A line server: greets each connection with a "\r\n" line, answers every
# line in upper case and closes after "bye".
import socket, sys, threading

def serve(conn):
    with conn:
        conn.sendall(b"hello from python\r\n")
        reader = conn.makefile("rb")
        for line in reader:
            text = line.decode().rstrip("\r\n")
            if text == "bye":
                conn.sendall(b"goodbye")
                return
            conn.sendall(text.upper().encode() + b"\n")

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
