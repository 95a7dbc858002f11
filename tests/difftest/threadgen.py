"""Random scripts of language threads whose answer is the same whatever the
interleaving, against a python model of what they must print.

Each case of a script is one function with classes of its own (suffix _K):
- publish: threads build objects of the case's class (Int, Long, Double,
  Boolean, String, UInt, list, map and a reference of its own class) and of
  a subclass of it (made through super(...)), and
  publish them in a shared list and map, under a Mutex or through the
  synchronised collections; the main code reads every field back;
- counters: threads step counters under a Mutex (a field, a static field),
  under a Semaphore of one permit, and atomic globals (+=, -=);
- handoff: producers hand items to consumers through a list guarded by a
  Mutex and a Semaphore counting the items (and one bounding the room);
- errors: threads that end normally, catch their own error, or leave an
  error uncaught (a class of the script or of the library, one raised in a
  lambda or by a cast), a finally step
  under a lock on every path; the joiner sees join() true and the fields,
  standard error the head line "Exception in thread "Thread-N" Type: msg";
- generic: a generic thread class over Int, Long or String with a lambda
  field, started from a lambda and from a method of a generic pool;
- waits: joins with time-outs that must not fire, join(0) of a thread held
  on a Semaphore (false), Thread.current() inside run, ids in order;
- churn: threads make many objects of the case's classes while the
  collector runs and keep some in a synchronised map;
- lambdas: threads call one lambda that captured a local (changed after),
  some calls raising ZeroDivisionException, caught on the thread;
- nested: threads that start and join threads of their own;
- printers: threads print lines of several values (a script class's
  toString among them), f-strings and end texts at the same time: each
  line must come out whole. Lines that threads print begin with "~" and are
  compared as a sorted multiset; the main code's lines in order.

Thread objects are made only by the main code, in order, so their ids
(Thread-N in the uncaught reports) are known. Standard error is compared as
the sorted multiset of its head lines; frame lines are not compared.

Modes: jit (zolvw), cache (a second run from the first run's cache), exe
(zolvw -x, then the executable). Every run has a time-out: a hang is a
failure ("HANG")."""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scriptrunner import first_difference, zolv_literal  # noqa: E402

W32 = 1 << 32


def w32(v):
    v &= W32 - 1
    return v - W32 if v >= 1 << 31 else v


class Script:
    def __init__(self):
        self.top = []      # module-level text (globals, classes)
        self.calls = []    # main code
        self.out = []      # expected standard output
        self.err = []      # expected head lines of standard error
        self.next_id = 1   # the next Thread object's id

    def new_threads(self, n):
        ids = list(range(self.next_id, self.next_id + n))
        self.next_id += n
        return ids


FIELD_KINDS = ["Int", "Long", "Double", "Boolean", "String", "UInt", "List", "Map", "Ref"]


