#!/usr/bin/env python3
"""The SQL twin of city-totals.zv on python's sqlite3: the same rows in
in-memory tables without indexes, the same five queries (ties of the
ordering broken by id, the order the script's rows keep), each run RUNS times;
prints the best milliseconds of each and the same checksums.

  city_totals.py ROWS OUTER INNER RUNS BUYERS JOINED
"""
import sqlite3
import sys
import time


def best_of(db, sql, runs):
    best, rows = None, None
    for _ in range(runs):
        started = time.monotonic()
        rows = db.execute(sql).fetchall()
        elapsed = (time.monotonic() - started) * 1000
        best = elapsed if best is None else min(best, elapsed)
    return best, rows


def main():
    row_count, outer, inner, runs, buyers, joined_count = map(int, sys.argv[1:7])
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE orders (id INTEGER, city TEXT, total INTEGER)")
    db.executemany("INSERT INTO orders VALUES (?, ?, ?)",
                   ((i, "city-%d" % (i * 7 % 50), i * 13 % 1000) for i in range(row_count)))
    db.execute("CREATE TABLE customers (id INTEGER, wanted INTEGER)")
    db.executemany("INSERT INTO customers VALUES (?, ?)", ((i, i * 2) for i in range(outer)))
    db.execute("CREATE TABLE inner_orders (id INTEGER, city TEXT, total INTEGER)")
    db.executemany("INSERT INTO inner_orders VALUES (?, ?, ?)", ((i, "c", i * 3) for i in range(inner)))
    grouped, rows = best_of(db, "SELECT city, COUNT(*), SUM(total) FROM orders WHERE total >= 100 "
                                "GROUP BY city ORDER BY city", runs)
    print("grouped %.3f %d" % (grouped, sum(r[1] + r[2] for r in rows)))
    top, rows = best_of(db, "SELECT id FROM orders WHERE total >= 100 "
                            "ORDER BY total DESC, city, id LIMIT 5", runs)
    print("top %.3f %s" % (top, ",".join(str(r[0]) for r in rows)))
    exists, rows = best_of(db, "SELECT c.id FROM customers c WHERE EXISTS "
                               "(SELECT 1 FROM inner_orders o WHERE o.total = c.wanted)", runs)
    print("exists %.3f %d" % (exists, len(rows)))
    db.execute("CREATE TABLE buyers (id INTEGER, region TEXT)")
    db.executemany("INSERT INTO buyers VALUES (?, ?)", ((i, "region-%d" % (i * 11 % 40)) for i in range(buyers)))
    db.execute("CREATE TABLE sales (id INTEGER, buyer_id INTEGER, total INTEGER)")
    db.executemany("INSERT INTO sales VALUES (?, ?, ?)",
                   ((i, i * 17 % buyers, i * 13 % 1000) for i in range(row_count)))
    linked, rows = best_of(db, "SELECT b.region, COUNT(*), SUM(s.total) FROM sales s JOIN buyers b ON b.id = s.buyer_id "
                               "WHERE s.total >= 100 GROUP BY b.region HAVING COUNT(*) > 10 ORDER BY b.region", runs)
    print("linked %.3f %d" % (linked, sum(r[1] + r[2] for r in rows)))
    joined, rows = best_of(db, "SELECT s.id, b.region FROM sales s JOIN buyers b ON s.buyer_id = b.id "
                               "WHERE s.id < %d AND s.total >= 990" % joined_count, runs)
    print("joined %.3f %d" % (joined, sum(r[0] + 1 for r in rows)))


main()
