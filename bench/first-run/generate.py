#!/usr/bin/env python3
"""Writes a script as a user's program looks, about LINES lines long (default
4000): groups of a class with fields and methods (all of them kinds of one
abstract class, kept in lists of it), a subclass overriding one
of them, a function with a loop, functions calling each other and the
methods, and a main part that builds objects and prints results.
Usage: generate.py [LINES] > app.zv"""
import sys

lines_wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
out = ["# A generated program of small classes and functions.", "import zolv.collections", "",
       "abstract class Priced:", "    abstract total() as Double", "    abstract describe() as String", ""]
main = []


def group(k):
    body = f"""class Item{k} extends Priced:
    name as String
    count as Int
    price as Double
    Item{k}(name as String, count as Int, price as Double):
        this.name = name
        this.count = count
        this.price = price
    total() as Double:
        return Double(this.count) * this.price
    describe() as String:
        return f"{{this.name}} x{{this.count}} at {{this.price}}"
    bigger(other as Item{k}) as Boolean:
        return this.total() > other.total()

class Special{k} extends Item{k}:
    discount as Double
    Special{k}(name as String, count as Int, price as Double, discount as Double):
        super(name, count, price)
        this.discount = discount
    total() as Double:
        return super.total() * (1.0 - this.discount)
    describe() as String:
        return "special " + super.describe()

def score{k}(n as Int) as Int:
    s = 0
    for i in 0 to n - 1:
        if i % {k % 5 + 2} == 0:
            s += i * {k % 7 + 1}
        else:
            s -= 1
    return s

def pick{k}(a as Item{k}, b as Item{k}) as Item{k}:
    if a.bigger(b):
        return a
    return b

def label{k}(x as Int) as String:
    if x < 0:
        return "negative"
    elif x == 0:
        return "zero"
    return "positive {k}"

def summary{k}(items as ArrayList<Priced>) as Double:
    acc = 0.0
    for it in items:
        acc += it.total()
    return acc + Double(score{k}(items.size * 3))
"""
    if k > 0:
        body += f"""
def chain{k}(n as Int) as Int:
    return score{k}(n) + chain{k - 1}(n - 1)
"""
    else:
        body += """
def chain0(n as Int) as Int:
    return score0(n)
"""
    out.extend(body.splitlines())
    out.append("")
    main.extend(f"""a{k} = Item{k}("apple{k}", {k % 9 + 1}, {k % 4}.5)
b{k} = Special{k}("pear{k}", {k % 5 + 2}, 2.25, 0.{k % 9 + 1})
list{k} = ArrayList<Priced>()
list{k}.add(a{k})
list{k}.add(b{k})
print(f"{k}: {{pick{k}(a{k}, b{k}).describe()}} {{summary{k}(list{k})}} {{label{k}(chain{k}(5) - {k})}}")""".splitlines())


k = 0
while len(out) + len(main) + 62 + 6 < lines_wanted:
    group(k)
    k += 1
out.extend(main)
print("\n".join(out))
