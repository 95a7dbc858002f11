# The kernels of this folder in python3: `kernels.py NAME SIZE` prints what
# NAME.zv prints for that size. It is the python3 yardstick of run.sh and the
# oracle of the expected outputs of the kernel test scripts.
import sys


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def wrap32(v):
    return (v + 2**31) % 2**32 - 2**31


def int_div(n):
    s, i = 1, 1
    while i <= n:
        s = wrap32(s * 31 + i // 7 + i % 13) % 1000003
        i += 1
    return s


def long_div(n):
    s, i = 1, 1
    while i <= n:
        s = (s * 131 + i // 7 + i % 13) % 1000000007
        i += 1
    return s


def double_cmp(n):
    x, high, low, i = 0.5, 0, 0, 0
    while i < n:
        x = 3.99 * x * (1.0 - x)
        if x > 0.75:
            high += 1
        elif x < 0.25:
            low += 1
        i += 1
    return high * 3 + low


def grid(r):
    count = 0
    x = -r
    while x <= r:
        y = -r
        while y <= r:
            if x * x + y * y <= r * r:
                count += 1
            y += 1
        x += 1
    return count


def skip(n):
    s, i = 0, 0
    while True:
        i += 1
        if i > n:
            break
        if i % 3 == 0:
            continue
        if (i & 7) == 5:
            continue
        s += i
    return s


if __name__ == "__main__":
    sys.setrecursionlimit(10000)
    print(globals()[sys.argv[1]](int(sys.argv[2])))
