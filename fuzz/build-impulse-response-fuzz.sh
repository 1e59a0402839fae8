#!/usr/bin/env bash
# Builds the libFuzzer target for the impulse-response reader with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer (JUCE's audio format readers compiled in and instrumented), and the
# program that writes its seed corpus, into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/impulse-response" -B "$out/impulse-response-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/impulse-response-build" -j3

echo "built $out/impulse-response-fuzz and $out/make-impulse-response-seeds"
