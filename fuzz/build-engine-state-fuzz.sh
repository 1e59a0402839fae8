#!/usr/bin/env bash
# Builds the libFuzzer target for the engine instruments' state reader with clang 14,
# AddressSanitizer and UndefinedBehaviorSanitizer (JUCE's core module compiled in and
# instrumented), into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/engine-state" -B "$out/engine-state-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/engine-state-build" -j3

echo "built $out/engine-state-fuzz"
