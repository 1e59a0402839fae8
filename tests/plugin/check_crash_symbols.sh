#!/usr/bin/env bash
# Checks that each plug-in binary exports the program's own functions, so that the crash log's
# backtrace names them, while JUCE's stay private to the binary.
set -euo pipefail
for binary in "$@"; do
    [ -f "$binary" ] || { echo "no binary at $binary"; exit 1; }
    symbols=$(nm -D --defined-only "$binary")
    if ! grep -q '_ZN17CorvellaInterface11handleCrashEPv' <<<"$symbols"; then
        echo "$binary does not export the program's functions: a crash backtrace would show no names"; exit 1
    fi
    if grep -q '_ZN4juce' <<<"$symbols"; then
        echo "$binary exports JUCE symbols, which can bind to another plug-in's copy"; exit 1
    fi
    echo "$binary names its functions for the crash log"
done
