#include "model/Utf8Text.h"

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
        const auto length = wellFormedLength (text, end);

        if (length == 0)
            return false;

        text += length;
    }

    return true;
}
} // namespace Utf8Text
