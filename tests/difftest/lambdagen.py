#!/usr/bin/env python3
"""Random expressions written twice in one script, once as a function body
and once as a lambda body, and the two answers compared.

Each case is an expression of generator.py's (numbers of every width with
their wrap and rounding, texts, f-strings with formats, lists, maps, sets,
conversions, raising operations), or a collection literal of every kind
over such expressions, or a use of the script's own classes and generic
class (overloaded methods, static methods and functions among them, each
chosen by its argument's type), or an f-string of values typed Object and of Strings that may hold
null, with widths and alignments, or an operation on numbers of two widths,
or a member of the script's class read from a value that may be null. The expression reads parameters, module variables, a parameter and
a local of the function that makes the lambda, and the lambda is called
directly, from a variable, from a field, from a map or through a generic
function; the function twin takes the same values. A lambda may instead be
made by a method of a class that holds the captured value as a field (its
twin a method of the class), or in a loop whose variable is the captured
value, kept in a typed list and called after the loop. An error either one
raises is caught by the caller and printed.

The two answers of a case must be equal. A lambda body may instead be
refused when the script is compiled: the message must then name the line
and column of the lambda's case, and neither the message nor the frame may
show an internal name (the case is then left out and the script compiled
again without it).

    lambdagen.py --zolvw build/bin/zolvw --seed 1 --cases 2000 --mode mixed
"""

import argparse
import os
import random
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generator  # noqa: E402
from program import BOOL, DBL, INT, LONG, STR, VarInfo, List, is_fn, ztype  # noqa: E402
from scriptrunner import MODES, run  # noqa: E402

CALL_FORMS = ["direct", "variable", "field", "map", "generic"]
# Forms drawn from each case's own stream, so that the cases of a seed keep
# their expressions: a lambda made by a method of a class that holds the
# captured value as a field (read by its bare name, as the method twin reads
# it), and one made in a loop whose variable is the captured value, kept in
# a typed list and called after the loop.
OWN_STREAM_FORMS = ["method", "loop"]
# (written prefix, opening, closing): the collection literals a case may wrap
# its expressions in.
LITERAL_FORMS = [("", "[", "]"), ("i:", "[", "]"), ("f:", "[", "]"), ("fs:", "[", "]"), ("l:", "[", "]"),
                 ("s:", "[", "]"), ("ls:", "[", "]"), ("", "{", "}"), ("", "(", ")")]
STORED_BACK = re.compile(r"\b[a-z]\w*\.(upper|lower|capitalize|title|trim|ltrim|rtrim|removeAccents)\(\)")
# Where a compile error is shown: "at NAME(FILE [column C, line L])".
FRAME = re.compile(r"^\s+at (.*)\((\S+) \[column (\d+), line (\d+)\]\)$")

PRELUDE = """import zolv.collections

class Tally:
    count as Int
    label as String
    Tally(count as Int, label as String):
        this.count = count
        this.label = label
    twice() as Int:
        return count * 2
    toString() as String:
        return label + "#" + String(count)
    show(x as Int) as String:
        return "i" + String(x + count)
    show(x as Long) as String:
        return "l" + String(x)
    show(x as Double) as String:
        return "d" + String(x)
    show(x as String) as String:
        return "s" + x + label
    show(x as Boolean) as String:
        return "b" + String(x)
    static tag(x as Int) as Int:
        return x + 1
    static tag(x as String) as String:
        return x + "+"

class Wide extends Tally:
    Wide(count as Int):
        super(count, "w")
    show(x as Long) as String:
        return "wl" + String(x)

def fmt(x as Int) as Int:
    return x * 2
def fmt(x as String) as String:
    return "<" + x + ">"
def fmt(x as Double) as Double:
    return x / 2.0

shared as Tally = Wide(4)

class Box<T>:
    item as T
    Box(item as T):
        this.item = item
    get() as T:
        return item

def apply2<A, B, R>(fn as (A, B) -> R, a as A, b as B) as R:
    return fn(a, b)
"""