def case_publish(s, k, rng):
    nthreads = rng.randint(2, 5)
    per = rng.randint(1, 30)
    a, b = rng.randint(1, 50), rng.randint(-20, 20)
    sync = rng.choice(["mutex", "sync", "mutex-sync"])
    ctor = rng.choice(["ctor", "fields"])
    sub = rng.randint(1, 4)
    lst = "ArrayListSync<Rec_%d>" % k if sync != "mutex" else "ArrayList<Rec_%d>" % k
    mp = "HashMapSync<String, Rec_%d>" % k if sync != "mutex" else "HashMap<String, Rec_%d>" % k
    locked = sync != "sync"
    L = []
    L.append("class Rec_%d:" % k)
    L.append("    i as Int")
    L.append("    l as Long = 0L")
    L.append("    d as Double")
    L.append("    f as Boolean = false")
    L.append("    s as String")
    L.append("    u as UInt")
    L.append("    xs as ArrayList<Int>")
    L.append("    m as HashMap<String, Int>")
    L.append("    prev as Rec_%d" % k)
    if ctor == "ctor":
        L.append("    Rec_%d(n as Int, owner as Int, prev as Rec_%d):" % (k, k))
        L.append("        this.i = n * %d + %d" % (a, b))
        L.append("        this.l = Long(n) * 3000000000L + owner")
        L.append("        this.d = n * 0.25")
        L.append("        this.f = n % 3 == owner % 3")
        L.append('        this.s = "r" + str(owner) + "-" + str(n)')
        L.append("        this.u = UInt(n) * 7u")
        L.append("        this.xs = [n, owner]")
        L.append('        this.m = {"n": n, "o": owner}')
        L.append("        this.prev = prev")
    else:
        L.append("    Rec_%d():" % k)
        L.append("        pass")
    L.append("")
    L.append("class RecX_%d extends Rec_%d:" % (k, k))
    L.append("    extra as Long")
    L.append("    tag as String = \"t\"")
    if ctor == "ctor":
        L.append("    RecX_%d(n as Int, owner as Int, prev as Rec_%d):" % (k, k))
        L.append("        super(n, owner, prev)")
    else:
        L.append("    RecX_%d(n as Int):" % k)
        L.append("        super()")
    L.append("        this.extra = Long(n) * 2L")
    L.append("        this.tag = this.tag + str(n)")
    L.append("")
    L.append("class Maker_%d extends Thread:" % k)
    L.append("    owner as Int")
    L.append("    sink as %s" % lst)
    L.append("    byName as %s" % mp)
    L.append("    lock as Mutex")
    L.append("    Maker_%d(owner as Int, sink as %s, byName as %s, lock as Mutex):" % (k, lst, mp))
    L.append("        this.owner = owner")
    L.append("        this.sink = sink")
    L.append("        this.byName = byName")
    L.append("        this.lock = lock")
    L.append("    run():")
    L.append("        last as Rec_%d = null" % k)
    L.append("        for j in 0 to %d:" % (per - 1))
    L.append("            n = owner * 1000 + j")
    if ctor == "ctor":
        L.append("            r = Rec_%d(n, owner, last)" % k)
        L.append("            if j %% %d == 0:" % sub)
        L.append("                r = RecX_%d(n, owner, last)" % k)
    else:
        L.append("            r = Rec_%d()" % k)
        L.append("            if j %% %d == 0:" % sub)
        L.append("                r = RecX_%d(n)" % k)
        L.append("            r.i = n * %d + %d" % (a, b))
        L.append("            r.l = Long(n) * 3000000000L + owner")
        L.append("            r.d = n * 0.25")
        L.append("            r.f = n % 3 == owner % 3")
        L.append('            r.s = "r" + str(owner) + "-" + str(n)')
        L.append("            r.u = UInt(n) * 7u")
        L.append("            r.xs = [n, owner]")
        L.append('            r.m = {"n": n, "o": owner}')
        L.append("            r.prev = last")
    if locked:
        L.append("            lock.lock()")
    L.append("            sink.add(r)")
    L.append("            byName[r.s] = r")
    if locked:
        L.append("            lock.unlock()")
    L.append("            last = r")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    pub = %s()" % lst)
    L.append("    byName = %s()" % mp)
    L.append("    lock = Mutex()")
    L.append("    makers = ArrayList<Maker_%d>()" % k)
    L.append("    for t in 1 to %d:" % nthreads)
    L.append("        makers.add(Maker_%d(t, pub, byName, lock))" % k)
    L.append("    for w in makers:")
    L.append("        w.start()")
    L.append("    for w in makers:")
    L.append("        w.join(-1)")
    L.append("    si = 0L")
    L.append("    sl = 0L")
    L.append("    sd = 0.0")
    L.append("    nf = 0")
    L.append("    su = 0L")
    L.append("    sx = 0L")
    L.append("    bad = 0")
    L.append("    chain = 0")
    L.append("    for r in pub:")
    L.append("        si += r.i")
    L.append("        sl += r.l")
    L.append("        sd += r.d")
    L.append("        if r.f:")
    L.append("            nf += 1")
    L.append("        su += Long(r.u)")
    L.append("        sx += r.xs[0] + r.xs[1] + r.m[\"n\"] - r.m[\"o\"]")
    L.append("        if byName[r.s] != r or r.s != \"r\" + str(r.xs[1]) + \"-\" + str(r.xs[0]):")
    L.append("            bad += 1")
    L.append("        p = r.prev")
    L.append("        if p != null:")
    L.append("            chain += 1")
    L.append("            if p.m[\"o\"] != r.m[\"o\"] or p.xs[0] + 1 != r.xs[0]:")
    L.append("                bad += 1")
    L.append("    nx = 0")
    L.append("    sxe = 0L")
    L.append("    for r in pub:")
    L.append("        if r is RecX_%d:" % k)
    L.append("            x = r as RecX_%d" % k)
    L.append("            nx += 1")
    L.append("            sxe += x.extra")
    L.append("            if x.tag != \"t\" + str(x.xs[0]):")
    L.append("                bad += 1")
    L.append('    print(f"subclass {nx} {sxe}")')
    L.append("    names = [r.s for r in pub]")
    L.append("    names.sort()")
    L.append('    print(f"publish {pub.size} {byName.size} {si} {sl} {Long(sd * 4.0)} {nf} {su} {sx} {chain} bad {bad}")')
    L.append('    print(names[0] + " " + names[names.size - 1])')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(nthreads)
    recs = []
    for t in range(1, nthreads + 1):
        for j in range(per):
            recs.append((t, t * 1000 + j))
    si = sum(w32(n * a + b) for _, n in recs)
    sl = sum(n * 3000000000 + o for o, n in recs)
    sd4 = sum(n for _, n in recs)
    nf = sum(1 for o, n in recs if n % 3 == o % 3)
    su = sum((n * 7) % W32 for _, n in recs)
    sx = sum(n + o + n - o for o, n in recs)
    chain = nthreads * (per - 1)
    names = sorted("r%d-%d" % (o, n) for o, n in recs)
    s.out.append("publish %d %d %d %d %d %d %d %d %d bad 0" % (len(recs), len(recs), si, sl, sd4, nf, su, sx, chain))
    s.out.append(names[0] + " " + names[-1])
    xs = [n for o, n in recs if (n - o * 1000) % sub == 0]
    s.out.insert(len(s.out) - 2, "subclass %d %d" % (len(xs), sum(2 * n for n in xs)))


