#include "model/VersionNumber.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr int versionParts = 3;

// atoi's reading of one part, saturated at the int range instead of overflowing.
int32_t readVersionPart (const juce::String& part)
{
    auto p = part.getCharPointer();
    auto negative = false;

    if (*p == '+' || *p == '-')
        negative = p.getAndAdvance() == '-';

    int64_t value = 0;

    while (*p >= '0' && *p <= '9')
    {
        value = std::min<int64_t> (value * 10 + (p.getAndAdvance() - '0'),
                                   (int64_t) std::numeric_limits<int32_t>::max() + 1);
    }

    value = negative ? -value : value;
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}
} // namespace

int parseVersionNumber (const juce::String& text)
{
    juce::StringArray parts;
    int start = 0;

    for (;;)
    {
        const auto dot = text.indexOfChar (start, '.');
        parts.add (text.substring (start, dot < 0 ? text.length() : dot).trim());

        if (dot < 0 || parts.size() > versionParts)
            break;

        start = dot + 1;
    }

    if (parts.size() != versionParts)
        return 0;

    // Unsigned, so that a large or negative part shifts without overflowing, as the ints of the
    // OR would on the machines the program runs on.
    const auto a = (uint32_t) readVersionPart (parts[0]);
    const auto b = (uint32_t) readVersionPart (parts[1]);
    const auto c = (uint32_t) readVersionPart (parts[2]);
    return (int) (int32_t) ((a << 16) | (b << 8) | c);
}
