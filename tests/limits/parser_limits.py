#!/usr/bin/env python3
"""Generated sources at the parser's limits, each parsed by zolv-parse-check
under a 256 MB address-space limit (some of them on a small stack): every one must end within seconds of CPU
time, either parsed ("ok") or refused with the nesting message, never by a
signal. The bound is on the process's CPU time (the kernel stops it there),
not on wall time, which a loaded machine stretches; a far longer wall-time
limit only ends a run that waits without computing.

  parser_limits.py [--address-sanitizer] PARSE_CHECK_BINARY

With --address-sanitizer (a tool built with AddressSanitizer, whose shadow
memory alone reserves terabytes of address space) the memory bound is the
sanitizer's own limit on resident memory, four times the address-space
limit (guard zones and freed blocks held back count too); each case has
three times as much CPU time, and a stack eight times the usual 8 MB (sanitized
frames hold guard zones around their locals); the long-name cases are
shorter (see cases).
"""
import concurrent.futures, os, resource, signal, subprocess, sys, tempfile, time

ADDRESS_SPACE = 256 * 1024 * 1024
SECONDS = 20  # of CPU time
WALL_SECONDS = 120
SANITIZED_MEMORY_FACTOR = 4
SANITIZED_TIME_FACTOR = 3
SANITIZED_STACK = 8 * 8 * 1024 * 1024
NESTED = "Expression is nested too deeply"


def elif_chain(clauses):
    lines = ["def pick(x as Int) as Int:", "    if x == 0:", "        return 0"]
    for i in range(1, clauses):
        lines += [f"    elif x == {i}:", f"        return {i}"]
    lines += ["    else:", "        return -1", ""]
    return "\n".join(lines)


def nested(depth, header, innermost):
    """depth nested blocks, each opened by header(level), innermost at the bottom."""
    lines = ["    " * level + header(level) for level in range(depth)]
    lines.append("    " * depth + innermost)
    return "\n".join(lines) + "\n"


def nested_defs(depth):
    return nested(depth, lambda level: f"def f{level}():", "return 1")


def nested_classes(depth):
    return nested(depth, lambda level: f"class C{level}:", "x as Int = 1")


def long_package(parts, classes):
    package = ".".join(["a"] * parts)
    body = [f"package {package}", ""]
    for i in range(classes):
        body += [f"class K{i}:", "    x as Int = 1", ""]
    return "\n".join(body), "/".join(["a"] * parts) + "/F.zv"


def long_class_names(parts, classes):
    body = []
    for i in range(classes):
        name = f"k{i}" + "_a" * parts
        body += [f"class {name}:", "    x as Int = 1", ""]
    return "\n".join(body)


# (label, source text, source name or None, expected: "ok", "nested" or "either")
def cases(sanitized):
    # Under a sanitizer the two long-name cases are a quarter as long: their
    # lookups hash every prefix of the name, whose cost the sanitizer's
    # allocator multiplies beyond any bound (the full sizes are the
    # optimised build's to check).
    names = 12_500 if sanitized else 50_000
    parts = 2_000 if sanitized else 8_000
    yield "30,000 elif clauses", elif_chain(30_000), None, "ok"
    yield "100,000 nested parentheses", "x = " + "(" * 100_000 + "1" + ")" * 100_000 + "\n", None, "nested"
    yield "100,000 nested list brackets", "x = " + "[" * 100_000 + "1" + "]" * 100_000 + "\n", None, "nested"
    yield "100,000 nested calls", "x = " + "f(" * 100_000 + "1" + ")" * 100_000 + "\n", None, "nested"
    yield "100,000 prefix operators", "x = " + "-" * 100_000 + "1\n", None, "either"
    yield f"a member chain of {names:,} names", "x = a" + ".b" * names + "\n", None, "either"
    text, name = long_package(parts, 20)
    yield f"a package of {parts:,} parts and 20 classes", text, name, "ok"
    yield "20 class names of 4,000 '_a' parts", long_class_names(4_000, 20), None, "ok"
    yield "800 nested classes", nested_classes(800), None, "ok"
    yield "3,000 nested classes", nested_classes(3_000), None, "nested"
    yield "800 nested functions", nested_defs(800), None, "ok"
    yield "3,000 nested functions", nested_defs(3_000), None, "nested"


