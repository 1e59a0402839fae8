#pragma once

// Numbers as the program's own files hold them (patch files, the host's saved state, the
// settings): the shortest decimal text that reads back as the same value. A control's float 1.04
// is written "1.04", not the digits of its widening to a double ("1.039999961853027"), and the
// settings' double 0.8 is written "0.8". Plain decimals for the magnitudes a person types (from
// fixedFrom up to fixedBelow), the exponent form ("1e-07") beyond them; a whole number keeps its
// point ("20.0"), so that the text still says it is no integer control's value.
//
// Any thread.

#include <juce_core/juce_core.h>

namespace NumberText
{
/** Magnitudes written as plain decimals (zero too); others in the exponent form. */
inline constexpr double fixedFrom = 1.0e-4;
inline constexpr double fixedBelow = 1.0e15;

/** The shortest text from which a float reader gets this float back. */
juce::String shortest (float value);

/** The shortest text from which a double reader gets this double back. */
juce::String shortest (double value);
} // namespace NumberText
