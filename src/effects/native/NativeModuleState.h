#pragma once

// The state block of an effect over a native module: one 32-bit float per parameter (its value,
// by index, no version), then, when a program name is shown, the name's UTF-8 bytes and a zero
// byte. Blocks come from patches and share codes, so reading trusts nothing: a short block holds
// as many values as it has whole floats (never more than the effect's parameters), and the name is
// read up to its zero byte, the block's end or NativeModule::maxTextBytes, as UTF-8 when it is
// valid UTF-8 and as Latin-1 otherwise. Values are passed on as stored; the effect checks them.
//
// Any thread; allocates.

#include <juce_core/juce_core.h>

#include <vector>

struct NativeModuleState
{
    std::vector<float> values;
    bool hasProgramName = false; // the block goes on past the values
    juce::String programName;

    /** Reads a block for an effect with parameterCount parameters. Null data or a size of 0 or
        less reads as an empty state. */
    static NativeModuleState read (const void* data, int sizeInBytes, int parameterCount);

    /** Appends the values, then the program name (UTF-8 and a zero byte) when it is not empty. */
    static void write (juce::MemoryBlock& block, const std::vector<float>& values, const juce::String& programName);
};
