#pragma once

// A script's console: the lines its Print and its errors write and the system's own lines about
// it, kept for the script editor to read; when it is full the oldest line goes. A line longer than
// lineBytes is cut to that length, its end replaced by a mark saying how many bytes were left
// out. Every slot holds lineBytes from the start, so no line grows one and the console's memory
// stays bounded whatever a script prints. A script's lines are its bytes, shown as
// ScriptText::toDisplayString() shows them when they are read; the system's own lines are text
// already shown (writeShown()), read as they are.
//
// Threads: lines of the message thread go straight in, under the console's own lock. Lines of the
// render thread go through a ring of their own (one writer, the thread holding the script lock;
// one reader, the holder of the console's lock), which the reader moves into the console in
// order: the render thread never waits for the reader. pop() on the message thread takes only the
// console's lock, never the script lock.

#include <juce_core/juce_core.h>

#include "model/StringFifo.h"

#include <array>
#include <atomic>
#include <string>

class ScriptConsole
{
public:
    static constexpr int slots = 300; // holds 299 lines

    /** The most bytes a line keeps. */
    static constexpr std::size_t lineBytes = 1024;

    /** A line put together piece by piece in a console line's room: bytes past lineBytes are
        counted, not kept, so that a line of any length costs no more memory than the console
        keeps of it. Trivially destructible (it may live across a Lua call that raises). */
    class Line
    {
    public:
        void append (const char* bytes, std::size_t length) noexcept;

        /** The line's first bytes (at most lineBytes), for write() with size(). */
        const char* data() const noexcept { return kept.data(); }

        /** The whole line's length, the bytes not kept included. */
        std::size_t size() const noexcept { return length; }

    private:
        std::array<char, lineBytes> kept;
        std::size_t length = 0;
    };

    ScriptConsole();

    /** Message thread: writes a line, dropping the oldest line when the console is full. Reads
        at most lineBytes of bytes, so that they may be a Line's first bytes with its whole
        length. */
    void write (const char* bytes, std::size_t length);

    /** Message thread: writes a line of the system's own, text as it is to be read (a script's
        bytes in it already shown), as write() writes a line. */
    void writeShown (const juce::String& text);

    /** Render thread: writes a line (read as write() reads it) through the render thread's ring.
        A full ring is moved into the console when the reader is not at it just now; else the
        line is dropped and counted. */
    void writeFromRenderThread (const char* bytes, std::size_t length) noexcept;

    /** Message thread: moves the oldest line out; false when there is none. */
    bool pop (juce::String& line);

    /** Lines of the render thread lost because its ring was full and being read. Any thread. */
    int getDroppedLines() const noexcept { return droppedLines.load(); }

    /** Copies a line into `cut`, shortened to lineBytes with a mark at its end when it is longer;
        answers the length. Reads at most lineBytes of bytes. */
    static std::size_t cut (const char* bytes, std::size_t length, std::array<char, lineBytes>& cut) noexcept;

private:
    /** What a line of `lines` holds, said by its first byte. */
    enum class Kind : char
    {
        scriptBytes = 'b',
        shownText = 't'
    };

    /** Writes a line of a kind. Caller does not hold lock. */
    void write (Kind kind, const char* bytes, std::size_t length);

    /** Moves the render thread's lines into the console. Caller holds lock. */
    void moveRenderLines();

    juce::CriticalSection lock;
    StringFifo lines { slots, lineBytes + 1 }; // under lock: each line its kind, then its bytes
    StringFifo renderLines { slots, lineBytes };
    std::string movingLine; // under lock
    std::string reading;    // under lock
    std::atomic<int> droppedLines { 0 };

    JUCE_DECLARE_NON_COPYABLE (ScriptConsole)
};
