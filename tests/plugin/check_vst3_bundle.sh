#!/usr/bin/env bash
# Checks that a VST3 bundle holds the Linux module with the factory entry hosts look for, and no
# undefined symbols of our own or of the system codecs.
set -euo pipefail
bundle="$1"
name="$2"
module="$bundle/Contents/x86_64-linux/$name.so"
[ -f "$module" ] || { echo "no module at $module"; exit 1; }
symbols=$(nm -D --defined-only "$module")
grep -qw GetPluginFactory <<<"$symbols" || { echo "GetPluginFactory not exported"; exit 1; }
if grep -q '_ZN4juce' <<<"$symbols"; then
    echo "the module exports JUCE symbols, which can bind to another plug-in's copy"; exit 1
fi
if ldd -r "$module" 2>&1 | grep -q 'undefined symbol'; then
    echo "undefined symbols:"; ldd -r "$module" 2>&1 | grep 'undefined symbol' | head; exit 1
fi
echo "VST3 module $module exports its factory"
