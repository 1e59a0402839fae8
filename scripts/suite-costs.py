#!/usr/bin/env python3
"""Brings tests/suite-costs.txt up to date from a test run's CTest log.

    scripts/suite-costs.py LASTTEST_LOG [COSTS_FILE]

LASTTEST_LOG is Testing/Temporary/LastTest.log of a run of scripts/test.sh on two cores (the test
script's CTest folder, which it names at its end). Every test the file names takes the seconds it
took in that run; every end-to-end check ("plugin.<name>": the scripts and the renderer's checks),
which runs in a process of its own, is named once it took at least MIN_SECONDS, so that CTest
starts it among the first rather than last. The GoogleTest suites the file names stay the ones it
names: naming another would change which suites share a process."""

import re
import sys

MIN_SECONDS = 3.0


def run_times(log_path):
    text = open(log_path, encoding="utf-8", errors="replace").read()
    entries = re.findall(r"\n\d+/\d+ Testing: (\S+)\n.*?Test time = +([\d.]+) sec", text, re.S)
    return {name: float(seconds) for name, seconds in entries}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    times = run_times(sys.argv[1])
    costs_path = sys.argv[2] if len(sys.argv) > 2 else "tests/suite-costs.txt"

    header, costs = [], {}
    for line in open(costs_path, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            if not costs:
                header.append(line)
            continue
        name, seconds = line.split()[:2]
        costs[name] = times.get(name, float(seconds))

    for name, seconds in times.items():
        if name.startswith("plugin.") and name not in costs and seconds >= MIN_SECONDS:
            costs[name] = seconds

    with open(costs_path, "w", encoding="utf-8") as out:
        out.writelines(header)
        for name, seconds in sorted(costs.items(), key=lambda item: (-item[1], item[0])):
            out.write(f"{name} {seconds:.2f}\n")


if __name__ == "__main__":
    main()
