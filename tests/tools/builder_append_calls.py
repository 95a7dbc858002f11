#!/usr/bin/env python3
"""zolvw -c of a program whose functions append to builders; llvm-objdump's
relocations say which runtime functions and methods each function calls. A
plain literal appended to a builder whose declared class is StringBuilder or
StringBuilderSync is written by the site itself (it reads the runtime's
threads flag and trusted block) or else goes to the runtime's in-place
append where the site finds the library's own append, which is kept for a
piece that does not fit; a literal longer than the site writes goes to the
runtime's in-place append alone. A String value goes to the runtime's
in-place append of a text, an Int to its append of an Int's text, the
library's append kept for the rest. Any other
piece, and a receiver of a class that overrides append, calls the method the
site finds, as ever.

  builder_append_calls.py --zolvw BIN --objdump LLVM_OBJDUMP
"""
import argparse, os, re, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

PROGRAM = '''class Own extends StringBuilder:
    append(value as Object) as StringBuilder:
        return super.append(value)

def literal(sb as StringBuilder) as StringBuilder:
    return sb.append("é€")

def literalSync(sb as StringBuilderSync) as StringBuilderSync:
    return sb.append("ab")

def variable(sb as StringBuilder, piece as String) as StringBuilder:
    return sb.append(piece)

def formatted(sb as StringBuilder, n as Int) as StringBuilder:
    return sb.append(f"{n}")

def longLiteral(sb as StringBuilder) as StringBuilder:
    return sb.append("0123456789012345678901234567890123456789012345678901234567890123456789")

def number(sb as StringBuilder, n as Int) as StringBuilder:
    return sb.append(n)

def longNumber(sb as StringBuilder, n as Long) as StringBuilder:
    return sb.append(n)

def overriding(o as Own) as StringBuilder:
    return o.append("x")

print(literal(StringBuilder()).size, literalSync(StringBuilderSync()).size, variable(StringBuilder(), "é").size)
print(formatted(StringBuilder(), 12).size, overriding(Own()).size)
print(longLiteral(StringBuilder()).size, number(StringBuilder(), -345).size, longNumber(StringBuilder(), 12).size)
'''

IN_PLACE = "Zolv_stringBuilderAppendInPlace"
RESOLVE = "Zolv_resolveVirtualMethodAtSite"
APPEND_TEXT = "Zolv_stringBuilderAppendText"
APPEND_INT = "Zolv_stringBuilderAppendInt"
TRUSTED = "Zolv_stringBuilderTrustedBlocks"
THREADS = "Zolv_runtimeThreadsStarted"
# function: (symbols it must call, symbols it must not)
EXPECTED = {
    "literal": ({RESOLVE, IN_PLACE, TRUSTED, THREADS, "__zolv_m_zolv_StringBuilder_append"}, {APPEND_TEXT}),
    "literalSync": ({RESOLVE, IN_PLACE, TRUSTED, THREADS, "__zolv_m_zolv_StringBuilderSync_append"}, {APPEND_TEXT}),
    "variable": ({RESOLVE, APPEND_TEXT, "__zolv_m_zolv_StringBuilder_append"}, {IN_PLACE, TRUSTED}),
    "formatted": ({RESOLVE, APPEND_TEXT, "__zolv_m_zolv_StringBuilder_append"}, {IN_PLACE, TRUSTED}),
    "longLiteral": ({RESOLVE, IN_PLACE, "__zolv_m_zolv_StringBuilder_append"}, {APPEND_TEXT, TRUSTED}),
    "number": ({RESOLVE, APPEND_INT, "__zolv_m_zolv_StringBuilder_append"}, {IN_PLACE, APPEND_TEXT, TRUSTED}),
    "longNumber": ({RESOLVE}, {IN_PLACE, APPEND_TEXT, APPEND_INT, TRUSTED, "__zolv_m_zolv_StringBuilder_append"}),
    "overriding": ({RESOLVE}, {IN_PLACE, APPEND_TEXT, TRUSTED, "__zolv_m_zolv_StringBuilder_append"}),
}


def called_symbols(listing):
    calls, current = {}, None
    for line in listing.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if header:
            current = header.group(1)
            calls.setdefault(current, set())
            continue
        relocation = re.search(r"R_X86_64_\w+\s+([A-Za-z_$][\w$.]*)", line)
        if relocation and current is not None:
            calls[current].add(relocation.group(1))
    return calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    parser.add_argument("--objdump", required=True)
    args = parser.parse_args()
    zolvw = os.path.abspath(args.zolvw)
    tmp = os.path.realpath(tempfile.mkdtemp(prefix="zolv-builder-calls-"))
    problems = []
    try:
        with open(os.path.join(tmp, "app.zv"), "w", encoding="utf-8") as f:
            f.write(PROGRAM)
        env = dict(os.environ, HOME=tmp, ZOLV_CACHE_HOME=os.path.join(tmp, ".cache"))
        seed_cache_home(zolvw, env["ZOLV_CACHE_HOME"], tmp)
        built = subprocess.run([zolvw, "-c", "-o", "app.o", "app.zv"], cwd=tmp, env=env, capture_output=True,
                               text=True, timeout=240)
        if built.returncode != 0:
            print(f"zolvw -c failed ({built.returncode}):\n{built.stdout}{built.stderr}")
            return 1
        listing = subprocess.run([args.objdump, "-dr", "--no-show-raw-insn", os.path.join(tmp, "app.o")],
                                 capture_output=True, text=True, timeout=120)
        if listing.returncode != 0:
            print(f"llvm-objdump failed ({listing.returncode}):\n{listing.stderr}")
            return 1
        calls = called_symbols(listing.stdout)
        for function, (required, forbidden) in EXPECTED.items():
            if function not in calls:
                problems.append(f"{function}: not in the object")
                continue
            for symbol in sorted(required - calls[function]):
                problems.append(f"{function}: does not call {symbol}")
            for symbol in sorted(forbidden & calls[function]):
                problems.append(f"{function}: calls {symbol}")
        ran = subprocess.run([zolvw, "app.zv"], cwd=tmp, env=env, capture_output=True, text=True, timeout=240)
        if ran.returncode != 0 or ran.stdout != "2 2 1\n2 1\n70 4 2\n":
            problems.append(f"the program gave ({ran.returncode}) {ran.stdout!r} {ran.stderr!r}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