def case_counters(s, k, rng):
    nthreads = rng.randint(2, 6)
    steps = rng.randint(1, 3000)
    add, sub = rng.randint(1, 9), rng.randint(0, 5)
    L = []
    L.append("tick_%d as atomic Long = 0" % k)
    L.append("down_%d as atomic Long = 1000" % k)
    L.append("guarded_%d as Long = 0" % k)
    L.append("")
    L.append("class Tally_%d:" % k)
    L.append("    static total as Long = 0L")
    L.append("    static lock as Mutex = Mutex()")
    L.append("    count as Int = 0")
    L.append("    gate as Semaphore = Semaphore(1)")
    L.append("    byGate as Long = 0L")
    L.append("")
    L.append("class Stepper_%d extends Thread:" % k)
    L.append("    tally as Tally_%d" % k)
    L.append("    lock as Mutex")
    L.append("    mine as Int = 0")
    L.append("    Stepper_%d(tally as Tally_%d, lock as Mutex):" % (k, k))
    L.append("        this.tally = tally")
    L.append("        this.lock = lock")
    L.append("    run():")
    L.append("        i = 0")
    L.append("        while i < %d:" % steps)
    L.append("            tick_%d += %d" % (k, add))
    L.append("            down_%d -= %d" % (k, sub))
    L.append("            lock.lock()")
    L.append("            tally.count += 1")
    L.append("            guarded_%d += i" % k)
    L.append("            lock.unlock()")
    L.append("            Tally_%d.lock.lock()" % k)
    L.append("            Tally_%d.total += 2" % k)
    L.append("            Tally_%d.lock.unlock()" % k)
    L.append("            tally.gate.acquire()")
    L.append("            tally.byGate += 3")
    L.append("            tally.gate.release()")
    L.append("            mine += 1")
    L.append("            i += 1")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    tally = Tally_%d()" % k)
    L.append("    lock = Mutex()")
    L.append("    ws = ArrayList<Stepper_%d>()" % k)
    L.append("    for t in 1 to %d:" % nthreads)
    L.append("        ws.add(Stepper_%d(tally, lock))" % k)
    L.append("    for w in ws:")
    L.append("        w.start()")
    L.append("    mine = 0")
    L.append("    for w in ws:")
    L.append("        w.join(-1)")
    L.append("        mine += w.mine")
    L.append('    print(f"counters {tick_%d} {down_%d} {guarded_%d} {tally.count} {Tally_%d.total} {tally.byGate} {mine}")' % (k, k, k, k))
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(nthreads)
    n = nthreads * steps
    s.out.append("counters %d %d %d %d %d %d %d" % (n * add, 1000 - n * sub, nthreads * steps * (steps - 1) // 2,
                                                   w32(n), 2 * n, 3 * n, n))


def case_handoff(s, k, rng):
    nprod = rng.randint(1, 4)
    ncons = rng.choice([c for c in range(1, 5)])
    per = rng.randint(1, 40) * ncons  # every producer's share divides among the consumers
    total = nprod * per
    take = total // ncons
    bounded = rng.random() < 0.5
    room = rng.randint(1, 5)
    a = rng.randint(1, 99)
    L = []
    L.append("class Item_%d:" % k)
    L.append("    who as Int")
    L.append("    value as Long")
    L.append("    label as String")
    L.append("    Item_%d(who as Int, value as Long):" % k)
    L.append("        this.who = who")
    L.append("        this.value = value")
    L.append('        this.label = f"i{who}:{value}"')
    L.append("")
    L.append("class Channel_%d:" % k)
    L.append("    items as ArrayList<Item_%d> = ArrayList<Item_%d>()" % (k, k))
    L.append("    head as Int = 0")
    L.append("    lock as Mutex = Mutex()")
    L.append("    full as Semaphore = Semaphore(0)")
    L.append("    room as Semaphore = Semaphore(%d)" % room)
    L.append("    put(x as Item_%d):" % k)
    if bounded:
        L.append("        room.acquire()")
    L.append("        lock.lock()")
    L.append("        items.add(x)")
    L.append("        lock.unlock()")
    L.append("        full.release()")
    L.append("    take() as Item_%d:" % k)
    L.append("        full.acquire()")
    L.append("        lock.lock()")
    L.append("        try:")
    L.append("            x = items[head]")
    L.append("            head += 1")
    L.append("            return x")
    L.append("        finally:")
    L.append("            lock.unlock()")
    if bounded:
        L.append("            room.release()")
    L.append("")
    L.append("class Producer_%d extends Thread:" % k)
    L.append("    who as Int")
    L.append("    ch as Channel_%d" % k)
    L.append("    Producer_%d(who as Int, ch as Channel_%d):" % (k, k))
    L.append("        this.who = who")
    L.append("        this.ch = ch")
    L.append("    run():")
    L.append("        for j in 1 to %d:" % per)
    L.append("            ch.put(Item_%d(who, Long(j) * %dL + who))" % (k, a))
    L.append("")
    L.append("class Consumer_%d extends Thread:" % k)
    L.append("    ch as Channel_%d" % k)
    L.append("    sum as Long = 0L")
    L.append("    got as ArrayList<String> = ArrayList<String>()")
    L.append("    Consumer_%d(ch as Channel_%d):" % (k, k))
    L.append("        this.ch = ch")
    L.append("    run():")
    L.append("        for j in 1 to %d:" % take)
    L.append("            x = ch.take()")
    L.append("            sum += x.value")
    L.append("            got.add(x.label)")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    ch = Channel_%d()" % k)
    L.append("    cs = ArrayList<Consumer_%d>()" % k)
    L.append("    for c in 1 to %d:" % ncons)
    L.append("        cs.add(Consumer_%d(ch))" % k)
    L.append("    ps = ArrayList<Producer_%d>()" % k)
    L.append("    for p in 1 to %d:" % nprod)
    L.append("        ps.add(Producer_%d(p, ch))" % k)
    first = rng.choice(["consumers", "producers"])
    if first == "consumers":
        L.append("    for c in cs:")
        L.append("        c.start()")
        L.append("    for p in ps:")
        L.append("        p.start()")
    else:
        L.append("    for p in ps:")
        L.append("        p.start()")
        L.append("    for c in cs:")
        L.append("        c.start()")
    L.append("    ok = true")
    L.append("    for p in ps:")
    L.append("        ok = ok and p.join(60000)")
    L.append("    total = 0L")
    L.append("    labels = ArrayList<String>()")
    L.append("    for c in cs:")
    L.append("        ok = ok and c.join(60000)")
    L.append("        total += c.sum")
    L.append("        labels.addAll(c.got)")
    L.append("    labels.sort()")
    L.append('    print(f"handoff {ok} {ch.items.size} {ch.head} {total} {labels.size}")')
    L.append('    print(labels[0] + " " + labels[labels.size - 1])')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(ncons + nprod)
    vals = [(p, j * a + p) for p in range(1, nprod + 1) for j in range(1, per + 1)]
    labels = sorted("i%d:%d" % (p, v) for p, v in vals)
    s.out.append("handoff true %d %d %d %d" % (total, total, sum(v for _, v in vals), total))
    s.out.append(labels[0] + " " + labels[-1])


