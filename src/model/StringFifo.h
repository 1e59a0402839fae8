#pragma once

// A lock-free ring of text lines with a fixed number of slots: the plug-in scanner's progress lines
// for the browser's console, and the script console of the Lua MIDI machines. Lines are kept as
// UTF-8 bytes in slots whose storage is reserved up front and reused, so writing a line of ordinary
// length does not allocate; a longer line grows its slot once. One slot always stays free, so a
// ring of n slots holds n - 1 lines.
//
// Threads: exactly one producer thread (push) and one consumer thread (pop); neither waits
// (juce::AbstractFifo). A producer must never pop to make room, or it becomes a second consumer:
// a producer that must not lose lines keeps its own backlog until the consumer has made room.
// pushDroppingOldest() is the one exception, for a ring whose both sides run under one lock of
// their owner's (the script console, under its script's lock).

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class StringFifo
{
public:
    StringFifo (int numSlots, std::size_t reservedLineBytes);

    /** Stores a line; false (nothing stored) when the ring is full. Producer. */
    bool push (const char* bytes, std::size_t length);
    bool push (const juce::String& line);

    /** Moves the oldest line into `line`; false (line unchanged) when the ring is empty. Consumer. */
    bool pop (std::string& line);
    bool pop (juce::String& line);

    /** Stores a line, first dropping the oldest one when the ring is full. Only for a ring whose
        producer and consumer hold one common lock around every call. */
    void pushDroppingOldest (const char* bytes, std::size_t length);

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    /** The most lines the ring holds at once (its slots less one). */
    int getCapacity() const noexcept { return fifo.getTotalSize() - 1; }

private:
    juce::AbstractFifo fifo;
    std::vector<std::string> slots;

    JUCE_DECLARE_NON_COPYABLE (StringFifo)
};
