#!/usr/bin/env bash
# Builds the libFuzzer target for the delay-line effects' state and parameter setters with clang
# 14, AddressSanitizer and UndefinedBehaviorSanitizer (the JUCE modules the rack-module base needs
# compiled in and instrumented), into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/delay-line-effects" -B "$out/delay-line-effects-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/delay-line-effects-build" -j3

echo "built $out/delay-line-effects-fuzz"