def case_errors(s, k, rng):
    n = rng.randint(1, 5)
    fates = [rng.choice(["ok", "caught", "script", "library", "index", "deep", "lambda", "cast"]) for _ in range(n)]
    ids = s.new_threads(n)
    msgs = ["m%d-%d %s" % (k, t, rng.choice(["disk full", "no route", "bad: 'x'", "é ü"])) for t in range(n)]
    L = []
    L.append("class JobFailed_%d extends Exception:" % k)
    L.append("    code as Int")
    L.append("    JobFailed_%d(code as Int, m as String):" % k)
    L.append("        super(m)")
    L.append("        this.code = code")
    L.append("")
    L.append("class Log_%d:" % k)
    L.append("    static lock as Mutex = Mutex()")
    L.append("    static done as ArrayList<String> = ArrayList<String>()")
    L.append("    static note(t as String):")
    L.append("        Log_%d.lock.lock()" % k)
    L.append("        Log_%d.done.add(t)" % k)
    L.append("        Log_%d.lock.unlock()" % k)
    L.append("")
    L.append("def sink_%d(n as Int, m as String) as Int:" % k)
    L.append("    if n == 0:")
    L.append("        throw JobFailed_%d(n, m)" % k)
    L.append("    return sink_%d(n - 1, m) + 1" % k)
    L.append("")
    L.append("class Job_%d extends Thread:" % k)
    L.append("    fate as String")
    L.append("    msg as String")
    L.append("    seen as String = \"none\"")
    L.append("    steps as Int = 0")
    L.append("    Job_%d(fate as String, msg as String):" % k)
    L.append("        this.fate = fate")
    L.append("        this.msg = msg")
    L.append("    run():")
    L.append("        try:")
    L.append("            steps += 1")
    L.append('            if fate == "caught":')
    L.append("                try:")
    L.append("                    throw JobFailed_%d(7, msg)" % k)
    L.append("                catch e as JobFailed_%d:" % k)
    L.append('                    seen = f"{e.code} {e.message}"')
    L.append('            elif fate == "script":')
    L.append("                throw JobFailed_%d(3, msg)" % k)
    L.append('            elif fate == "library":')
    L.append("                throw ValueException(msg)")
    L.append('            elif fate == "index":')
    L.append("                xs = [1, 2, 3]")
    L.append("                steps += xs[steps + 5]")
    L.append('            elif fate == "deep":')
    L.append("                steps += sink_%d(40, msg)" % k)
    L.append('            elif fate == "lambda":')
    L.append("                f = lambda (x as Int): 10 // x")
    L.append("                steps += f(steps - 1)")
    L.append('            elif fate == "cast":')
    L.append("                o as Object = msg")
    L.append("                j = o as Job_%d" % k)
    L.append("                steps += j.steps")
    L.append("            steps += 1")
    L.append("        finally:")
    L.append('            Log_%d.note(fate + ":" + str(steps))' % k)
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    jobs = ArrayList<Job_%d>()" % k)
    for t in range(n):
        L.append("    jobs.add(Job_%d(%s, %s))" % (k, zolv_literal(fates[t]), zolv_literal(msgs[t])))
    L.append("    for j in jobs:")
    L.append("        j.start()")
    L.append("    for j in jobs:")
    L.append('        print(f"errors {j.join(30000)} {j.fate} {j.steps} {j.seen}")')
    L.append("    Log_%d.done.sort()" % k)
    L.append('    print(Log_%d.done.join(","))' % k)
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    done = []
    for t in range(n):
        f = fates[t]
        steps = 2 if f in ("ok", "caught") else 1
        seen = "7 " + msgs[t] if f == "caught" else "none"
        s.out.append("errors true %s %d %s" % (f, steps, seen))
        done.append("%s:%d" % (f, steps))
        head = 'Exception in thread "Thread-%d" ' % ids[t]
        if f == "script" or f == "deep":
            s.err.append(head + "JobFailed_%d: %s" % (k, msgs[t]))
        elif f == "library":
            s.err.append(head + "zolv.ValueException: %s" % msgs[t])
        elif f == "lambda":
            s.err.append(head + "ZeroDivisionException: division by zero")
        elif f == "cast":
            s.err.append(head + "ClassCastException: Invalid cast: String -> Job_%d" % k)
        elif f == "index":
            s.err.append(head + "IndexException: Index out of bounds: index 6, size 3")
    s.out.append(",".join(sorted(done)))


