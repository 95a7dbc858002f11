#!/usr/bin/env python3
"""Writes my-till.out: what my-till.zv prints by the language's rules. A
sum's operator == compares cents only; an operand whose class no sum can be
(a text, a Token, a Bag of other elements) takes the built-in equality,
which is false between objects of different classes; an operand typed
Object or Priced that is not a sum when the operator runs raises
ClassCastException "Invalid cast: <its class> -> Money"."""


class Money:
    def __init__(self, amount, note):
        self.amount, self.note = amount, note


class Coin(Money):
    def __init__(self, amount):
        super().__init__(amount, "coin")


class Token:
    def __init__(self, amount):
        self.amount = amount


class Voucher:
    def __init__(self, amount):
        self.amount = amount


def yn(b):
    return "T" if b else "F"


def shown(m):
    return str(m.amount) + m.note


class CastError(Exception):
    pass


def money(x):
    if not isinstance(x, Money):
        name = "String" if isinstance(x, str) else type(x).__name__
        raise CastError("Invalid cast: %s -> Money" % name)
    return x


def add(a, b):
    return Money(money(a).amount + money(b).amount, a.note)


def sub(a, b):
    return Money(money(a).amount - money(b).amount, a.note)


def less(a, b):
    return money(a).amount < money(b).amount


def builtin_equal(a, b):
    return False  # objects of different classes


out = []
zero = Money(0, "z")
for other in ("x", Token(0)):
    out.append(yn(builtin_equal(zero, other)) + yn(not builtin_equal(zero, other)) + yn(builtin_equal(other, zero)) +
               yn(not builtin_equal(other, zero)))
out.append(yn(zero.amount == 0) + yn(0 == zero.amount) + yn(zero.amount != 1))
# Bags: the same element type, however spelt, by the method (sizes 1 and
# 1); other element types by the built-in equality.
ints, spaced, texts = (1, 5), (1, 6), (1, "x")
out.append(yn(ints[0] == spaced[0]) + yn(spaced[0] == ints[0]) + yn(builtin_equal(ints, texts)) +
           yn(not builtin_equal(texts, ints)))
# Complex numbers: the operators of one component type; Float and Double
# components are two classes, whose objects the built-in equality tells apart.
def text(z):
    return "(%.1f%+.1fj)" % (z.real, z.imag)
f, g, d = complex(1, 2), complex(0.5, 1), complex(1, 2)
out.append(" ".join([text(f + g), text(f - g), text(g + f),
                     yn(f == g) + yn(g != f) + yn(f == g) + yn(builtin_equal(f, d)) + yn(not builtin_equal(d, f))]))
base = Money(10, "b")
for item in [Money(5, "m"), Coin(3), "s", Token(0), Voucher(4)]:
    for first, second in ((base, item), (item, base)):
        try:
            out.append(shown(add(first, second)) + " " + shown(sub(first, second)) + " " + yn(less(first, second)))
        except CastError as e:
            out.append(str(e))
for p in [Money(12, "p"), Coin(7), Voucher(4)]:
    try:
        out.append(shown(sub(p, base)) + " " + shown(sub(base, p)) + " " + yn(less(p, base)) + yn(less(base, p)))
    except CastError as e:
        out.append(str(e))
out.append(shown(add(base, Coin(1))))
print("\n".join(out))
