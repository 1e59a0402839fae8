#include "model/VersionNumber.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr int versionParts = 3;

bool isVersionSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// atoi's reading of one part (white space, an optional sign, leading digits), saturated at the
// int range instead of overflowing.
int32_t readVersionPart (const char* p, const char* end) noexcept
{
    while (p != end && isVersionSpace (*p))
        ++p;

    auto negative = false;

    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';

    int64_t value = 0;

    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t> (value * 10 + (*p - '0'), (int64_t) std::numeric_limits<int32_t>::max() + 1);

    value = negative ? -value : value;
    return (int32_t) std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}
} // namespace

int parseVersionNumber (const juce::String& text)
{
    // Read byte by byte: the dots, signs, digits and blanks that matter are ASCII, and a text of
    // any bytes is read without decoding it.
    const char* const begin = text.toRawUTF8();
    const char* const end = begin + std::char_traits<char>::length (begin);

    if (std::count (begin, end, '.') != versionParts - 1)
        return 0;

    const auto* const firstDot = std::find (begin, end, '.');
    const auto* const secondDot = std::find (firstDot + 1, end, '.');

    // Unsigned, so that a large or negative part shifts without overflowing, as the ints of the
    // OR would on the machines the program runs on.
    const auto a = (uint32_t) readVersionPart (begin, firstDot);
    const auto b = (uint32_t) readVersionPart (firstDot + 1, secondDot);
    const auto c = (uint32_t) readVersionPart (secondDot + 1, end);
    return (int) (int32_t) ((a << 16) | (b << 8) | c);
}
