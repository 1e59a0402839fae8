#!/usr/bin/env bash
# Builds the libFuzzer target for .tabfx song and sample-bank files with clang 14,
# AddressSanitizer and UndefinedBehaviorSanitizer (JUCE's audio format readers compiled in and
# instrumented), into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/tabfx" -B "$out/tabfx-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/tabfx-build" -j2

echo "built $out/tabfx-fuzz"
