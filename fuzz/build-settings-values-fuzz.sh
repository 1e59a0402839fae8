#!/usr/bin/env bash
# Builds the libFuzzer target for the settings file's numbers with clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer, into the given folder (default: build-fuzz). JUCE's core module is
# compiled into it from Debian's juce-modules-source.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
modules=/usr/share/juce/modules
mkdir -p "$out"

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$root/src" -I"$modules"
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 -DJUCE_USE_CURL=0
       -DJUCE_WEB_BROWSER=0 -DJUCE_MODULE_AVAILABLE_juce_core=1)

clang++-14 "${flags[@]}" \
    "$root/fuzz/SettingsValuesFuzz.cpp" \
    "$root/src/rack/SettingsValues.cpp" \
    "$modules/juce_core/juce_core.cpp" \
    $(pkg-config --libs zlib) -lpthread -ldl \
    -o "$out/settings-values-fuzz"

echo "built $out/settings-values-fuzz"
