#!/usr/bin/env bash
# Builds the libFuzzer target for the sampled sounds (readers and sampler voice) with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer (JUCE's audio format readers compiled in and instrumented), into the
# given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/sampled-sound" -B "$out/sampled-sound-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/sampled-sound-build" -j2

echo "built $out/sampled-sound-fuzz"
