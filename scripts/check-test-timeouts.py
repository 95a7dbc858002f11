#!/usr/bin/env python3
"""Fails when a CTest test of a build folder has no time-out of its own.

  check-test-timeouts.py --ctest CTEST --build DIR

A test without a TIMEOUT property that hangs waits for CTest's default of
1,500 seconds and then fails without saying which wait it was; with one it
fails after a few times its normal length, under its own name. The tests are
read as CTest itself lists them (--show-only=json-v1), so those that a test
binary's cases add when it is built are checked too. Every test without a
positive TIMEOUT is named; the exit code is 1 when there is one.
"""
import argparse
import json
import subprocess
import sys


def tests_without_timeout(listing):
    missing = []
    for test in listing.get("tests", []):
        properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
        timeout = properties.get("TIMEOUT")
        if not isinstance(timeout, (int, float)) or timeout <= 0:
            missing.append(test["name"])
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    shown = subprocess.run([args.ctest, "--test-dir", args.build, "--show-only=json-v1"], capture_output=True,
                           text=True)
    if shown.returncode != 0:
        sys.stderr.write(shown.stderr)
        print(f"error: ctest could not list the tests of {args.build}")
        return 1
    listing = json.loads(shown.stdout)
    missing = tests_without_timeout(listing)
    for name in missing:
        print(f"error: the test {name} has no TIMEOUT property: give it a few times its normal length")
    print(f"{len(listing.get('tests', []))} tests, {len(missing)} without a time-out")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
