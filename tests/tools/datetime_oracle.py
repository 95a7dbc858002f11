#!/usr/bin/env python3
"""Checks the date and time natives through zolvw against python3.

Random instants of years 1 to 9999 under random offsets: the civil parts
against `datetime`; parts back to instants against `calendar.timegm`;
instants before year 1 (year 0 and negative years) by the round trip through
the parts; the local offset under several TZ values against
`time.localtime().tm_gmtoff`; the clock against two python3 readings.

Usage: datetime_oracle.py --zolvw PATH
"""
import argparse, calendar, datetime, os, random, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from prepared_library import seed_cache_home  # noqa: E402

MIN_MS = int((datetime.datetime(1, 1, 1, tzinfo=datetime.timezone.utc).timestamp() + 86400 * 2) * 1000)
MAX_MS = int((datetime.datetime(9999, 12, 30, tzinfo=datetime.timezone.utc).timestamp()) * 1000)


def zv_list(values):
    return "[" + ", ".join(f"{v}L" if False else str(v) for v in values) + "]"


def run(zolvw, directory, name, text, environment=None):
    path = os.path.join(directory, name)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)
    result = subprocess.run([zolvw, path], capture_output=True, text=True, timeout=300,
                            env=environment if environment is not None else os.environ)
    lines = [line for line in result.stdout.splitlines() if not line.startswith("[zolv] ")]
    return result.returncode, lines, result.stderr


PARTS_SCRIPT = """\
import zolv.time
instants = {instants}
offsets = {offsets}
i = 0
while i < instants.size():
    t = instants[i]
    o = offsets[i]
    print(str(DateTime._year(t, o)) + " " + str(DateTime._month(t, o)) + " " + str(DateTime._day(t, o)) + " " + str(DateTime._hour(t, o)) + " " + str(DateTime._minute(t, o)) + " " + str(DateTime._second(t, o)) + " " + str(DateTime._usecond(t)))
    back = DateTime._epochMillisFromParts(DateTime._year(t, o), DateTime._month(t, o), DateTime._day(t, o), DateTime._hour(t, o), DateTime._minute(t, o), DateTime._second(t, o), DateTime._usecond(t), o)
    print(back)
    i += 1
"""

CLOCK_SCRIPT = """\
import zolv.time

print(DateTime._nowEpochMillis())
print(TimeZone._localOffsetMinutes())
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolvw", required=True)
    zolvw = os.path.abspath(parser.parse_args().zolvw)
    faults = []
    rng = random.Random(20261217)
    instants = [0, -1, 951782400000, 951782400000 + 86400000, 0, 0] + [rng.randint(MIN_MS, MAX_MS) for _ in range(300)]
    offsets = [0, 0, 0, 0, -60, 1500] + [rng.randint(-1440, 1440) for _ in range(300)]
    # Before year 1: checked by the round trip only.
    early = [rng.randint(-400 * 366 * 86400000 * 30, MIN_MS - 86400000 * 3) for _ in range(60)]
    early_offsets = [rng.randint(-1440, 1440) for _ in range(60)]
    with tempfile.TemporaryDirectory() as tmp:
        environment = dict(os.environ, ZOLV_CACHE_HOME=os.path.join(tmp, "cache"))
        seed_cache_home(zolvw, environment["ZOLV_CACHE_HOME"], tmp)
        code, lines, err = run(zolvw, tmp, "parts.zv", PARTS_SCRIPT.format(
            instants=zv_list(instants + early), offsets=zv_list(offsets + early_offsets)), environment)
        if code != 0 or len(lines) != 2 * (len(instants) + len(early)):
            print(f"FAIL: parts script: exit {code}, {len(lines)} lines\n{err}")
            return 1
        for index, (instant, offset) in enumerate(zip(instants + early, offsets + early_offsets)):
            got = lines[2 * index]
            back = int(lines[2 * index + 1])
            if back != instant:
                faults.append(f"round trip of {instant} at offset {offset}: {back}")
            if index >= len(instants):
                continue
            local = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=instant + offset * 60000)
            expected = f"{local.year} {local.month} {local.day} {local.hour} {local.minute} {local.second} " \
                       f"{(instant % 1000) * 1000}"
            if got != expected:
                faults.append(f"parts of {instant} at offset {offset}: got {got!r}, expected {expected!r}")
            stamp = calendar.timegm((local.year, local.month, local.day, local.hour, local.minute, local.second)) * 1000
            if back != stamp - offset * 60000 + instant % 1000:
                faults.append(f"timegm of {instant} at offset {offset}: {back}")
        # The clock and the local offset under several zones.
        for zone in ["UTC", "America/New_York", "Asia/Kolkata"]:
            env = dict(environment, TZ=zone)
            before = int(time.time() * 1000)
            code, lines, err = run(zolvw, tmp, "clock.zv", CLOCK_SCRIPT, env)
            after = int(time.time() * 1000) + 1
            if code != 0 or len(lines) != 2:
                faults.append(f"clock script under {zone}: exit {code}: {err}")
                continue
            if not before - 1 <= int(lines[0]) <= after:
                faults.append(f"nowEpochMillis {lines[0]} outside [{before}, {after}]")
            os.environ["TZ"] = zone
            time.tzset()
            expected = time.localtime().tm_gmtoff // 60
            if int(lines[1]) != expected:
                faults.append(f"local offset under {zone}: got {lines[1]}, expected {expected}")
    for fault in faults[:30]:
        print(fault)
    print(f"{'FAIL' if faults else 'ok'}: date and time oracle, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
