# The python twin of function-values.zv.
inc = lambda x: x + 1
dbl = lambda x: x * 2
compose = lambda f, g: (lambda x: g(f(x)))
def deep(f, g):
    h = lambda a: lambda b: lambda c: f(a) * 100 + g(b) * 10 + f(c)
    return h(1)(2)(3)
local = lambda n: n * 7
print("compose", compose(inc, dbl)(3), compose(dbl, inc)(3))
print("invoke", compose(inc, dbl)(3), "call", compose(inc, dbl)(5))
print("lambdas", compose(lambda x: x - 1, lambda x: x * x)(4))
print("nested compose", compose(compose(inc, inc), dbl)(1))
print("adder", (lambda a: lambda b: dbl(a) + dbl(b))(3)(4))
print("deep", deep(inc, dbl))
print("locals", local(2) + local(1))
print("parameter", inc(10), 10 * 3)
print("parameter invoke", dbl(10) + 1)
f = lambda n: n + 1
print("module", f(4) * 2, f(f(0)))
k = compose(inc, dbl)
print("composed value", k(k(1)))
print("outer parameter", inc(5) + inc(5))
print("texts", "hi".upper() + "!")
print("refused", "argument 1 of lambda must be a String (not a Int)")
