#include "model/Utf8Text.h"

#include <cstring>

namespace Utf8Text
{
int wellFormedLength (const juce::uint8* text, const juce::uint8* end) noexcept
{
    const auto lead = *text;

    if (lead < 0x80)
        return 1;

    const int length = lead >= 0xc2 && lead <= 0xdf   ? 2
                       : lead >= 0xe0 && lead <= 0xef ? 3
                       : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                      : 0;

    if (length == 0 || end - text < length)
        return 0;

    for (int i = 1; i < length; ++i)
        if ((text[i] & 0xc0) != 0x80)
            return 0;

    if ((lead == 0xe0 && text[1] < 0xa0) || (lead == 0xf0 && text[1] < 0x90) || (lead == 0xf4 && text[1] > 0x8f))
        return 0; // overlong, or beyond U+10FFFF

    if (lead == 0xed && text[1] > 0x9f)
        return 0; // U+D800 to U+DFFF, the halves of UTF-16's surrogate pairs, which are no characters

    return length;
}

bool isWellFormed (const char* bytes, std::size_t size) noexcept
{
    if (bytes == nullptr)
        return size == 0;

    const auto* text = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* end = text + size;

    while (text < end)
    {
        // Runs of ASCII (most of any document) eight bytes at a time.
        for (juce::uint64 eight = 0; end - text >= 8; text += 8)
        {
            std::memcpy (&eight, text, 8);

            if ((eight & 0x8080808080808080ull) != 0)
                break;
        }

        if (text == end)
            break;

        const auto length = wellFormedLength (text, end);

        if (length == 0)
            return false;

        text += length;
    }

    return true;
}

juce::String describeBytes (const char* bytes)
{
    juce::String text;

    for (auto* p = reinterpret_cast<const unsigned char*> (bytes); *p != 0; ++p)
    {
        if (*p == '\\')
            text << "\\\\";
        else if (*p >= 0x20 && *p < 0x7f)
            text << (char) *p;
        else
            text << "\\x" << juce::String::toHexString ((int) *p).paddedLeft ('0', 2);
    }

    return text;
}

juce::String decode (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr)
        return {};

    if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size)); zero != nullptr)
        size = (std::size_t) (zero - bytes);

    if (isWellFormed (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    // Each malformed sequence's first byte becomes U+FFFD, and reading goes on after it.
    constexpr char replacement[] = "\xef\xbf\xbd";
    juce::MemoryOutputStream text;
    const auto* position = reinterpret_cast<const juce::uint8*> (bytes);
    const auto* end = position + size;

    while (position < end)
    {
        const auto length = wellFormedLength (position, end);

        if (length == 0)
        {
            text.write (replacement, 3);
            ++position;
        }
        else
        {
            text.write (position, (size_t) length);
            position += length;
        }
    }

    return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getDataSize());
}
} // namespace Utf8Text
