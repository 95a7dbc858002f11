"""Reads every row of table wide through pyodbc, touching each of its 10
values; prints the rows and the milliseconds the query and the reading
took."""
import sys
import time

import pyodbc

connection = pyodbc.connect(sys.argv[1])
cursor = connection.cursor()
start = time.monotonic()
cursor.execute("SELECT i1, i2, i3, i4, d1, d2, d3, t1, t2, t3 FROM wide")
rows = 0
for row in cursor:
    rows += 1
    for value in row:
        pass
used = (time.monotonic() - start) * 1000
print(rows, int(used))
