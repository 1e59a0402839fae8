#pragma once

// The identifier a built-in impulse response goes by: its kind, "_", then its 64-bit id in signed
// decimal ("1_1801053456648607582" for the first built-in cabinet, "100_7" for the reverb). The
// kind is the value of the leading digits before the first "_" (0 when there are none), the id the
// value of the leading digits (and sign) after it (0 when there is no "_").
//
// Identifiers come from patches and share codes: a kind or id too large for its type names no
// response (rather than wrapping around into one).
//
// Pure functions; any thread.

#include <juce_core/juce_core.h>

#include <optional>

struct ImpulseIdentifier
{
    int kind = 0;
    juce::int64 id = 0;

    /** The kind and id of a text made only of digits and "_" (an empty one included); nothing for
        any other text or a number out of range. */
    static std::optional<ImpulseIdentifier> parse (const juce::String& text);

    /** The value of the text's leading decimal digits (after an optional "-"), 0 when it has none;
        nothing when the value does not fit in 64 bits. */
    static std::optional<juce::int64> leadingNumber (const juce::String& text);
};
