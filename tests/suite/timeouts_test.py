#!/usr/bin/env python3
"""Every test of the suite has a TIMEOUT of its own: a test that hangs fails on its own,
instead of holding the whole run until ctest's default."""
import json
import subprocess
import sys


def main() -> int:
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    without = [test["name"] for test in tests
               if not any(p["name"] == "TIMEOUT" for p in test.get("properties", []))]
    for name in without:
        print(f"{name}: sin TIMEOUT")
    print(f"{len(tests)} pruebas, {len(without)} sin TIMEOUT")
    return 1 if without or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