class Case:
    """One case: its parameters (name, type, argument text), the values its
    maker captures, its expression and result type, and how it is called."""

    def __init__(self, number, rng):
        self.number = number
        self.seed = rng.randrange(1 << 30)
        self.form = rng.choice(CALL_FORMS)
        self.kind = rng.choice(["expression"] * 6 + ["literal"] * 3 + ["class"] * 2 + ["format"])
        own = random.Random("form:%d" % self.seed)
        if own.random() < 0.3:
            self.form = own.choice(OWN_STREAM_FORMS)
        # numbers of two widths in one operation, and members of values that
        # may be null, from the case's own stream too
        if own.random() < 0.2:
            self.kind = own.choice(["mixed", "mixed", "nullable"])
        self.lines = {}


def text_of(t):
    return ztype(t)


def argument_text(gen, t):
    return gen.literal(t, force=True).zv()


def make_case(number, rng):
    case = Case(number, rng)
    gen = generator.Generator(case.seed)
    gen.push()
    k = number
    # The lambda's own parameters and what it captures: a module variable, a
    # parameter and a local of the function that makes it.
    params = [VarInfo("p%d_%d" % (k, i), gen.prim_type()) for i in range(2)]
    module = VarInfo("m%d" % k, gen.prim_type())
    outer = VarInfo("c%d" % k, gen.prim_type())
    local = VarInfo("l%d" % k, gen.value_type())
    # (their values are literals, made before any variable is declared)
    case.params = [(v.name, v.t, argument_text(gen, v.t)) for v in params]
    case.module = (module.name, module.t, argument_text(gen, module.t))
    case.outer = (outer.name, outer.t, argument_text(gen, outer.t))
    case.local = (local.name, local.t, argument_text(gen, local.t))
    for v in params + [module, outer, local]:
        gen.declare(v)
    depth = rng.randint(1, 3)
    if case.kind == "expression":
        t = gen.value_type() if rng.random() < 0.3 else gen.prim_type()
        e = gen.expr(t, depth)
        case.body, case.type = e.zv(), text_of(t)
    elif case.kind == "literal":
        prefix, opening, closing = rng.choice(LITERAL_FORMS)
        et = gen.prim_type()
        items = [gen.expr(et, depth - 1).zv() for _ in range(rng.randint(1, 3))]
        if opening == "{" and rng.random() < 0.5:
            items = ["%s: %s" % (gen.literal(STR, force=True).zv(), item) for item in items]
        if opening == "(" and len(items) == 1:
            items.append(gen.expr(gen.prim_type(), 0).zv())
        case.body = prefix + opening + ", ".join(items) + closing
        case.type = "Object"
    elif case.kind == "format":
        # f-strings of values typed Object (formatted as text whatever they
        # hold) and of Strings that may hold null (no text), with widths.
        parts = []
        for _ in range(rng.randint(1, 3)):
            spec = rng.choice(["", ":%d" % rng.randint(1, 9), ":<%d" % rng.randint(1, 9),
                               ":>%d" % rng.randint(1, 9), ":^%d" % rng.randint(1, 9), ":%ds" % rng.randint(1, 9)])
            if rng.random() < 0.6:
                held = gen.expr(gen.prim_type(), depth - 1).zv()
                parts.append("{Box<Object>(%s).get()%s}" % (held, spec))
            else:
                text = "null" if rng.random() < 0.5 else gen.expr(STR, depth - 1).zv()
                parts.append("{Box<String>(%s).get()%s}" % (text, spec))
        case.body, case.type = 'f"[' + "|".join(parts) + ']"', "String"
    elif case.kind == "mixed":
        # an Int, Long or Double beside a number of another width, as
        # compiled code widens them; the result read as an Object
        left, right = rng.sample([INT, LONG, DBL], 2)
        a, b = gen.expr(left, depth - 1).zv(), gen.expr(right, depth - 1).zv()
        op = rng.choice(["+", "-", "*", "/", "//", "%", "<", "<=", "==", "!=", "max", "min"])
        if op in ("max", "min"):
            case.body = "Math.%s(%s, %s)" % (op, a, b)
        else:
            case.body = "(%s) %s (%s)" % (a, op, b)
        case.type = "Object"
    elif case.kind == "nullable":
        # a value of the script's class that may be null: tested, shown,
        # read (a member of null raises in both bodies alike)
        count = gen.expr(INT, depth - 1).zv()
        label = gen.expr(STR, depth - 1).zv()
        held = "Box<Tally>(%s).get()" % ("null" if rng.random() < 0.5 else "Tally(%s, %s)" % (count, label))
        forms = [("%s == null" % held, "Boolean"), ("%s is Tally" % held, "Boolean"),
                 ("String(%s)" % held, "String"), ("%s.count + %s" % (held, count), "Int"),
                 ("%s.label" % held, "String"), ("%s.twice()" % held, "Int"),
                 ("%s.label if %s != null else %s" % (held, held, label), "String")]
        case.body, case.type = rng.choice(forms)
    else:
        count = gen.expr(INT, depth - 1).zv()
        label = gen.expr(STR, depth - 1).zv()
        made = "Tally(%s, %s)" % (count, label)
        boxed = "Box<Int>(%s)" % gen.expr(INT, depth - 1).zv()
        forms = [(made + ".twice()", "Int"), (made + ".count + " + boxed + ".get()", "Int"),
                 ("String(" + made + ")", "String"), (made + ".label + String(" + boxed + ".item)", "String"),
                 ("Box<String>(%s).get()" % label, "String"), ("[%s, %s]" % (made, made), "Object"),
                 ("Box<Tally>(%s).get().count" % made, "Int"),
                 # Application's methods by their bare names
                 ("String(timeNs() > 0) + %s" % label, "String"),
                 ("str(%s) + String(monotonicMs() >= 0.0)" % count, "String")]
        # Overloaded methods, static methods and functions, each called by
        # the overload its argument's type chooses: on a new object, on a
        # module variable typed as the base whose object overrides one of
        # them.
        shown = gen.expr(rng.choice([INT, LONG, DBL, STR, BOOL]), depth - 1).zv()
        tagged_t = rng.choice([INT, STR])
        formatted_t = rng.choice([INT, STR, DBL])
        forms += [(made + ".show(%s)" % shown, "String"), ("shared.show(%s)" % shown, "String"),
                  ("Tally.tag(%s)" % gen.expr(tagged_t, depth - 1).zv(), text_of(tagged_t)),
                  ("fmt(%s)" % gen.expr(formatted_t, depth - 1).zv(), text_of(formatted_t))]
        case.body, case.type = rng.choice(forms)
    gen.pop()
    # A text method called on a String variable stores its result back into
    # the variable in a function's body but not in a lambda's, by design.
    if STORED_BACK.search(case.body):
        return None
    if any(is_fn(t) for _, t, _ in case.params + [case.module, case.outer, case.local]):
        return None
    return case


