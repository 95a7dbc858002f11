# The yardstick of gets.zv: the same 200 GETs through python3's urllib, the
# total of the body sizes printed the same way.
import sys
import urllib.request

url = "http://127.0.0.1:%s/bytes/1024" % sys.argv[1]
total = 0
for _ in range(200):
    with urllib.request.urlopen(url) as response:
        total += len(response.read())
print(total)