def case_generic(s, k, rng):
    kind = rng.choice(["Int", "Long", "String"])
    n = rng.randint(1, 4)
    per = rng.randint(1, 25)
    mul = rng.randint(2, 9)
    how = rng.choice(["lambda", "pool", "method"])
    if kind == "Int":
        zero, lam = "0", "lambda (x as Int): x * %d + 1" % mul
        seed = lambda t, j: t * 100 + j  # noqa: E731
        conv = lambda t, j: str(w32(seed(t, j) * mul + 1))  # noqa: E731
        mk = "t * 100 + j"
    elif kind == "Long":
        zero, lam = "0L", "lambda (x as Long): x * %dL + 1L" % mul
        conv = lambda t, j: str((t * 100 + j) * 10000000000 * mul + 1)  # noqa: E731
        mk = "Long(t * 100 + j) * 10000000000L"
    else:
        zero, lam = '""', 'lambda (x as String): x + "/" + x.upper()'
        conv = lambda t, j: "w%d.%d/W%d.%d" % (t, j, t, j)  # noqa: E731
        mk = '"w" + str(t) + "." + str(j)'
    L = []
    L.append("class Worker_%d<T> extends Thread:" % k)
    L.append("    seeds as ArrayList<T>")
    L.append("    step as (T) -> T")
    L.append("    made as ArrayList<T>")
    L.append("    last as T")
    L.append("    Worker_%d(seeds as ArrayList<T>, step as (T) -> T, made as ArrayList<T>):" % k)
    L.append("        this.seeds = seeds")
    L.append("        this.step = step")
    L.append("        this.made = made")
    L.append("    run():")
    L.append("        for x in seeds:")
    L.append("            y = step(x)")
    L.append("            last = y")
    L.append("            made.add(y)")
    L.append("")
    L.append("class Pool_%d<T>:" % k)
    L.append("    workers as ArrayList<Worker_%d<T>> = ArrayList<Worker_%d<T>>()" % (k, k))
    L.append("    add(w as Worker_%d<T>):" % k)
    L.append("        workers.add(w)")
    L.append("    startAll():")
    L.append("        for w in workers:")
    L.append("            w.start()")
    L.append("    joinAll() as Boolean:")
    L.append("        ok = true")
    L.append("        for w in workers:")
    L.append("            ok = w.join(60000) and ok")
    L.append("        return ok")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    made = ArrayListSync<%s>()" % kind)
    L.append("    pool = Pool_%d<%s>()" % (k, kind))
    L.append("    f = %s" % lam)
    L.append("    for t in 1 to %d:" % n)
    L.append("        seeds = ArrayList<%s>()" % kind)
    L.append("        for j in 1 to %d:" % per)
    L.append("            seeds.add(%s)" % mk)
    L.append("        pool.add(Worker_%d<%s>(seeds, f, made))" % (k, kind))
    if how == "lambda":
        L.append("    go = lambda (w as Worker_%d<%s>): w.start()" % (k, kind))
        L.append("    for w in pool.workers:")
        L.append("        go(w)")
    elif how == "pool":
        L.append("    pool.startAll()")
    else:
        L.append("    for w in pool.workers:")
        L.append("        w.start()")
    L.append("    ok = pool.joinAll()")
    L.append("    texts = ArrayList<String>()")
    L.append("    for x in made:")
    L.append("        texts.add(str(x))")
    L.append("    texts.sort()")
    L.append("    lasts = ArrayList<String>()")
    L.append("    for w in pool.workers:")
    L.append("        lasts.add(str(w.last))")
    L.append('    print(f"generic {ok} {made.size} " + texts[0] + " " + texts[texts.size - 1])')
    L.append('    print(lasts.join(" "))')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(n)
    vals = sorted(conv(t, j) for t in range(1, n + 1) for j in range(1, per + 1))
    s.out.append("generic true %d %s %s" % (len(vals), vals[0], vals[-1]))
    s.out.append(" ".join(conv(t, per) for t in range(1, n + 1)))