def case_lines(case):
    """The script lines of one case, the line of its lambda and the line of
    its function twin's return."""
    k = case.number
    pdecl = ", ".join("%s as %s" % (n, text_of(t)) for n, t, _ in case.params)
    ptypes = ", ".join(text_of(t) for _, t, _ in case.params)
    args = ", ".join(a for _, _, a in case.params)
    fn_type = "(%s) -> %s" % (ptypes, case.type)
    mname, mt, mvalue = case.module
    cname, ct, cvalue = case.outer
    lname, lt, lvalue = case.local
    made = "lambda (%s) as %s: %s" % (pdecl, case.type, case.body)
    lines = ["# case %d" % k,
             "%s as %s = %s" % (mname, text_of(mt), mvalue)]
    body = []
    if case.form == "method":
        # the captured value is a field of the maker; the twin is its method
        lines += ["class Maker%d:" % k,
                  "    %s as %s" % (cname, text_of(ct)),
                  "    Maker%d(%s as %s):" % (k, cname, text_of(ct)),
                  "        this.%s = %s" % (cname, cname),
                  "    f(%s) as %s:" % (pdecl, case.type),
                  "        %s as %s = %s" % (lname, text_of(lt), lvalue),
                  "        return %s" % case.body]
        twin_line = len(lines)
        lines += ["    make() as %s:" % fn_type,
                  "        %s as %s = %s" % (lname, text_of(lt), lvalue),
                  "        return " + made]
        lambda_line = len(lines)
        lines.append("def run%d():" % k)
        body += ["mk%d = Maker%d(%s)" % (k, k, cvalue), "g%d = mk%d.make()" % (k, k)]
        twin = "mk%d.f(%s)" % (k, args)
    else:
        lines += ["def f%d(%s as %s, %s) as %s:" % (k, cname, text_of(ct), pdecl, case.type),
                  "    %s as %s = %s" % (lname, text_of(lt), lvalue),
                  "    return %s" % case.body]
        twin_line = len(lines)
        twin = "f%d(%s, %s)" % (k, cvalue, args)
        if case.form == "loop":
            # the loop's variable is the captured value
            lines += ["def run%d():" % k,
                      "    gs%d = ArrayList<%s>()" % (k, fn_type),
                      "    for %s in [%s]:" % (cname, cvalue),
                      "        %s as %s = %s" % (lname, text_of(lt), lvalue),
                      "        gs%d.add(%s)" % (k, made)]
            lambda_line = len(lines)
        else:
            lines += ["def make%d(%s as %s) as %s:" % (k, cname, text_of(ct), fn_type),
                      "    %s as %s = %s" % (lname, text_of(lt), lvalue),
                      "    return " + made]
            lambda_line = len(lines)
            if case.form == "field":
                lines += ["class Hold%d:" % k, "    fn as %s" % fn_type]
            lines.append("def run%d():" % k)
    call = {"direct": "make%d(%s)(%s)" % (k, cvalue, args),
            "variable": "g%d(%s)" % (k, args),
            "method": "g%d(%s)" % (k, args),
            "loop": "gs%d[0](%s)" % (k, args),
            "field": "h%d.fn(%s)" % (k, args),
            "map": 'fm%d["g"](%s)' % (k, args),
            "generic": "apply2(g%d, %s)" % (k, args)}[case.form]
    if case.form not in ("direct", "method", "loop"):
        body.append("g%d = make%d(%s)" % (k, k, cvalue))
    if case.form == "field":
        body += ["h%d = Hold%d()" % (k, k), "h%d.fn = g%d" % (k, k)]
    if case.form == "map":
        body.append('fm%d = {"g": g%d}' % (k, k))
    for tag, expression in (("F", twin), ("L", call)):
        body += ["try:",
                 '    print("%d %s " + str(%s))' % (k, tag, expression),
                 "catch err as Exception:",
                 '    print("%d %s raised " + err.message)' % (k, tag)]
    if case.form == "generic" and len(case.params) != 2:
        return None, 0, 0
    lines += ["    " + line for line in body]
    lines.append("run%d()" % k)
    return lines, lambda_line, twin_line


