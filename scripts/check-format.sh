#!/usr/bin/env bash
# Checks that every C++ source of the repository is formatted as .clang-format says, and names
# the files that are not. scripts/check-format.sh --fix formats them in place instead. One
# clang-format process reads every file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
formatter="$(command -v clang-format-14 || command -v clang-format || true)"

if [[ -z "$formatter" ]]; then
    echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi

cd "$root"
mapfile -d '' files < <(find src tests tools bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null)

if [[ "${1:-}" == "--fix" ]]; then
    "$formatter" -i "${files[@]}"
    exit 0
fi

# --dry-run names each place that differs as "FILE:LINE:COL: error: code should be clang-formatted".
status=0
report="$("$formatter" --dry-run -Werror "${files[@]}" 2>&1)" || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<< "$report" | sort -u)

if [[ ${#unformatted[@]} -gt 0 ]]; then
    printf 'check-format: not formatted: %s\n' "${unformatted[@]}"
    echo "check-format: run scripts/check-format.sh --fix"
    exit 1
fi
if [[ $status -ne 0 ]]; then
    printf '%s\n' "$report" >&2
    echo "check-format: clang-format failed (status $status)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
