# CONNECTIONS connections to the server on the port in the file given, each
# pipelining LINES lines of SIZE bytes (WINDOW lines in flight) and reading
# each back; exits non-zero when a line comes back changed.
import socket, sys, threading, time
port_file, connections, lines, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
window = 16
for _ in range(200):
    try:
        port = int(open(port_file).read())
        break
    except (OSError, ValueError):
        time.sleep(0.05)
failures = []

def client(n):
    s = socket.create_connection(("127.0.0.1", port))
    line = (("%d-" % n) * size)[: size - 1].encode() + b"\n"
    f = s.makefile("rb")
    sent = got = 0
    while got < lines:
        while sent < lines and sent - got < window:
            s.sendall(line)
            sent += 1
        if f.readline() != line:
            failures.append(n)
            break
        got += 1
    s.close()

threads = [threading.Thread(target=client, args=(n,)) for n in range(connections)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("lines back:", connections * lines if not failures else "failed")
sys.exit(1 if failures else 0)