def write_script(cases):
    """The source of the cases, and for each case its lines' range and lambda line."""
    out = PRELUDE.rstrip("\n").split("\n")
    spans = {}
    for case in cases:
        lines, at, twin = case_lines(case)
        first = len(out) + 1
        spans[case.number] = (first, first + len(lines) - 1, first + at - 1, first + twin - 1)
        out += lines
    return "\n".join(out) + "\n", spans


def compile_error(err):
    """(message, frame name, line, column) of a compile error, else None."""
    lines = err.strip("\n").split("\n")
    if len(lines) < 2 or not lines[0].startswith('Exception in thread "main" '):
        return None
    m = FRAME.match(lines[1])
    if not m:
        return None
    return lines[0][len('Exception in thread "main" '):], m.group(1), int(m.group(4)), int(m.group(3))


def compare(out):
    """The problems of a run's output: each case's two answers must be equal."""
    answers = {}
    last = None
    for line in out.rstrip("\n").split("\n"):
        m = re.match(r"^(\d+) ([FL]) (.*)$", line)
        if m:
            last = answers.setdefault(int(m.group(1)), {}), m.group(2)
            last[0][last[1]] = m.group(3)
        elif last is not None:
            # a text that holds a line break goes on
            last[0][last[1]] += "\n" + line
        elif line:
            answers.setdefault(-1, {}).setdefault("stray", line)
    # An object without a text of its own shows its address; a NaN shows
    # the sign it was computed with, which a constant folded when compiled
    # and the same operation computed when run give differently (in either
    # body), so only NaN is compared.
    for pair in answers.values():
        for tag in pair:
            pair[tag] = re.sub(r"-?nan(\(ind\))?", "nan", re.sub(r"@ 0x[0-9a-f]+", "@ <address>", pair[tag]))
    problems = []
    for number, pair in sorted(answers.items()):
        if number < 0:
            problems.append("stray output: %r" % pair["stray"])
        elif pair.get("F") != pair.get("L"):
            problems.append("case %d\n  function: %r\n  lambda:   %r" % (number, pair.get("F"), pair.get("L")))
    return problems, answers


