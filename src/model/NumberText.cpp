#include "model/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace
{
template <typename Number>
juce::String shortestText (Number value)
{
    // Room for the longest shortest form of a double in either notation.
    std::array<char, 400> text {};
    // Compared in the value's own type: the float 0.0001 lies just below the double 0.0001.
    const auto magnitude = std::abs (value);
    const bool fixed = std::isfinite (magnitude) && magnitude < (Number) NumberText::fixedBelow
                       && (magnitude >= (Number) NumberText::fixedFrom || magnitude == 0);

    const auto written = fixed ? std::to_chars (text.data(), text.data() + text.size(), value, std::chars_format::fixed)
                               : std::to_chars (text.data(), text.data() + text.size(), value);

    if (written.ec != std::errc())
        return juce::String (value);

    juce::String result (text.data(), (size_t) (written.ptr - text.data()));

    // A whole number keeps its point, so that a reader tells it from an integer's text.
    if (std::isfinite (value) && ! result.containsAnyOf (".e"))
        result << ".0";

    return result;
}
} // namespace

juce::String NumberText::shortest (float value)
{
    return shortestText (value);
}

juce::String NumberText::shortest (double value)
{
    return shortestText (value);
}
