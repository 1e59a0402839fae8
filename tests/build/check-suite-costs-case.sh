#!/usr/bin/env bash
# The tests of scripts/suite-costs.py: it brings a copy of the fixture costs file
# (tests/build/suite-costs/suite-costs.txt) up to date from a fixture CTest log and passes when the
# result is tests/build/suite-costs/expected.txt. The log holds a test that crashed (its entry has
# no "Test time" line: it keeps the seconds the file gave it, not the next test's), an end-to-end
# check the file names, one it does not name that took long enough to be named, and one too short
# to be; the file holds comments above its first entry, above a later entry and after its last.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fixtures="$root/tests/build/suite-costs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp "$fixtures/suite-costs.txt" "$work/suite-costs.txt"
if ! python3 "$root/scripts/suite-costs.py" "$fixtures/LastTest.log" "$work/suite-costs.txt"; then
    echo "check-suite-costs-case: scripts/suite-costs.py failed"
    exit 1
fi
if ! diff -u "$fixtures/expected.txt" "$work/suite-costs.txt"; then
    echo "check-suite-costs-case: the costs file differs from the expected one (above)"
    exit 1
fi
echo "check-suite-costs-case: the costs file is the expected one"
