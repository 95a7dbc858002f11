#!/usr/bin/env python3
"""Two installations of one build at two paths sharing one cache home.

Each installation is the build's zolvw beside its own copy of the library
(both made inside this test's temporary folder). The program, my-app.zv, has
a generic class of its own, library generics over its own class and over
its own generic class, a library generic over library types only, and a
grouped query (whose compiled plan builds library tuples). Its output is
written out by hand below. Checked, against one private cache home:
  - the first installation, then the second, then each again from the
    cache: every run prints the expected text and succeeds;
  - the same with the second installation first;
  - -x from each installation in turn, with zolvw runs of the other in
    between: every executable and every run prints the expected text.

Usage: shared_cache_trees.py --zolvw BIN
"""
import argparse
import os
import sys
import tempfile

from installations import check, environment, failures, install, run

PROGRAM = '''import zolv.collections
import zolv.data

class Box<T>:
    value as T
    Box(value as T):
        this.value = value
    get() as T:
        return this.value

class Order:
    property id as Long
    property city as String
    property total as Long
    Order(id as Long, city as String, total as Long):
        this.id = id
        this.city = city
        this.total = total

def main():
    orders = ArrayList<Order>()
    for i in 0 to 29:
        orders.add(Order(i, "city-" + str(i % 3), i * 10))
    totals = query:
        select o.city, count(), sum(o.total)
        from orders o
        where o.total >= 50
        group by o.city
        order by o.city
    for t in totals.toList():
        print(t[0] as String + " " + str(t[1] as Long) + " " + str(t[2] as Long))
    boxes = ArrayList<Box<Order>>()
    for o in orders:
        if o.total % 70 == 0:
            boxes.add(Box<Order>(o))
    byCity = HashMap<String, Box<Long>>()
    for b in boxes:
        byCity[b.get().city] = Box<Long>(b.get().id)
    print(str(boxes.size()) + " " + str(byCity["city-0"].get()) + " " + str(byCity["city-1"].get()))
    pairs = ArrayList<Tuple<String, Long>>()
    pairs.add(("a", 1L))
    print(pairs[0][0] as String + str(pairs[0][1] as Long))

main()
'''

# Orders 5..29 (total >= 50) by i % 3: city-0 has 6, 9, .., 27 (8 orders,
# 10 * 132), city-1 7, 10, .., 28 (8, 10 * 140), city-2 5, 8, .., 29 (9,
# 10 * 153). Totals divisible by 70: ids 0, 7, 14, 21, 28; the last of
# city-0 is 21, of city-1 28.
EXPECTED = "city-0 8 1320\ncity-1 8 1400\ncity-2 9 1530\n5 21 28\na1\n"


def check_output(result, text):
    good = result.returncode == 0 and result.stdout == EXPECTED
    check(good, text)
    if not good:
        print(f"  exit {result.returncode}\n  stdout: {result.stdout!r}\n  stderr: {result.stderr[-2000:]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zolv-shared-cache-") as scratch:
        trees = {name: install(arguments.zolvw, os.path.join(scratch, name)) for name in ("one", "two")}
        home = os.path.join(scratch, "home")
        work = os.path.join(scratch, "work")
        os.makedirs(home)
        os.makedirs(work)
        with open(os.path.join(work, "my-app.zv"), "w", encoding="utf-8") as handle:
            handle.write(PROGRAM)

        # Both orders, each from an empty cache, each installation twice.
        for first, second in (("one", "two"), ("two", "one")):
            env = environment(home, os.path.join(scratch, f"cache-{first}-first"))
            for step, name in enumerate((first, second, first, second)):
                result = run([trees[name], "my-app.zv"], work, env)
                check_output(result, f"{first} first: run {step + 1} by {name}")

        # Executables of each installation, zolvw runs of the other between.
        env = environment(home, os.path.join(scratch, "cache-executables"))
        for step, (name, other) in enumerate((("one", "two"), ("two", "one"), ("one", "two"))):
            built = run([trees[name], "-x", "my-app.zv"], work, env)
            executable = os.path.join(work, "my-app")
            check(built.returncode == 0 and os.path.isfile(executable), f"-x {step + 1} by {name} builds")
            if built.returncode != 0:
                print(f"  stderr: {built.stderr[-2000:]}")
                continue
            renamed = os.path.join(work, f"my-app-{step}-{name}")
            os.replace(executable, renamed)
            check_output(run([renamed], work, env), f"-x {step + 1} by {name}: the executable")
            check_output(run([trees[other], "my-app.zv"], work, env), f"-x {step + 1}: then a run by {other}")

    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
