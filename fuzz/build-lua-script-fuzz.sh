#!/usr/bin/env bash
# Builds the libFuzzer target for MIDI machine scripts (fuzz/LuaScriptFuzz.cpp) with clang 14,
# AddressSanitizer and UndefinedBehaviorSanitizer, into the given folder (default: build-fuzz).
# Needs clang-14, libfuzzer-14-dev, liblua5.2-dev and the JUCE modules (juce-modules-source). The
# two JUCE modules the binding uses are compiled once into that folder with the same flags.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
juce="${JUCE_MODULES:-/usr/share/juce/modules}"
mkdir -p "$out/lua-script-fuzz-objects"
objects="$out/lua-script-fuzz-objects"

flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=1
       -DJUCE_MODULE_AVAILABLE_juce_core=1 -DJUCE_MODULE_AVAILABLE_juce_audio_basics=1
       -DJUCE_USE_CURL=0 -DJUCE_WEB_BROWSER=0 -DJUCE_STRICT_REFCOUNTEDPOINTER=1
       -I"$root/src" -I"$juce" $(pkg-config --cflags lua5.2-c++))

sources=(
    "$root/fuzz/LuaScriptFuzz.cpp"
    "$root/src/midimachines/lua/LuaAPI.cpp"
    "$root/src/midimachines/lua/LuaInterpreter.cpp"
    "$root/src/midimachines/lua/LuaMemoryPool.cpp"
    "$root/src/midimachines/lua/LuaSandbox.cpp"
    "$root/src/midimachines/lua/NoteEdits.cpp"
    "$root/src/midimachines/lua/NoteTables.cpp"
    "$root/src/midimachines/lua/ScriptFunctions.cpp"
    "$root/src/midimachines/lua/ScriptReferences.cpp"
    "$root/src/midimachines/lua/ScriptSoundFunctions.cpp"
    "$root/src/midimachines/lua/ScriptText.cpp"
    "$root/src/midimachines/lua/ScriptWidgets.cpp"
    "$root/src/midimachines/lua/VoiceDescription.cpp"
    "$root/src/model/StringFifo.cpp"
    "$root/src/midimachines/MidiTransformer.cpp"
    "$root/src/model/TarvexFrame.cpp"
    "$root/src/model/TrackedNote.cpp"
)

# The JUCE modules take a while: they are compiled only when missing.
for module in juce_core juce_audio_basics; do
    if [[ ! -f "$objects/$module.o" ]]; then
        clang++-14 "${flags[@]}" -c "$juce/$module/$module.cpp" -o "$objects/$module.o"
    fi
done

clang++-14 "${flags[@]}" -fsanitize=fuzzer "${sources[@]}" "$objects/juce_core.o" "$objects/juce_audio_basics.o" \
    $(pkg-config --libs lua5.2-c++ zlib) -ldl -lpthread -o "$out/lua-script-fuzz"

echo "built $out/lua-script-fuzz"
