# The python twin of events_handler_variables.zv.
stock, log, handlers = {}, [], []
record = lambda k, o, n: log.append(k + ":" + str(o) + "->" + str(n))
shout = lambda k, o, n: print(f"{k} is now {n}")
def put(k, n):
    old = stock.get(k, 0); stock[k] = n
    for h in list(handlers): h(k, old, n)
handlers += [record, shout]
put("apple", 3); put("pear", 2)
handlers.remove(shout); put("apple", 1)
handlers.remove(record); put("fig", 9)
print("[" + ", ".join('"%s"' % s for s in log) + "]")