def main():
    ap = argparse.ArgumentParser(description="function bodies against lambda bodies")
    ap.add_argument("--zolvw", required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=300)
    ap.add_argument("--per-script", type=int, default=40)
    ap.add_argument("--mode", default="mixed", choices=["jit", "cache", "exe", "all", "mixed"],
                    help="mixed: every script under zolvw, every third one from the cache and as -x too")
    ap.add_argument("--keep", help="folder to keep failing scripts in")
    ap.add_argument("--show-refusals", action="store_true", help="print each lambda refused when compiled")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="zolv-lambdagen-")
    env = dict(os.environ)
    env["ZOLV_CACHE_HOME"] = os.path.join(work, "cache")
    zolvw = os.path.abspath(args.zolvw)
    rng = random.Random(args.seed)
    runs = {"jit": 0, "cache": 0, "exe": 0}
    failures, refused, skipped = 0, 0, 0
    try:
        number = 0
        for script in range((args.cases + args.per_script - 1) // args.per_script):
            cases = []
            while len(cases) < min(args.per_script, args.cases - script * args.per_script):
                case = make_case(number, rng)
                number += 1
                if case is not None and case_lines(case)[0] is not None:
                    cases.append(case)
            name = "my-lambda-rules-%d" % script
            path = os.path.join(work, name + ".zv")
            modes = MODES[args.mode] if args.mode != "mixed" else (MODES["all"] if script % 3 == 0 else MODES["jit"])
            failed = False
            # Compiled again without each case whose lambda is refused.
            while cases and not failed:
                source, spans = write_script(cases)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(source)
                rc, out, err = run([zolvw, path], work, env)
                error = compile_error(err) if rc != 0 and not out else None
                if error is None:
                    break
                message, frame, line, column = error
                owner = [c for c in cases if spans[c.number][0] <= line <= spans[c.number][1]]
                problem = None
                if owner and line == spans[owner[0].number][3]:
                    # The function refuses it too: nothing to compare.
                    skipped += 1
                    cases = [c for c in cases if c is not owner[0]]
                    continue
                if not owner or line != spans[owner[0].number][2]:
                    problem = "compile error outside a lambda body"
                elif "__zolv" in message or "__zolv" in frame:
                    problem = "internal name in a refusal"
                if problem:
                    failed = True
                    failures += 1
                    print("FAIL seed %d script %s: %s\n%s" % (args.seed, name, problem, err[-1500:]))
                    break
                refused += 1
                if args.show_refusals:
                    print("refused: %s (at %s)\n  %s" % (message, frame, source.split("\n")[line - 1].strip()))
                cases = [c for c in cases if c is not owner[0]]
            if failed or not cases:
                keep_failure(args, path, failed)
                continue
            for mode in modes:
                if mode == "exe":
                    rc, out, err = run([zolvw, "-x", name + ".zv"], work, env)
                    if rc == 0:
                        rc, out, err = run([os.path.join(work, name)], work, env)
                else:
                    rc, out, err = run([zolvw, name + ".zv"], work, env)
                runs[mode] += len(cases)
                problems, answers = compare(out)
                missing = [c.number for c in cases if set(answers.get(c.number, {})) != {"F", "L"}]
                if rc != 0 or problems or missing:
                    failures += 1
                    print("FAIL seed %d script %s (%s): exit %d\n%s%s\n%s" %
                          (args.seed, name, mode, rc, "\n".join(problems[:5]),
                           "\n  no answers for cases %s" % missing[:5] if missing else "", err[-1500:]))
                    keep_failure(args, path, True)
                    break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("cases run: " + ", ".join("%s %d" % kv for kv in runs.items()) +
          "; lambdas refused when compiled: %d; refused in both bodies: %d; failing scripts: %d" %
          (refused, skipped, failures))
    return 1 if failures else 0


def keep_failure(args, path, failed):
    if failed and args.keep:
        os.makedirs(args.keep, exist_ok=True)
        shutil.copy(path, args.keep)


if __name__ == "__main__":
    sys.exit(main())
