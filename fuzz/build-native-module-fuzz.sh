#!/usr/bin/env bash
# Builds the libFuzzer targets of the native effect modules' readers (state blocks, module file
# checks, panel records) with clang 14, AddressSanitizer and UndefinedBehaviorSanitizer (JUCE's
# core module compiled in and instrumented), into the given folder (default: build-fuzz).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/build-fuzz}" && cd "${1:-$root/build-fuzz}" && pwd)"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz/native-modules" -B "$out/native-modules-build" -G Ninja \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out" > /dev/null
cmake --build "$out/native-modules-build" -j3

echo "built $out/native-module-state-fuzz, $out/native-module-file-fuzz and $out/panel-records-fuzz"