def case_waits(s, k, rng):
    n = rng.randint(1, 4)
    L = []
    L.append("class Held_%d extends Thread:" % k)
    L.append("    gate as Semaphore")
    L.append("    me as Boolean = false")
    L.append("    after as Int = 0")
    L.append("    Held_%d(gate as Semaphore):" % k)
    L.append("        this.gate = gate")
    L.append("    run():")
    L.append("        me = Thread.current() == this")
    L.append("        gate.acquire()")
    L.append("        after += 1")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    gate = Semaphore(0)")
    L.append("    hs = ArrayList<Held_%d>()" % k)
    L.append("    for t in 1 to %d:" % n)
    L.append("        hs.add(Held_%d(gate))" % k)
    L.append("    steps = ArrayList<Long>()")
    L.append("    for i in 1 to %d:" % (n - 1))
    L.append("        steps.add(hs[i].id - hs[i - 1].id)")
    L.append("    before = hs[0].join(0)")
    L.append("    for h in hs:")
    L.append("        h.start()")
    L.append("    early = ArrayList<Boolean>()")
    L.append("    for h in hs:")
    L.append("        early.add(h.join(0))")
    L.append("    for h in hs:")
    L.append("        gate.release()")
    L.append("    late = ArrayList<Boolean>()")
    L.append("    n = 0")
    L.append("    for h in hs:")
    L.append("        late.add(h.join(60000))")
    L.append("        if h.me:")
    L.append("            n += h.after")
    L.append('    print(f"waits {before} {early} {late} {n} {steps} {Thread.current() == null}")')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(n)
    s.out.append("waits true [%s] [%s] %d [%s] true" % (", ".join(["false"] * n), ", ".join(["true"] * n), n,
                                                       ", ".join(["1"] * (n - 1))))


def case_churn(s, k, rng):
    nthreads = rng.randint(2, 4)
    per = rng.randint(200, 3000)
    keep = rng.randint(2, 9)
    L = []
    L.append("class Node_%d:" % k)
    L.append("    n as Int")
    L.append("    text as String")
    L.append("    parts as ArrayList<String>")
    L.append("    kids as ArrayList<Node_%d> = ArrayList<Node_%d>()" % (k, k))
    L.append("    Node_%d(n as Int):" % k)
    L.append("        this.n = n")
    L.append('        this.text = "node-" + str(n) + "-" + "x" * (n % 17)')
    L.append("        this.parts = this.text.split(\"-\")")
    L.append("")
    L.append("class Churner_%d extends Thread:" % k)
    L.append("    who as Int")
    L.append("    shelf as HashMapSync<Int, Node_%d>" % k)
    L.append("    Churner_%d(who as Int, shelf as HashMapSync<Int, Node_%d>):" % (k, k))
    L.append("        this.who = who")
    L.append("        this.shelf = shelf")
    L.append("    run():")
    L.append("        for j in 1 to %d:" % per)
    L.append("            n = who * 100000 + j")
    L.append("            x = Node_%d(n)" % k)
    L.append("            x.kids.add(Node_%d(n + 1))" % k)
    L.append("            junk = [str(j) + \"!\", str(n), \"j\" * (j % 5)]")
    L.append("            if j %% %d == 0:" % keep)
    L.append("                shelf[n] = x")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    shelf = HashMapSync<Int, Node_%d>()" % k)
    L.append("    cs = ArrayList<Churner_%d>()" % k)
    L.append("    for t in 1 to %d:" % nthreads)
    L.append("        cs.add(Churner_%d(t, shelf))" % k)
    L.append("    for c in cs:")
    L.append("        c.start()")
    L.append("    for c in cs:")
    L.append("        c.join(-1)")
    L.append("    total = 0L")
    L.append("    letters = 0L")
    L.append("    bad = 0")
    L.append("    for key, x in shelf.items():")
    L.append("        total += x.n + x.kids[0].n")
    L.append("        letters += x.text.size + x.parts.size")
    L.append("        if key != x.n or x.parts[1] != str(x.n) or x.kids[0].parts[1] != str(x.n + 1):")
    L.append("            bad += 1")
    L.append('    print(f"churn {shelf.size} {total} {letters} bad {bad}")')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(nthreads)
    ns = [t * 100000 + j for t in range(1, nthreads + 1) for j in range(1, per + 1) if j % keep == 0]
    total = sum(2 * n + 1 for n in ns)

    def size(n):
        text = "node-%d-" % n + "x" * (n % 17)
        return len(text) + len(text.split("-"))
    letters = sum(size(n) for n in ns)
    s.out.append("churn %d %d %d bad 0" % (len(ns), total, letters))


