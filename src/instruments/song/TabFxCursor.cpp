#include "instruments/song/TabFxCursor.h"

#include <cstring>

TabFxCursor::TabFxCursor (const uint8_t* bytes, size_t numBytes) noexcept
    : data (bytes),
      size (numBytes)
{
}

void TabFxCursor::refuse (const juce::String& reason)
{
    throw Refusal { reason };
}

std::unique_ptr<juce::MemoryBlock> TabFxCursor::readBlock()
{
    const auto count = readInt32();

    // A negative count stands for the rest of the file.
    const size_t length = count < 0 ? remaining() : (size_t) count;

    if (length > remaining())
        refuse ("a block of " + juce::String (count) + " bytes with " + juce::String ((juce::int64) remaining())
                + " bytes left");

    return std::make_unique<juce::MemoryBlock> (take (length), length);
}

const uint8_t* TabFxCursor::take (size_t count)
{
    if (count > remaining())
        refuse ("the file ends inside a record");

    const auto* bytes = data + position;
    position += count;
    return bytes;
}

int16_t TabFxCursor::readInt16()
{
    const auto* b = take (2);
    return (int16_t) (uint16_t) (b[0] | (b[1] << 8));
}

uint32_t TabFxCursor::readUInt32()
{
    const auto* b = take (4);
    return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
}

int32_t TabFxCursor::readInt32()
{
    return (int32_t) readUInt32();
}

float TabFxCursor::readFloat()
{
    const auto bits = readUInt32();
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String TabFxCursor::readString()
{
    if (atEnd())
        refuse ("the file ends inside a text");

    const auto* start = data + position;
    const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));

    if (zero == nullptr)
        refuse ("the file ends inside a text");

    const auto length = (size_t) (zero - start);
    take (length + 1);
    const auto* text = reinterpret_cast<const char*> (start);

    // JUCE takes an encoded zero (0xc0 0x80) for valid UTF-8 and keeps its bytes, which then end
    // the text early when it is measured or written: such a text is read as bytes too.
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        if (auto utf8 = juce::String::fromUTF8 (text, (int) length); utf8.getNumBytesAsUTF8() == length)
            return utf8;

    // Not UTF-8: one character per byte, so that what is written again reads back the same.
    juce::String latin1;
    latin1.preallocateBytes (length * 2);
    for (size_t i = 0; i < length; ++i)
        latin1 += juce::String::charToString ((juce::juce_wchar) start[i]);
    return latin1;
}
