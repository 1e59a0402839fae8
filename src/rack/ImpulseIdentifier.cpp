/*
 * Splits an identifier at its first underscore and reads the digits on either side with one
 * overflow-checked number reader, so "100_7_9" gives kind 100 and id 7.
 */
#include "rack/ImpulseIdentifier.h"

#include <limits>

std::optional<juce::int64> ImpulseIdentifier::leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    // Gathered as a negative number, which reaches one further than a positive one.
    juce::int64 value = 0;
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        const int digit = (int) (*p - '0');

        // The division rounds toward zero, so after -922337203685477580 an 8 still fits and a 9 is
        // refused before the multiplication can overflow.
        if (value < (lowest + digit) / 10)
            return std::nullopt;

        value = value * 10 - digit;
    }

    // The lowest value has no positive counterpart, so negating it would overflow.
    if (! negative && value == lowest)
        return std::nullopt;

    return negative ? value : -value;
}

std::optional<ImpulseIdentifier> ImpulseIdentifier::parse (const juce::String& text)
{
    if (! text.containsOnly ("0123456789_"))
        return std::nullopt;

    const auto kindText = text.upToFirstOccurrenceOf ("_", false, false);
    const auto kind = leadingNumber (kindText);

    // The character check lets no "-" through, so only the upper bound needs testing.
    if (! kind.has_value() || *kind > std::numeric_limits<int>::max())
        return std::nullopt;

    ImpulseIdentifier result;
    result.kind = (int) *kind;

    if (text.containsChar ('_'))
    {
        const auto id = leadingNumber (text.fromFirstOccurrenceOf ("_", false, false));

        if (! id.has_value())
            return std::nullopt;

        result.id = *id;
    }

    return result;
}
