#!/usr/bin/env bash
# Sets up, builds with the sanitized test cores, and runs every test (GUI tests on a virtual
# display): the tests on the AddressSanitizer/UBSan core, and those that may start threads again
# on the ThreadSanitizer core (tsan.*). Then a short pass of every fuzz target (scripts/fuzz.sh,
# PELVANORE_CI_FUZZ_SECONDS each, 0 to leave it out): a finding fails the run and names its
# reproducer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVANORE_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DPELVANORE_SANITIZE_TESTS=ON -DPELVANORE_TSAN_TESTS=ON

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY="$display"

# Tests write settings and user folders into a home of their own.
test_home="$(mktemp -d)"
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

fuzz_seconds="${PELVANORE_CI_FUZZ_SECONDS:-20}"
if [ "$fuzz_seconds" -gt 0 ]; then
    "$root/scripts/fuzz.sh" --seconds "$fuzz_seconds" --build-dir "$build-fuzz"
fi
