#!/usr/bin/env bash
# Builds the libFuzzer target for SFZ banks (parser, sample loader, voices) with clang 14,
# AddressSanitizer and UndefinedBehaviorSanitizer, JUCE's audio modules compiled in and
# instrumented, into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/sfz-bank" -B "$out/sfz-bank-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/sfz-bank-build" -j2

echo "built $out/sfz-bank-fuzz"
