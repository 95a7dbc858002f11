# python3's threaded line server: the same protocol as line-server.zv.
import socket, sys, threading
port_file, connections = sys.argv[1], int(sys.argv[2])
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(128)
open(port_file, "w").write(str(server.getsockname()[1]))

def echo(peer):
    f = peer.makefile("rb")
    for line in f:
        peer.sendall(line)
    peer.close()

threads = []
for _ in range(connections):
    peer, _ = server.accept()
    t = threading.Thread(target=echo, args=(peer,))
    t.start()
    threads.append(t)
for t in threads:
    t.join()
server.close()
rss = [l for l in open("/proc/self/status") if l.startswith("VmRSS:")][0].split(":")[1].strip()
print("resident after the load: " + rss)
