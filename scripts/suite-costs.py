#!/usr/bin/env python3
"""Brings tests/suite-costs.txt up to date from a test run's CTest log.

    scripts/suite-costs.py LASTTEST_LOG [COSTS_FILE]

LASTTEST_LOG is Testing/Temporary/LastTest.log of a run of scripts/test.sh on two cores (the test
script's CTest folder, which it names at its end). Every test the file names takes the seconds it
took in that run; every end-to-end check ("plugin.<name>": the scripts and the renderer's checks),
which runs in a process of its own, is named once it took at least MIN_SECONDS, so that CTest
starts it among the first rather than last. The GoogleTest suites the file names stay the ones it
names: naming another would change which suites share a process.

A test whose entry in the log has no time (one that crashed or was cut short) keeps the seconds
the file gave it. The file's comment lines stay: those above its first entry at its head, every
other one above the entry it stood above (the entries are sorted by their seconds), and those
after its last entry at its end."""

import re
import sys

MIN_SECONDS = 3.0

ENTRY_START = re.compile(r"^\d+/\d+ Testing: (\S+)$", re.M)
TEST_TIME = re.compile(r"^Test time = +([\d.]+) sec$", re.M)


def run_times(log_path):
    """Each test's seconds, read from its own entry alone: the text from its "Testing:" line to
    the next one."""
    text = open(log_path, encoding="utf-8", errors="replace").read()
    starts = list(ENTRY_START.finditer(text))
    times = {}

    for index, start in enumerate(starts):
        end = starts[index + 1].start() if index + 1 < len(starts) else len(text)
        time = TEST_TIME.search(text, start.end(), end)
        if time:
            times[start.group(1)] = float(time.group(1))

    return times


def read_costs(costs_path):
    """The file's head (its comment lines above the first entry), its entries as (name, seconds,
    the comment lines above it) and its tail (the comment lines after the last entry)."""
    header, entries, pending = [], [], []

    for line in open(costs_path, encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            (pending if entries else header).append(line)
            continue
        name, seconds = line.split()[:2]
        entries.append((name, float(seconds), pending))
        pending = []

    return header, entries, pending


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    times = run_times(sys.argv[1])
    costs_path = sys.argv[2] if len(sys.argv) > 2 else "tests/suite-costs.txt"

    header, entries, tail = read_costs(costs_path)
    costs = {name: (times.get(name, seconds), comments) for name, seconds, comments in entries}

    for name, seconds in times.items():
        if name.startswith("plugin.") and name not in costs and seconds >= MIN_SECONDS:
            costs[name] = (seconds, [])

    with open(costs_path, "w", encoding="utf-8") as out:
        out.writelines(header)
        for name, (seconds, comments) in sorted(costs.items(), key=lambda item: (-item[1][0], item[0])):
            out.writelines(comments)
            out.write(f"{name} {seconds:.2f}\n")
        out.writelines(tail)


if __name__ == "__main__":
    main()
