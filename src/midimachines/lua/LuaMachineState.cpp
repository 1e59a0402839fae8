#include "midimachines/lua/LuaMachineState.h"

#include "midimachines/lua/ScriptText.h"

#include <cstring>

namespace LuaMachineState
{
Writer::Writer (juce::MemoryBlock& target)
    : stream (target, false)
{
}

void Writer::string (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    stream.write (utf8, std::strlen (utf8) + 1);
}

void Writer::number (double value)
{
    stream.writeDouble (value); // little-endian
}

Reader::Reader (const void* data, std::size_t length) noexcept
    : bytes (static_cast<const char*> (data)),
      size (data != nullptr ? length : 0)
{
}

juce::String Reader::string()
{
    if (position >= size)
        return {};

    const char* start = bytes + position;
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, size - position));
    const std::size_t length = zero != nullptr ? (std::size_t) (zero - start) : size - position;
    position += length + (zero != nullptr ? 1 : 0);
    cut = cut || zero == nullptr;
    return ScriptText::toDisplayString (start, length);
}

std::optional<double> Reader::number()
{
    if (position > size || size - position < sizeof (double))
    {
        cut = cut || position < size;
        return std::nullopt;
    }

    const juce::uint64 raw = juce::ByteOrder::littleEndianInt64 (bytes + position);
    double value = 0.0;
    std::memcpy (&value, &raw, sizeof (value));
    position += sizeof (double);
    return value;
}
} // namespace LuaMachineState