def case_lambdas(s, k, rng):
    nthreads = rng.randint(2, 5)
    per = rng.randint(1, 60)
    c = rng.randint(2, 30)
    d = rng.randint(2, 7)
    L = []
    L.append("class Apply_%d extends Thread:" % k)
    L.append("    who as Int")
    L.append("    f as (Int) -> Int")
    L.append("    results as HashMapSync<String, Int>")
    L.append("    errors as Int = 0")
    L.append("    firstError as String = \"\"")
    L.append("    Apply_%d(who as Int, f as (Int) -> Int, results as HashMapSync<String, Int>):" % k)
    L.append("        this.who = who")
    L.append("        this.f = f")
    L.append("        this.results = results")
    L.append("    run():")
    L.append("        for j in 0 to %d:" % (per - 1))
    L.append("            try:")
    L.append('                results[str(who) + ":" + str(j)] = f(who * 1000 + j)')
    L.append("            catch e as ZeroDivisionException:")
    L.append("                errors += 1")
    L.append('                if firstError == "":')
    L.append("                    firstError = e.message")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    c = %d" % c)
    L.append("    f = lambda (x as Int): (x * c) // (x %% %d)" % d)
    L.append("    results = HashMapSync<String, Int>()")
    L.append("    ws = ArrayList<Apply_%d>()" % k)
    L.append("    for t in 1 to %d:" % nthreads)
    L.append("        ws.add(Apply_%d(t, f, results))" % k)
    L.append("    c = 0")
    L.append("    for w in ws:")
    L.append("        w.start()")
    L.append("    errors = 0")
    L.append("    total = 0L")
    L.append("    for w in ws:")
    L.append("        w.join(-1)")
    L.append("        errors += w.errors")
    L.append("    for key, v in results.items():")
    L.append("        total += v")
    L.append('    print(f"lambdas {results.size} {errors} {total} {ws[0].firstError}")')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(nthreads)
    xs = [t * 1000 + j for t in range(1, nthreads + 1) for j in range(per)]
    good = [x for x in xs if x % d != 0]
    errors = len(xs) - len(good)
    total = sum(w32((x * c) // (x % d)) for x in good)
    first = "division by zero" if any(x % d == 0 for x in xs if x // 1000 == 1) else ""
    s.out.append(("lambdas %d %d %d %s" % (len(good), errors, total, first)).rstrip() if first else
                 "lambdas %d %d %d " % (len(good), errors, total))


def case_nested(s, k, rng):
    outer = rng.randint(1, 3)
    inner = rng.randint(1, 4)
    per = rng.randint(1, 50)
    L = []
    L.append("class Leaf_%d extends Thread:" % k)
    L.append("    base as Int")
    L.append("    acc as ArrayListSync<Long>")
    L.append("    Leaf_%d(base as Int, acc as ArrayListSync<Long>):" % k)
    L.append("        this.base = base")
    L.append("        this.acc = acc")
    L.append("    run():")
    L.append("        for j in 1 to %d:" % per)
    L.append("            acc.add(Long(base) * 1000L + j)")
    L.append("")
    L.append("class Branch_%d extends Thread:" % k)
    L.append("    who as Int")
    L.append("    acc as ArrayListSync<Long>")
    L.append("    joined as Int = 0")
    L.append("    Branch_%d(who as Int, acc as ArrayListSync<Long>):" % k)
    L.append("        this.who = who")
    L.append("        this.acc = acc")
    L.append("    run():")
    L.append("        kids = ArrayList<Leaf_%d>()" % k)
    L.append("        for i in 1 to %d:" % inner)
    L.append("            kids.add(Leaf_%d(who * 10 + i, acc))" % k)
    L.append("        for x in kids:")
    L.append("            x.start()")
    L.append("        for x in kids:")
    L.append("            if x.join(60000):")
    L.append("                joined += 1")
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    acc = ArrayListSync<Long>()")
    L.append("    bs = ArrayList<Branch_%d>()" % k)
    L.append("    for t in 1 to %d:" % outer)
    L.append("        bs.add(Branch_%d(t, acc))" % k)
    L.append("    for b in bs:")
    L.append("        b.start()")
    L.append("    joined = 0")
    L.append("    for b in bs:")
    L.append("        b.join(-1)")
    L.append("        joined += b.joined")
    L.append("    total = 0L")
    L.append("    for v in acc:")
    L.append("        total += v")
    L.append("    acc.sort()")
    L.append('    print(f"nested {joined} {acc.size} {total} {acc[0]} {acc[acc.size - 1]}")')
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(outer)
    s.new_threads(outer * inner)  # made on the branch threads, in any order
    vals = sorted((t * 10 + i) * 1000 + j for t in range(1, outer + 1) for i in range(1, inner + 1)
                  for j in range(1, per + 1))
    s.out.append("nested %d %d %d %d %d" % (outer * inner, len(vals), sum(vals), vals[0], vals[-1]))


def case_printers(s, k, rng):
    nthreads = rng.randint(2, 5)
    per = rng.randint(1, 200)
    sep = rng.choice([" ", ", ", " | "])
    L = []
    L.append("class Tag_%d:" % k)
    L.append("    who as Int")
    L.append("    j as Int")
    L.append("    Tag_%d(who as Int, j as Int):" % k)
    L.append("        this.who = who")
    L.append("        this.j = j")
    L.append("    toString() as String:")
    L.append('        return f"<{who}.{j}>"')
    L.append("")
    L.append("class Printer_%d extends Thread:" % k)
    L.append("    who as Int")
    L.append("    Printer_%d(who as Int):" % k)
    L.append("        this.who = who")
    L.append("    run():")
    L.append("        for j in 1 to %d:" % per)
    L.append("            print(\"~%d\", who, j, Tag_%d(who, j), 2.5, j %% 2 == 0, sep=%s)" % (k, k, zolv_literal(sep)))
    L.append('            print(f"~{who} line {j} " + "x" * (j % 7))')
    L.append('            print("~", str(who) + ":" + str(j), end=" end\\n")')
    L.append("")
    L.append("def case_%d():" % k)
    L.append("    ps = ArrayList<Printer_%d>()" % k)
    L.append("    for t in 1 to %d:" % nthreads)
    L.append("        ps.add(Printer_%d(t))" % k)
    L.append("    for p in ps:")
    L.append("        p.start()")
    L.append("    for p in ps:")
    L.append("        p.join(-1)")
    L.append('    print("printers %d")' % k)
    s.top.extend(L)
    s.calls.append("case_%d()" % k)
    s.new_threads(nthreads)
    for who in range(1, nthreads + 1):
        for j in range(1, per + 1):
            s.out.append(sep.join(["~%d" % k, str(who), str(j), "<%d.%d>" % (who, j), "2.5",
                                   "true" if j % 2 == 0 else "false"]))
            s.out.append("~%d line %d " % (who, j) + "x" * (j % 7))
            s.out.append("~ %d:%d end" % (who, j))
    s.out.append("printers %d" % k)


CASES = [case_publish, case_counters, case_handoff, case_errors, case_generic, case_waits, case_churn,
         case_lambdas, case_nested, case_printers]


def make_script(rng, count, kinds=None):
    s = Script()
    for k in range(count):
        kinds_here = [c for c in CASES if kinds is None or c.__name__[5:] in kinds]
        rng.choice(kinds_here)(s, k, rng)
    head = ["import zolv.threading", "import zolv.collections", ""]
    source = "\n".join(head + s.top + [""] + s.calls) + "\n"
    return source, "\n".join(s.out) + "\n", sorted(s.err)


def settle(text):
    """The lines of the main code in order, and the lines threads print
    (those that begin with "~"), whose order is open, sorted."""
    lines = text.split("\n")
    return "\n".join(x for x in lines if not x.startswith("~")), sorted(x for x in lines if x.startswith("~"))


def head_lines(err):
    return sorted(line for line in err.split("\n") if line.startswith("Exception in thread"))


def run_one(cmd, cwd, env, timeout):
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("utf-8", "replace")
        return "HANG", out, (e.stderr or b"").decode("utf-8", "replace")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--zolvw", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--scripts", type=int, default=20)
    ap.add_argument("--per-script", type=int, default=8)
    ap.add_argument("--mode", default="mixed", choices=["jit", "cache", "exe", "all", "mixed"],
                    help="mixed: every script under zolvw, every third one from the cache and as -x too")
    ap.add_argument("--kinds", help="comma-separated case kinds (publish,counters,handoff,errors,generic,waits,churn,lambdas,nested,printers)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--timeout", type=float, default=120.0, help="seconds a run may take before it is a hang")
    ap.add_argument("--keep", help="folder to keep failing scripts in")
    args = ap.parse_args()
    kinds = args.kinds.split(",") if args.kinds else None
    zolvw = os.path.abspath(args.zolvw)
    work = tempfile.mkdtemp(prefix="zolv-threadgen-")
    modes_of = {"jit": ["jit"], "cache": ["jit", "cache"], "exe": ["exe"], "all": ["jit", "cache", "exe"]}

    def one(index):
        rng = random.Random("%d-%d" % (args.seed, index))
        source, want, want_err = make_script(rng, args.per_script, kinds)
        name = "my-threads-%d" % index
        folder = os.path.join(work, name)
        os.makedirs(folder)
        path = os.path.join(folder, name + ".zv")
        with open(path, "w", encoding="utf-8") as f:
            f.write(source)
        env = dict(os.environ)
        env["ZOLV_CACHE_HOME"] = os.path.join(folder, "cache")
        modes = modes_of["all"] if args.mode == "mixed" and index % 3 == 0 else modes_of.get(args.mode, ["jit"])
        report, counts = [], {}
        for mode in modes:
            if mode == "exe":
                rc, out, err = run_one([zolvw, "-x", name + ".zv"], folder, env, args.timeout)
                if rc == 0:
                    rc, out, err = run_one([os.path.join(folder, name)], folder, env, args.timeout)
            else:
                rc, out, err = run_one([zolvw, name + ".zv"], folder, env, args.timeout)
            counts[mode] = args.per_script
            if rc != 0 or settle(out) != settle(want) or head_lines(err) != want_err:
                diff = "stdout same"
                if settle(out)[0] != settle(want)[0]:
                    diff = first_difference(settle(want)[0], settle(out)[0])
                elif settle(out) != settle(want):
                    diff = first_difference("\n".join(settle(want)[1]), "\n".join(settle(out)[1]))
                if head_lines(err) != want_err:
                    diff += "\n  stderr heads want %r\n  got %r" % (want_err, head_lines(err))
                report.append("FAIL seed %d script %d (%s): exit %s\n%s\n%s" %
                              (args.seed, index, mode, rc, diff, err[-1500:]))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    shutil.copy(path, args.keep)
                    with open(os.path.join(args.keep, name + ".want"), "w", encoding="utf-8") as f:
                        f.write(want)
                break
        shutil.rmtree(folder, ignore_errors=True)
        return report, counts

    runs = {"jit": 0, "cache": 0, "exe": 0}
    failures = 0
    try:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for report, counts in pool.map(one, range(args.scripts)):
                for m, c in counts.items():
                    runs[m] += c
                if report:
                    failures += 1
                    print("\n".join(report), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("cases run: " + ", ".join("%s %d" % kv for kv in runs.items()) + "; failing scripts: %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
