#!/usr/bin/env python3
"""The SQL twin of city-totals.zv on python's sqlite3: the same rows in
in-memory tables without indexes, the same five queries (ties of the
ordering broken by id, the order the script's rows keep), each run RUNS times;
prints the best milliseconds of each and the same checksums.

  city_totals.py [--hold] ROWS OUTER INNER RUNS BUYERS JOINED

With --hold the program first builds its rows as city-totals.zv builds
them, objects of small classes in lists that it keeps to its end, and fills
the tables from those objects: the data the Zolv program holds, held the
same way, beside the same tables.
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


class Order:
    __slots__ = ("id", "city", "total")

    def __init__(self, id, city, total):
        self.id, self.city, self.total = id, city, total


class Customer:
    __slots__ = ("id", "wanted")

    def __init__(self, id, wanted):
        self.id, self.wanted = id, wanted


class Buyer:
    __slots__ = ("id", "region")

    def __init__(self, id, region):
        self.id, self.region = id, region


class Sale:
    __slots__ = ("id", "buyer_id", "total", "buyer")

    def __init__(self, id, buyer, total):
        self.id, self.buyer_id, self.buyer, self.total = id, buyer.id, buyer, total


def main():
    args = sys.argv[1:]
    hold = args[:1] == ["--hold"]
    if hold:
        args = args[1:]
    row_count, outer, inner, runs, buyers, joined_count = map(int, args[:6])
    kept = []
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE orders (id INTEGER, city TEXT, total INTEGER)")
    orders = ((i, "city-%d" % (i * 7 % 50), i * 13 % 1000) for i in range(row_count))
    if hold:
        kept.append([Order(*row) for row in orders])
        orders = ((o.id, o.city, o.total) for o in kept[-1])
    db.executemany("INSERT INTO orders VALUES (?, ?, ?)", orders)
    db.execute("CREATE TABLE customers (id INTEGER, wanted INTEGER)")
    customers = ((i, i * 2) for i in range(outer))
    if hold:
        kept.append([Customer(*row) for row in customers])
        customers = ((c.id, c.wanted) for c in kept[-1])
    db.executemany("INSERT INTO customers VALUES (?, ?)", customers)
    db.execute("CREATE TABLE inner_orders (id INTEGER, city TEXT, total INTEGER)")
    inner_orders = ((i, "c", i * 3) for i in range(inner))
    if hold:
        kept.append([Order(*row) for row in inner_orders])
        inner_orders = ((o.id, o.city, o.total) for o in kept[-1])
    db.executemany("INSERT INTO inner_orders VALUES (?, ?, ?)", inner_orders)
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
    buyer_rows = ((i, "region-%d" % (i * 11 % 40)) for i in range(buyers))
    if hold:
        buyer_list = [Buyer(*row) for row in buyer_rows]
        kept.append(buyer_list)
        buyer_rows = ((b.id, b.region) for b in buyer_list)
    db.executemany("INSERT INTO buyers VALUES (?, ?)", buyer_rows)
    db.execute("CREATE TABLE sales (id INTEGER, buyer_id INTEGER, total INTEGER)")
    sales = ((i, i * 17 % buyers, i * 13 % 1000) for i in range(row_count))
    if hold:
        sale_list = [Sale(i, buyer_list[i * 17 % buyers], i * 13 % 1000) for i in range(row_count)]
        kept.append(sale_list)
        # The Zolv program's list of the first JOINED sales.
        kept.append(sale_list[:joined_count])
        sales = ((s.id, s.buyer_id, s.total) for s in sale_list)
    db.executemany("INSERT INTO sales VALUES (?, ?, ?)", sales)
    linked, rows = best_of(db, "SELECT b.region, COUNT(*), SUM(s.total) FROM sales s JOIN buyers b ON b.id = s.buyer_id "
                               "WHERE s.total >= 100 GROUP BY b.region HAVING COUNT(*) > 10 ORDER BY b.region", runs)
    print("linked %.3f %d" % (linked, sum(r[1] + r[2] for r in rows)))
    joined, rows = best_of(db, "SELECT s.id, b.region FROM sales s JOIN buyers b ON s.buyer_id = b.id "
                               "WHERE s.id < %d AND s.total >= 990" % joined_count, runs)
    print("joined %.3f %d" % (joined, sum(r[0] + 1 for r in rows)))


main()
