/*
 * Keeps one static table of control records and converts control values between their stored and
 * normalised forms. find() looks a record up by id, and clampStored() takes its limits from there,
 * but the two conversions carry their own scales in their switches, so a changed range has to be
 * changed in the table and in both of them. They are not exact inverses: switches and stepped
 * controls round, and several stored values can share one normalised value.
 */
#include "engine/ControlDefinition.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// The only writable way to the table, kept private to this file. The static is built on the first
// call, so it does not depend on the order in which other files' globals are initialised.
std::array<ControlDefinition, Controls::numControls>& mutableTable()
{
    // The order matters: setNoiseGateDefault() writes to record 0, and ControlStore applies the
    // stored controls in this order. Look records up with find(), not by using the id as an index.
    // The 0 to 0 range of "tuning" is not a limit; clampStored() passes over it.
    static std::array<ControlDefinition, Controls::numControls> table { {
        { Controls::noiseGate, "noise gate", Controls::builtInNoiseGateDefault, 0, 1 },
        { Controls::polyphony, "polyphony", 6.0f, 1, 6 },
        { Controls::tuning, "tuning", 0.0f, 0, 0 },
        { Controls::velocityGain, "velocity gain", 0.5f, 0, 1 },
        { Controls::velocityTone, "velocity tone", 0.66f, 0, 1 },
        { Controls::velocityCurve, "velocity curve", 0.0f, -2, 2 },
        { Controls::pitchBends, "pitch bends", 0.0f, 0, 1 },
        { Controls::pitchBendRange, "pitch bend range", 2.0f, 1, 12 },
        { Controls::legato, "legato", 0.0f, 0, Controls::maxLegatoMs },
        { Controls::afterTouch, "after touch", 0.0f, 0, 1 },
        { Controls::instrumentGain, "instrument gain", 1.0f, 0, 2 },
        { Controls::ampGain, "amp gain", 1.0f, 0, 2 },
        { Controls::masterMix, "master mix", 0.5f, 0, 1 },
        { Controls::masterSync, "master sync", 0.0f, 0, 20 },
        { Controls::masterGain, "master gain", 1.0f, 0, 2 },
    } };

    return table;
}

/** An integral float as an int, held within the int range (a host may send anything). */
int toInt (float x)
{
    constexpr float limit = 2147483520.0f; // the largest float below 2^31
    return (int) juce::jlimit (-limit, limit, x);
}

/** A stored value truncated towards zero, held within the int range: a patch file may carry
        any number (NaN reads as 0). */
int truncateToInt (double x)
{
    if (std::isnan (x))
        return 0;

    // A double holds both int limits exactly, so they can be used as they are, unlike in toInt().
    // 2.9 gives 2 and -2.9 gives -2.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), x);
}

// The conversions compute in single precision, as the normalised values arrive.

/** Rounds halves to the even neighbour (rint under the default rounding mode). */
int roundHalfEven (float x)
{
    return toInt (std::nearbyint (x));
}

/** Rounds halves up. */
int roundHalfUp (float x)
{
    return toInt (std::floor (x + 0.5f));
}
} // namespace

