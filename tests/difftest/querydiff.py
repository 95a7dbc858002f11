#!/usr/bin/env python3
"""Random query scripts (querygen.py) run through zolvw and judged by the
query model; every query is written in several shapes, so the shapes are
also compared with each other.

  querydiff.py --zolvw BIN [--seed S] [--scripts N] [--queries Q] [--jobs J]
               [--executables] [--cached] [--sqlite] [--only I] [--work DIR]

Script I of seed S is generated from "S-I". --executables also builds each
script with -x and judges the executable's output; --cached runs every run
list a second time from the cache its first run filled; --sqlite checks
the model against python's sqlite3 on the queries both languages read
alike (a check of the model, not of zolvw). The exit code is 0 only when
every shape of every query agrees with the model.
"""
import argparse
import concurrent.futures
import os
import shutil
import sqlite3
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import difftest  # noqa: E402
import querygen  # noqa: E402

# A query script compiles some twenty query blocks: about 5 s alone, more
# on a loaded machine.
difftest.SCRIPT_SECONDS = 20


class Case:
    def __init__(self, name, script):
        self.name, self.script = name, script


def sqlite_check(script):
    """Queries whose model rows sqlite3 answers otherwise (a fault of the model)."""
    t = script.tables
    if t.nans:
        return 0, []  # sqlite3 stores a NaN as NULL
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE stock (id INTEGER, a INTEGER, b INTEGER, d REAL, f INTEGER, s TEXT, oid INTEGER)")
    db.execute("CREATE TABLE owners (id INTEGER, lvl INTEGER, name TEXT)")
    t = script.tables
    for o in t.owners:
        db.execute("INSERT INTO owners VALUES (?, ?, ?)", (o["id"], o["lvl"], o["name"]))
    for it in t.items:
        db.execute("INSERT INTO stock VALUES (?, ?, ?, ?, ?, ?, ?)", (it["id"], it["a"], it["b"], it["d"], int(it["f"]),
                                                                      it["s"], it["owner"]["id"] if it["owner"] else None))
    problems = []
    checked = 0
    for q in script.queries:
        if q.grouped or q.distinct or q.exp[0] != "rows" or q.where is None or not q.where.sql_safe:
            continue
        if any(not c.sql_safe for c in q.cols) or q.source != "items":
            continue
        # Only the where is compared: the row ids it keeps, in id order.
        sql = "SELECT x.id FROM stock x WHERE %s ORDER BY x.id" % q.where.sql()
        try:
            got = [r[0] for r in db.execute(sql)]
        except (sqlite3.Error, OverflowError):
            continue
        envs = querygen.truth_rows(q.envs(), q.where)
        want = sorted(e["x"]["id"] for e in envs)
        checked += 1
        if got != want:
            where = " ".join(l.strip() for l in q.where_lines([q.where]))
            problems.append("q%d %s: model %s, sqlite3 %s" % (q.index, where, want, got))
    return checked, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--seed", default=os.environ.get("ZOLV_QDIFF_SEED", "30000"))
    parser.add_argument("--scripts", type=int, default=int(os.environ.get("ZOLV_QDIFF_SCRIPTS", "20")))
    parser.add_argument("--queries", type=int, default=8)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--per-list", type=int, default=10)
    parser.add_argument("--only", type=int)
    parser.add_argument("--work")
    parser.add_argument("--executables", action="store_true")
    parser.add_argument("--cached", action="store_true")
    parser.add_argument("--sqlite", action="store_true")
    args = parser.parse_args()
    zolvw = os.path.abspath(args.zolvw)
    work = args.work or tempfile.mkdtemp(prefix="zolv-querydiff-")
    os.makedirs(work, exist_ok=True)
    indices = [args.only] if args.only is not None else range(args.scripts)
    cases = []
    for i in indices:
        script = querygen.Script("%s-%d" % (args.seed, i), args.queries)
        case = Case("q%d" % i, script)
        with open(os.path.join(work, case.name + ".zv"), "w") as f:
            f.write(script.zv())
        cases.append(case)
    failures = []
    sqlite_checked = 0
    if args.sqlite:
        for c in cases:
            n, problems = sqlite_check(c.script)
            sqlite_checked += n
            failures += [(c, "sqlite3", p) for p in problems]
    lists = [cases[k:k + args.per_list] for k in range(0, len(cases), args.per_list)]

    def judge_all(results, label):
        for c in cases:
            out, error, _ = results[c.name]
            problems = querygen.judge(c.script, out)
            if error is not None:
                problems.insert(0, "ended with %s: %s" % error)
            for p in problems[:3]:
                failures.append((c, label, p))

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = {}
        for part in pool.map(lambda k: difftest.run_list(zolvw, lists[k], work, k), range(len(lists))):
            results.update(part)
        judge_all(results, "zolvw")
        if args.cached:
            results = {}
            for part in pool.map(lambda k: difftest.run_list(zolvw, lists[k], work, k, again=True), range(len(lists))):
                results.update(part)
            judge_all(results, "cached")
        if args.executables:
            results = dict(zip([c.name for c in cases],
                               pool.map(lambda c: difftest.run_executable(zolvw, c, work), cases)))
            judge_all(results, "executable")
    sections = sum(len(c.script.sections()) for c in cases)
    for c, label, p in failures:
        print("MISMATCH %s (%s, seed %s-%s): %s" % (c.name, label, args.seed, c.name[1:], p))
    print("%d scripts, %d queries, %d shapes run%s%s%s; %d mismatches" % (
        len(cases), sum(len(c.script.queries) for c in cases), sections,
        ", cached" if args.cached else "", ", as executables" if args.executables else "",
        ", %d wheres checked against sqlite3" % sqlite_checked if args.sqlite else "", len(failures)))
    if failures:
        print("reproduce: %s %s --zolvw %s --seed %s --only N --work DIR" % (sys.executable, __file__, args.zolvw, args.seed))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
