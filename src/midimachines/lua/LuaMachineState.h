#pragma once

// The byte layout of a script machine's saved state: a sequence of items without count or
// terminator, each either a string (its UTF-8 bytes and one zero byte) or a number (an IEEE-754
// double, 8 bytes, little-endian). The machine writes "filename", its script's path and, when it
// has parameters, "parameters" followed by name and value pairs (write() and read()).
//
// Threads: whichever thread saves or restores the state (the message thread).

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

class Parameterized;

namespace LuaMachineState
{
class Writer
{
public:
    /** Writes into the block, replacing what it held. */
    explicit Writer (juce::MemoryBlock& target);

    void string (const juce::String& text);
    void number (double value);

private:
    juce::MemoryOutputStream stream;
};

class Reader
{
public:
    Reader (const void* data, std::size_t size) noexcept;

    /** The next string; empty past the end. A string without its zero byte (the block was cut
        inside it) runs to the end and marks the block cut. */
    juce::String string();

    /** The next number; none when fewer than 8 bytes are left, which marks the block cut when
        any are left. */
    std::optional<double> number();

    /** True once a read found the block cut inside a string or a number. */
    bool wasCut() const noexcept { return cut; }

    /** True when every byte has been read. */
    bool atEnd() const noexcept { return position >= size; }

private:
    const char* bytes;
    std::size_t size;
    std::size_t position = 0;
    bool cut = false;
};

/** The machine's state: "filename" and the script's path, then "parameters" and each named
    parameter's name and value (a file parameter as "#" and its name, with its path); parameters
    without a name are left out. */
void write (Parameterized& machine, const juce::String& scriptPath, juce::MemoryBlock& state);

/** Applies a state write() wrote to the machine's parameters: the path is not used (the machine
    keeps its script), stored parameters of names the machine no longer has are skipped, and a
    block that does not start so changes nothing. A value that is no number, and a block cut
    inside a value, are said through report. */
void read (Parameterized& machine, const void* data, std::size_t size,
           const std::function<void (const juce::String&)>& report);
} // namespace LuaMachineState
