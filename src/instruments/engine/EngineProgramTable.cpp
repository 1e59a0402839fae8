/*
 * Keeps the programs in one flat array of atomics and counts the changes made to it. Writers store
 * their values first and raise the count last; pullChanges() reads the count first and the values
 * after it, so a block that sees a count also sees the stores behind it.
 */
#include "instruments/engine/EngineProgramTable.h"

#include <cmath>
#include <cstring>

EngineProgramTable::EngineProgramTable (int parameterCount, const std::vector<Definition>& definitions)
    : numParameters (juce::jmax (0, parameterCount)),
      numPrograms ((int) definitions.size()),
      values (new std::atomic<float>[(size_t) (numParameters * numPrograms)]),
      names ((size_t) numPrograms)
{
    int program = 0;

    for (const auto& definition : definitions)
    {
        for (int i = 0; i < numParameters; ++i)
        {
            // Each cell gets its first value here, so nothing depends on what the new array held.
            const auto v = (size_t) i < definition.values.size() ? definition.values[(size_t) i] : 0.0f;
            value (program, i).store (clampValue (v, 0.0f), std::memory_order_relaxed);
        }

        auto& name = names[(size_t) program];
        name.fill (0);
        // At most 23 characters are copied, so the last byte stays zero and a factory name ends
        // inside its field.
        std::strncpy (name.data(), definition.name, nameLength - 1);
        ++program;
    }
}

std::atomic<float>& EngineProgramTable::value (int program, int index) const noexcept
{
    // Records lie one after another: with 12 parameters, value 3 of program 2 is element 27. No
    // bounds are checked here, so callers must pass indices inside the table.
    return values[(size_t) (program * numParameters + index)];
}

float EngineProgramTable::clampValue (float v, float previous) noexcept
{
    // jlimit would let a NaN through, since its comparisons fail, so it is caught first.
    if (std::isnan (v))
        return previous;
    return juce::jlimit (0.0f, 1.0f, v);
}

//==============================================================================
juce::String EngineProgramTable::getProgramName (int index) const
{
    if (index < 0 || index >= numPrograms)
        return "Default";

    const auto& name = names[(size_t) index];
    juce::String text;

    // The loop also stops at the end of the field, because a name taken from a state may fill all
    // 24 bytes without a zero.
    for (auto c : name)
    {
        if (c == 0)
            break;
        text += (juce::juce_wchar) (unsigned char) c; // one Latin-1 character per byte
    }

    return text;
}

void EngineProgramTable::setCurrentProgram (int index)
{
    if (index < 0 || index >= numPrograms)
        return;

    currentProgram.store (index, std::memory_order_relaxed);
    markChanged();
}

float EngineProgramTable::getParameter (int index) const
{
    return getProgramValue (getCurrentProgram(), index);
}

float EngineProgramTable::getProgramValue (int program, int index) const
{
    if (program < 0 || program >= numPrograms || index < 0 || index >= numParameters)
        return 0.0f;
    return value (program, index).load (std::memory_order_relaxed);
}

void EngineProgramTable::setParameter (int index, float v)
{
    if (index < 0 || index >= numParameters || std::isnan (v))
        return;

    value (getCurrentProgram(), index).store (juce::jlimit (0.0f, 1.0f, v), std::memory_order_relaxed);
    markChanged();
}

//==============================================================================
void EngineProgramTable::appendState (juce::MemoryBlock& state) const
{
    // Read once, so index, values and name belong to the same program even if the render thread
    // switches meanwhile.
    const auto program = getCurrentProgram();
    juce::MemoryOutputStream out (state, true);
    out.writeInt (program); // little-endian

    for (int i = 0; i < numParameters; ++i)
        out.writeFloat (value (program, i).load (std::memory_order_relaxed));

    out.write (names[(size_t) program].data(), nameLength);
}

bool EngineProgramTable::applyState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes != getStateSize() || numPrograms == 0)
        return false;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    // An index of 9 in a table of 5 programs becomes 4.
    const auto program = juce::jlimit (0, numPrograms - 1, (int) in.readInt());

    currentProgram.store (program, std::memory_order_relaxed);

    for (int i = 0; i < numParameters; ++i)
    {
        auto& stored = value (program, i);
        stored.store (clampValue (in.readFloat(), stored.load (std::memory_order_relaxed)), std::memory_order_relaxed);
    }

    in.read (names[(size_t) program].data(), nameLength);
    markChanged();
    return true;
}

//==============================================================================
bool EngineProgramTable::pullChanges (float* destination, bool always) noexcept
{
    // Taken before the values: a change that lands during the copy moves the count past this one,
    // and the next call copies again.
    const auto now = changes.load (std::memory_order_acquire);

    if (now == pulledChanges && ! always)
        return false;

    pulledChanges = now;
    const auto program = getCurrentProgram();

    for (int i = 0; i < numParameters; ++i)
        destination[i] = value (program, i).load (std::memory_order_relaxed);

    return true;
}
