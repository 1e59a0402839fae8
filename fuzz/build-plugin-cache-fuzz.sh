#!/usr/bin/env bash
# Builds the libFuzzer target for the plug-in cache reader with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer (JUCE's modules compiled in and instrumented), into the given folder
# (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/plugin-cache" -B "$out/plugin-cache-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/plugin-cache-build" -j3

echo "built $out/plugin-cache-fuzz"
