#!/usr/bin/env bash
# One case of the layer check's own tests: runs scripts/check-layers.sh on a fixture source tree
# (tests/build/layers/FIXTURE, a Layers.txt and a few one-line headers) and passes when the check
# ends with the expected status and prints the expected line.
#
#   tests/build/check-layers-case.sh FIXTURE STATUS LINE
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fixture="$root/tests/build/layers/$1"
expected_status="$2"
expected_line="$3"

output="$("$root/scripts/check-layers.sh" "$fixture" 2>&1)"
status=$?
printf '%s\n' "$output"

if [[ $status -ne $expected_status ]]; then
    echo "check-layers-case: $1: the check ended with status $status, not $expected_status"
    exit 1
fi
if ! grep -qxF -- "$expected_line" <<< "$output"; then
    echo "check-layers-case: $1: the check did not print: $expected_line"
    exit 1
fi
echo "check-layers-case: $1: status $status with the expected line"
