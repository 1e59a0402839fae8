#pragma once

// Number texts the built-in effects show for their parameters, written with the C locale's
// decimal point whatever the user's locale says: the general format with at most six
// significant digits ("500", "10.5", "0.58") and a fixed number of decimals ("12.6").
//
// Threads: plain functions.

#include <juce_core/juce_core.h>

#include <locale>
#include <sstream>

namespace ParameterTexts
{
/** The general number format (like %g) with at most six significant digits. */
inline juce::String decimalText (double value)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text.precision (6);
    text << value;
    return text.str();
}

/** The value with exactly `decimals` digits after the point (like %.1f for one). */
inline juce::String fixedText (double value, int decimals)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text.setf (std::ios::fixed, std::ios::floatfield);
    text.precision (decimals);
    text << value;
    return text.str();
}
} // namespace ParameterTexts
