#pragma once

// A ring of text lines: the script console. Lines are byte strings (Lua's) kept in slots whose
// storage is reserved up front and reused, so that writing a line of ordinary length does not
// allocate; a longer line grows its slot once. One slot always stays free, so a ring of n slots
// holds n - 1 lines. pushDroppingOldest() makes room by dropping the oldest line, so the ring
// keeps the newest lines when nobody reads it.
//
// Threads: single-producer, single-consumer (juce::AbstractFifo). A writer that drops lines acts
// as a second reader, so the script console is only used under its script's lock (LuaAPI).

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class StringFifo
{
public:
    StringFifo (int numSlots, std::size_t reservedLineBytes);

    /** Stores a line; false (nothing stored) when the ring is full. */
    bool push (const char* bytes, std::size_t length);

    /** Stores a line, first dropping the oldest one when the ring is full. */
    void pushDroppingOldest (const char* bytes, std::size_t length);

    /** Moves the oldest line into `line`; false when the ring is empty. */
    bool pop (std::string& line);

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getCapacity() const noexcept { return fifo.getTotalSize() - 1; }

private:
    juce::AbstractFifo fifo;
    std::vector<std::string> slots;

    JUCE_DECLARE_NON_COPYABLE (StringFifo)
};
