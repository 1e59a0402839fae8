#pragma once

// The .tabfx reader's view of a file held in memory: little-endian integers, floats, texts and
// blocks read from a position that only moves forward. Every read is checked against what is
// left of the file; one that would run past its end refuses the file by throwing a
// TabFxCursor::Refusal with the reason, which TabFxReader::read() catches (it never leaves the
// reader).
//
// Threads: the reading thread only (message thread); no allocation but a block's copy.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class TabFxCursor
{
public:
    /** Why a file is refused. */
    struct Refusal
    {
        juce::String reason;
    };

    /** Reads the bytes [data, data + size), which must outlive the cursor. */
    TabFxCursor (const uint8_t* data, size_t size) noexcept;

    [[noreturn]] static void refuse (const juce::String& reason);

    bool atEnd() const noexcept { return position >= size; }
    size_t remaining() const noexcept { return size - position; }

    /** The next count bytes, stepped over. */
    const uint8_t* take (size_t count);

    int8_t readInt8() { return (int8_t) *take (1); }
    uint8_t readUInt8() { return *take (1); }
    int16_t readInt16();
    int32_t readInt32();
    uint32_t readUInt32();
    float readFloat();

    /** A zero-ended text: UTF-8, or one character per byte when it is not UTF-8 (so that what
        is written again reads back the same). */
    juce::String readString();

    /** An int32 byte count and that many bytes; a negative count takes the rest of the file. */
    std::unique_ptr<juce::MemoryBlock> readBlock();

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};
