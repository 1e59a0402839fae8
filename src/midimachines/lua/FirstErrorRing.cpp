#include "midimachines/lua/FirstErrorRing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const chunkPlacePrefix = "[string \"";
const char* const chunkPlaceEnd = "\"]:";

/** Where in the script an error was raised: the text of its place ("[string \"...\"]:12:") when it
    has one, else the whole message. */
std::pair<const char*, std::size_t> placeOf (const char* message, std::size_t length) noexcept
{
    const std::size_t prefixLength = std::strlen (chunkPlacePrefix);

    if (length < prefixLength || std::strncmp (message, chunkPlacePrefix, prefixLength) != 0)
        return { message, length };

    const char* end = std::strstr (message, chunkPlaceEnd);

    if (end == nullptr)
        return { message, length };

    const char* digits = end + std::strlen (chunkPlaceEnd);
    const char* after = digits;

    while (*after >= '0' && *after <= '9')
        ++after;

    return { message, (std::size_t) (after - message) };
}

std::uint64_t kindOf (int callback, const char* bytes, std::size_t length) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;

    const auto mix = [&hash] (unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };

    mix ((unsigned char) callback);

    for (std::size_t i = 0; i < length; ++i)
        mix ((unsigned char) bytes[i]);

    return hash;
}
} // namespace

FirstErrorRing::FirstErrorRing (std::size_t lineBytes)
    : reports (reportSlots, lineBytes)
{
}

bool FirstErrorRing::isFirst (int callback, const char* message, std::size_t length) noexcept
{
    const auto [place, placeLength] = placeOf (message, length);
    const auto kind = kindOf (callback, place, placeLength);
    const auto said = saidKinds.begin() + numSaidKinds;

    if (std::find (saidKinds.begin(), said, kind) != said || numSaidKinds == maxSaidErrors)
    {
        repeated.fetch_add (1);
        return false;
    }

    saidKinds[(size_t) numSaidKinds++] = kind;
    return true;
}

std::optional<std::pair<int, std::string>> FirstErrorRing::splitErrorPlace (const std::string& message)
{
    std::optional<std::pair<int, std::string>> placed;
    std::string rest = message;

    for (;;)
    {
        const auto [place, placeLength] = placeOf (rest.data(), rest.size());
        const auto end = rest.find (chunkPlaceEnd);

        if (placeLength == rest.size() || end == std::string::npos)
            return placed;

        const auto digits = end + std::strlen (chunkPlaceEnd);

        if (digits >= placeLength)
            return placed;

        const int line = std::atoi (rest.c_str() + digits);
        rest.erase (0, placeLength);

        if (! rest.empty() && rest[0] == ':')
            rest.erase (0, 1);
        if (! rest.empty() && rest[0] == ' ')
            rest.erase (0, 1);

        placed = std::make_pair (line, rest);
    }
}