namespace Controls
{
const std::array<ControlDefinition, numControls>& getTable()
{
    return mutableTable();
}

// The pointer leads into the static table, so it stays valid and shows a later change of the
// noise-gate default.
const ControlDefinition* find (int id)
{
    for (const auto& definition : getTable())
        if (definition.id == id)
            return &definition;

    return nullptr;
}

// Renaming a control changes this ID and also the key that ControlStore builds from the same name,
// so saved projects and patches would no longer match.
juce::String getParameterId (int id)
{
    const auto* definition = find (id);
    return definition != nullptr ? definition->name.replaceCharacter (' ', '_') : juce::String();
}

void setNoiseGateDefault (float value)
{
    auto& definition = mutableTable()[0];

    // A second controller writes the same value: leave the table untouched for its readers.
    if (definition.defaultValue != value)
        definition.defaultValue = value;
}

// ControlStore writes an intValue control as an int and a floatValue control as text. The velocity
// curve is a floatValue although its normalised path yields whole numbers only.
ControlStorage getStorage (int id)
{
    switch (id)
    {
        case noiseGate:
        case velocityGain:
        case velocityTone:
        case velocityCurve:
        case instrumentGain:
        case ampGain:
        case masterMix:
        case masterSync:
        case masterGain:
            return ControlStorage::floatValue;

        case polyphony:
        case pitchBends:
        case pitchBendRange:
        case afterTouch:
        case legato:
            return ControlStorage::intValue;

        default:
            return ControlStorage::none;
    }
}

float normalisedFromStored (int id, double storedValue, bool bassEdition)
{
    constexpr auto floatLimit = (double) std::numeric_limits<float>::max();
    // Limited before the cast, since converting a double beyond the float range is undefined.
    const auto F = (float) juce::jlimit (-floatLimit, floatLimit, storedValue);
    const auto I = truncateToInt (storedValue);

    switch (id)
    {
        case noiseGate:
        case velocityGain:
        case velocityTone:
        case masterMix:
            return F;

        case polyphony:
            // Any count above 1 reads as on, while switching on stores polyphonicVoices: a stored
            // 6 reads as 1, and writing that 1 back stores 5.
            return bassEdition ? 0.0f : (I > 1 ? 1.0f : 0.0f);

        case velocityCurve:
        {
            const int t = truncateToInt (F);
            // The steps -2 to 2 become 0, 0.25, 0.5, 0.75 and 1. Taking the minimum before adding
            // 2 keeps the largest int from overflowing.
            return t < -2 ? 0.0f : (float) (juce::jmin (t, 2) + 2) * 0.25f;
        }

        case pitchBends:
            return bassEdition || I < 0 ? 0.0f : (float) juce::jmin (I, 1);

        case pitchBendRange:
        {
            // Only the low byte counts, read as signed: 200 becomes -56 and gives 0, 258 becomes 2
            // and gives 1/11.
            const int r = (int) (int8_t) I;
            return r < 1 ? 0.0f : (float) (juce::jmin (r, 12) - 1) / 11.0f;
        }

        case afterTouch:
            return I > 0 ? 1.0f : 0.0f;

        case legato:
            return I < 0 ? 0.0f : (float) juce::jmin (I, maxLegatoMs) / (float) maxLegatoMs;

        case instrumentGain:
        case ampGain:
        case masterGain:
            // Not clamped: a stored gain of 3 gives 1.5.
            return F * 0.5f;

        case masterSync:
            return F / maxSyncMs;

        default:
            return 0.0f;
    }
}

double clampStored (int id, double storedValue)
{
    const auto* definition = find (id);

    if (definition == nullptr || id == tuning)
        return storedValue;

    // Must come before the range limit, which would turn -1 into 0. The result is 0.15 even where
    // the table default has been set to 0.4.
    if (id == noiseGate && storedValue < 0.0)
        return (double) builtInNoiseGateDefault;

    return juce::jlimit ((double) definition->minimum, (double) definition->maximum, storedValue);
}

double storedFromNormalised (int id, float v)
{
    switch (id)
    {
        case noiseGate:
            return v < 0.0f ? (double) builtInNoiseGateDefault : (double) v;
        case polyphony:
            // Exactly 0.5 rounds to the even 0 and stores 1 voice; anything above it, up to 1,
            // stores 5.
            return roundHalfEven (v) >= 1 ? polyphonicVoices : 1;
        case velocityGain:
        case velocityTone:
        case masterMix:
            return (double) v;
        case velocityCurve:
            // Halves go up here: 0.625 gives 0.5 and stores 1, where rounding to even would store
            // 0.
            return (double) (float) roundHalfUp (4.0f * v - 2.0f);
        case pitchBends:
            return roundHalfEven (v);
        case pitchBendRange:
            // The offset of 1 undoes the one taken off in normalisedFromStored(): 0.5 gives 5.5,
            // rounds to 6 and stores 7 semitone steps of range.
            return roundHalfEven (11.0f * v) + 1;
        case afterTouch:
            return roundHalfEven (v) >= 1 ? 1 : 0;
        case legato:
            return roundHalfEven ((float) maxLegatoMs * v);
        case instrumentGain:
        case ampGain:
        case masterGain:
            return (double) (2.0f * v);
        case masterSync:
            return (double) (maxSyncMs * v);
        default:
            return 0.0;
    }
}
} // namespace Controls
