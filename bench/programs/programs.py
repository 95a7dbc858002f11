"""The programs of this folder in python3, the same algorithms: python3 programs.py NAME SIZE..."""
import math
import sys


def nbody(steps):
    pi = 3.141592653589793
    solar_mass = 4.0 * pi * pi
    days = 365.24
    raw = [
        (0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0),
        (4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
         1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04),
        (8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
         -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04),
        (1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
         2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05),
        (1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
         2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05),
    ]
    bodies = [[x, y, z, vx * days, vy * days, vz * days, m * solar_mass] for x, y, z, vx, vy, vz, m in raw]

    def energy():
        e = 0.0
        for i, b in enumerate(bodies):
            e += 0.5 * b[6] * (b[3] * b[3] + b[4] * b[4] + b[5] * b[5])
            for b2 in bodies[i + 1:]:
                dx, dy, dz = b[0] - b2[0], b[1] - b2[1], b[2] - b2[2]
                e -= (b[6] * b2[6]) / math.sqrt(dx * dx + dy * dy + dz * dz)
        return e

    px = py = pz = 0.0
    for b in bodies:
        px += b[3] * b[6]
        py += b[4] * b[6]
        pz += b[5] * b[6]
    bodies[0][3], bodies[0][4], bodies[0][5] = -px / solar_mass, -py / solar_mass, -pz / solar_mass
    print(f"{energy():.9f}")
    dt = 0.01
    pairs = [(bodies[i], bodies[j]) for i in range(5) for j in range(i + 1, 5)]
    for _ in range(steps):
        for b, b2 in pairs:
            dx, dy, dz = b[0] - b2[0], b[1] - b2[1], b[2] - b2[2]
            d2 = dx * dx + dy * dy + dz * dz
            mag = dt / (d2 * math.sqrt(d2))
            bm, b2m = b[6] * mag, b2[6] * mag
            b[3] -= dx * b2m
            b[4] -= dy * b2m
            b[5] -= dz * b2m
            b2[3] += dx * bm
            b2[4] += dy * bm
            b2[5] += dz * bm
        for b in bodies:
            b[0] += dt * b[3]
            b[1] += dt * b[4]
            b[2] += dt * b[5]
    print(f"{energy():.9f}")


def spectral_norm(n):
    def eval_a(i, j):
        return 1.0 / ((i + j) * (i + j + 1) // 2 + i + 1)

    def av(v):
        return [sum(eval_a(i, j) * v[j] for j in range(n)) for i in range(n)]

    def atv(v):
        return [sum(eval_a(j, i) * v[j] for j in range(n)) for i in range(n)]

    u = [1.0] * n
    v = u
    for _ in range(10):
        v = atv(av(u))
        u = atv(av(v))
    vbv = sum(a * b for a, b in zip(u, v))
    vv = sum(b * b for b in v)
    print(f"{math.sqrt(vbv / vv):.9f}")


def mandelbrot(n):
    h = 0
    for y in range(n):
        ci = 2.0 * y / n - 1.0
        rh = bits = count = 0
        for x in range(n):
            cr = 2.0 * x / n - 1.5
            zr = zi = tr = ti = 0.0
            i = 0
            while i < 50 and tr + ti <= 4.0:
                zi = 2.0 * zr * zi + ci
                zr = tr - ti + cr
                tr = zr * zr
                ti = zi * zi
                i += 1
            bits = bits * 2 + (1 if tr + ti <= 4.0 else 0)
            count += 1
            if count == 8:
                rh = (rh * 31 + bits) % 1000003
                bits = count = 0
        if count > 0:
            rh = (rh * 31 + bits * (1 << (8 - count))) % 1000003
        h = (h * 131 + rh) % 1000003
    print(f"{n} {h}")


def fannkuch(n):
    perm1 = list(range(n))
    count = [0] * n
    max_flips = checksum = perm_count = 0
    r = n
    while True:
        while r != 1:
            count[r - 1] = r
            r -= 1
        perm = perm1[:]
        flips = 0
        k = perm[0]
        while k:
            perm[:k + 1] = perm[k::-1]
            flips += 1
            k = perm[0]
        max_flips = max(max_flips, flips)
        checksum += flips if perm_count % 2 == 0 else -flips
        while True:
            if r == n:
                print(f"{checksum}\nPfannkuchen({n}) = {max_flips}")
                return
            perm0 = perm1[0]
            perm1[:r] = perm1[1:r + 1]
            perm1[r] = perm0
            count[r] -= 1
            if count[r] > 0:
                break
            r += 1
        perm_count += 1


class Node:
    __slots__ = ("left", "right")

    def __init__(self, left, right):
        self.left = left
        self.right = right


def binary_trees(n):
    def bottom_up(depth):
        if depth == 0:
            return Node(None, None)
        return Node(bottom_up(depth - 1), bottom_up(depth - 1))

    def check(node):
        return 1 if node.left is None else 1 + check(node.left) + check(node.right)

    max_depth = max(6, n)
    stretch = max_depth + 1
    print(f"stretch tree of depth {stretch}\t check: {check(bottom_up(stretch))}")
    long_lived = bottom_up(max_depth)
    for depth in range(4, max_depth + 1, 2):
        iterations = 1 << (max_depth - depth + 4)
        total = sum(check(bottom_up(depth)) for _ in range(iterations))
        print(f"{iterations}\t trees of depth {depth}\t check: {total}")
    print(f"long lived tree of depth {max_depth}\t check: {check(long_lived)}")


class Particle:
    __slots__ = ("x", "y", "vx", "vy", "hits")

    def __init__(self, x, y, vx, vy):
        self.x, self.y, self.vx, self.vy, self.hits = x, y, vx, vy, 0


def fields(n, rounds):
    ps = []
    seed = 12345
    for _ in range(n):
        seed = (seed * 1103 + 12345) % 65536
        a = seed / 65536.0
        seed = (seed * 1103 + 12345) % 65536
        b = seed / 65536.0
        ps.append(Particle(a, b, a - 0.5, b - 0.5))
    dt = 0.01
    for _ in range(rounds):
        for p in ps:
            p.x += p.vx * dt
            p.y += p.vy * dt
            if p.x < 0.0 or p.x > 1.0:
                p.vx = -p.vx
                p.hits += 1
            if p.y < 0.0 or p.y > 1.0:
                p.vy = -p.vy
                p.hits += 1
    hits = sum(p.hits for p in ps)
    sx = 0.0
    for p in ps:
        sx += p.x + p.y
    print(f"{hits} {sx:.6f}")


class Pair:
    __slots__ = ("a", "b")

    def __init__(self, a, b):
        self.a = a
        self.b = b


def object_list(n):
    items = [Pair(i % 1000, i) for i in range(1, n + 1)]
    total = 0
    for p in items:
        total += p.a
    print(f"{len(items)} {total}")


def string_builder(n):
    parts = []
    for _ in range(n):
        parts.append("ab")
    print(len("".join(parts)))


programs = {"nbody": nbody, "spectral-norm": spectral_norm, "mandelbrot": mandelbrot,
            "fannkuch-redux": fannkuch, "binary-trees": binary_trees, "fields": fields,
            "object-list": object_list, "string-builder": string_builder}
programs[sys.argv[1]](*[int(a) for a in sys.argv[2:]])
