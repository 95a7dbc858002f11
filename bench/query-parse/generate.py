#!/usr/bin/env python3
"""Writes the two sources of the query-parse benchmark.

  generate.py QUERIES.zv COMPREHENSIONS.zv [COUNT]

Both files declare the same entities and list, then COUNT (200) bindings: in
the first each is a query block (a where and order by over a list, a join
over a relationship with group by and having, a left join with a tuple
projection, in turn), in the second the list comprehension that computes
the same rows."""
import sys

PRELUDE = """import zolv.data
import zolv.collections

class Order:
    @Id
    property id as Long
    property total as Int

class Customer:
    @Id
    property id as Long
    property name as String
    property total as Int
    @OneToMany
    property orders as ArrayList<Order>

customers = ArrayList<Customer>()
"""

QUERIES = [
    """q{i} = query:
    select c.name, c.total
    from customers c
    where c.total > {i} and c.name != "x{i}"
    order by c.total desc, c.name
""",
    """q{i} = query:
    select c.name, count(*)
    from customers c
    join c.orders o on o.total > {i}
    group by c.name
    having count(*) > 1
    order by c.name
""",
    """q{i} = query:
    select c.name, coalesce(o.total, 0)
    from customers c
    left join c.orders o
    where c.total >= {i}
    order by c.name desc nulls last
    limit 10
""",
]

COMPREHENSIONS = [
    """q{i} = [(c.name, c.total) for c in customers if c.total > {i} and c.name != "x{i}"]
""",
    """q{i} = [(c.name, c.orders.size) for c in customers if c.orders.size > 1 and c.total > {i}]
""",
    """q{i} = [(c.name, c.total) for c in customers if c.total >= {i}]
""",
]


def main():
    queries_path, comprehensions_path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    with open(queries_path, "w") as out:
        out.write(PRELUDE)
        for i in range(count):
            out.write(QUERIES[i % len(QUERIES)].format(i=i))
    with open(comprehensions_path, "w") as out:
        out.write(PRELUDE)
        for i in range(count):
            out.write(COMPREHENSIONS[i % len(COMPREHENSIONS)].format(i=i))


main()