# (label, source text, expected, stack size in bytes): the limits hold on a
# small stack too, as they must with the several times larger frames of an
# unoptimised build: the nesting that does not fit is refused, never a crash.
def small_stack_cases():
    yield "800 nested classes on a 1 MB stack", nested_classes(800), "nested", 1024 * 1024
    yield "150 nested classes on a 1 MB stack", nested_classes(150), "ok", 1024 * 1024
    yield "3,000 nested functions on a 256 KB stack", nested_defs(3_000), "nested", 256 * 1024
    yield "900 nested parentheses on a 256 KB stack", "x = " + "(" * 900 + "1" + ")" * 900 + "\n", "nested", 256 * 1024
    yield "900 nested list brackets on a 256 KB stack", "x = " + "[" * 900 + "1" + "]" * 900 + "\n", "nested", 256 * 1024


def limit_cpu_time(seconds):
    """SIGXCPU at the limit, SIGKILL a second later."""
    resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 1))


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def limit_stack(size):
    hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
    size = size if hard == resource.RLIM_INFINITY else min(size, hard)
    resource.setrlimit(resource.RLIMIT_STACK, (size, hard))


def sanitized_stack():
    limit_stack(SANITIZED_STACK)


def run_limited(command, folder, limit, environment):
    """Runs command with its output in files of folder: (exit code or None,
    standard output, the end of standard error, CPU seconds of the process)."""
    out_path, err_path = os.path.join(folder, "stdout"), os.path.join(folder, "stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen(command, stdout=out, stderr=err, preexec_fn=limit, env=environment)
    deadline = time.monotonic() + WALL_SECONDS
    while True:
        pid, status, used = os.wait4(proc.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() > deadline:
            proc.kill()
            os.wait4(proc.pid, 0)
            return None, f"no end within {WALL_SECONDS} s of wall time", "", 0.0
        time.sleep(0.01)
    proc.returncode = os.waitstatus_to_exitcode(status)
    with open(out_path, "rb") as f:
        outcome = f.read().decode("utf-8", "replace").strip()
    with open(err_path, "rb") as f:
        errors = f.read().decode("utf-8", "replace")[-400:]
    return proc.returncode, outcome, errors, used.ru_utime + used.ru_stime


def main():
    arguments = sys.argv[1:]
    sanitized = arguments[:1] == ["--address-sanitizer"]
    if sanitized:
        arguments = arguments[1:]
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    tool = os.path.abspath(arguments[0])
    environment = dict(os.environ)
    cpu_limit = SECONDS
    limit_memory = limit_address_space
    if sanitized:
        rss_mb = SANITIZED_MEMORY_FACTOR * ADDRESS_SPACE // (1024 * 1024)
        options = environment.get("ASAN_OPTIONS", "")
        environment["ASAN_OPTIONS"] = (options + ":" if options else "") + f"hard_rss_limit_mb={rss_mb}"
        cpu_limit = SECONDS * SANITIZED_TIME_FACTOR
        limit_memory = sanitized_stack

    def limit():
        limit_memory()
        limit_cpu_time(cpu_limit)
    def run_case(directory, index, case):
        label, text, name, expected, stack = case
        limit_case = limit
        if stack:
            # A sanitized build's frames hold guard zones: its stack grows as the usual one does.
            stack_size = stack * (SANITIZED_STACK // (8 * 1024 * 1024) if sanitized else 1)
            def limit_case():
                limit()
                limit_stack(stack_size)
        folder = os.path.join(directory, str(index))
        os.mkdir(folder)
        path = os.path.join(folder, "Source.zv")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        command = [tool] + (["--name", name] if name else []) + [path]
        code, outcome, errors, seconds = run_limited(command, folder, limit_case, environment)
        if code == -signal.SIGXCPU or (code == -signal.SIGKILL and seconds >= cpu_limit):
            outcome = f"more than {cpu_limit} s of CPU time"
        parsed = code == 0 and outcome == "ok"
        refused = code == 1 and outcome.endswith(": " + NESTED)
        good = {"ok": parsed, "nested": refused, "either": parsed or refused}[expected]
        short = outcome if len(outcome) < 160 else outcome[:80] + " ... " + outcome[-60:]
        report = f"{'PASS' if good else 'FAIL'} {label}: exit {code}, {seconds:.2f} s of CPU, {short}"
        if not good and errors:
            report += "\n    " + errors
        return good, report

    # The cases run side by side, one per usable core (each has its own CPU
    # and memory limits), and report in order.
    all_cases = [case + (None,) for case in cases(sanitized)]
    all_cases += [(label, text, None, expected, stack) for label, text, expected, stack in small_stack_cases()]
    with tempfile.TemporaryDirectory(prefix="zolv-limits-") as directory:
        workers = max(1, min(len(all_cases), len(os.sched_getaffinity(0))))
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            results = list(pool.map(lambda item: run_case(directory, *item), enumerate(all_cases)))
    failed = 0
    for good, report in results:
        print(report)
        failed += 0 if good else 1
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
