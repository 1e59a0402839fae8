#pragma once

// The program table of a synthesis engine: a fixed number of programs, each a record of float
// parameters in 0..1 followed by a name field of nameLength 8-bit characters, and the index of the
// current program. Edits stay in the table, so switching programs and back keeps them. The state
// of an engine instrument is the current index (32-bit little-endian) followed by the current
// program's record (its floats little-endian, then its name bytes); a state of any other size, and
// values outside their ranges, are refused or clamped so that the table always holds a usable
// program.
//
// Threads: names, parameter changes and state come from the message thread; program changes too,
// or from the render thread when an engine follows a program-change message; the render thread
// reads the current program's values through pullChanges() at block start. Values and the index
// are atomics and every change is counted, so a block renders with values from before or after a
// change, never a torn float.

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class EngineProgramTable
{
public:
    static constexpr int nameLength = 24; // bytes, a zero byte ends a shorter name
    static constexpr int indexBytes = 4;  // the state's leading program index

    /** One factory program: its name and its parameter values in parameter order. */
    struct Definition
    {
        const char* name;
        std::vector<float> values;
    };

    /** A table of one program per definition, each with numParameters values (missing values 0);
        program 0 is current. Message thread. */
    EngineProgramTable (int numParameters, const std::vector<Definition>& definitions);

    int getNumPrograms() const noexcept { return numPrograms; }
    int getNumParameters() const noexcept { return numParameters; }

    /** The bytes of one program record: the floats, then the name field. */
    int getRecordSize() const noexcept { return numParameters * (int) sizeof (float) + nameLength; }

    /** The size of a state block: the index and one record. */
    int getStateSize() const noexcept { return indexBytes + getRecordSize(); }

    //==============================================================================
    /** The name of program index, each byte one Latin-1 character up to the first zero byte (at
        most nameLength); "Default" for an index outside the table. Message thread. */
    juce::String getProgramName (int index) const;

    int getCurrentProgram() const noexcept { return currentProgram.load (std::memory_order_relaxed); }

    /** Makes a program current; an index outside the table changes nothing. Lock-free: message
        thread, or the render thread for an engine's program-change message. */
    void setCurrentProgram (int index);

    /** A value of the current program; 0 for an index outside the record. Any thread. */
    float getParameter (int index) const;

    /** A value of program `program`; 0 outside the table. Any thread. */
    float getProgramValue (int program, int index) const;

    /** Writes a value into the current program, clamped to 0..1; NaN and indices outside the
        record change nothing. Message thread. */
    void setParameter (int index, float value);

    //==============================================================================
    /** Appends the current index and the current program's record. Message thread. */
    void appendState (juce::MemoryBlock& state) const;

    /** Applies a state block: refused (false, nothing changes) unless its size is exactly
        getStateSize(). The index is clamped into the table and becomes current; the record's
        values replace that program's, each clamped to 0..1, a NaN keeping the value it replaces;
        the name bytes are taken as they are. Message thread. */
    bool applyState (const void* data, int sizeInBytes);

    //==============================================================================
    /** Render thread: when anything changed since the last call (or `always`), copies the current
        program's values into destination (getNumParameters() floats) and answers true. */
    bool pullChanges (float* destination, bool always = false) noexcept;

private:
    static float clampValue (float value, float previous) noexcept;
    void markChanged() noexcept { changes.fetch_add (1, std::memory_order_release); }
    std::atomic<float>& value (int program, int index) const noexcept;

    const int numParameters;
    const int numPrograms;
    std::unique_ptr<std::atomic<float>[]> values; // numPrograms records of numParameters values
    std::vector<std::array<char, nameLength>> names;
    std::atomic<int> currentProgram { 0 };
    std::atomic<uint32_t> changes { 1 };
    uint32_t pulledChanges = 0; // render thread

    JUCE_DECLARE_NON_COPYABLE (EngineProgramTable)
};
