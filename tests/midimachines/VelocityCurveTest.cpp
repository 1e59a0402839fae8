// The velocity curve over gain, tone and curve settings.

#include "midimachines/VelocityCurve.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (VelocityCurve, MapsLevelsLikeThis)
{
    // The pitch of the lowest string, where the tilt starts; its span runs 36 semitones from here,
    // to 76.
    constexpr int lowest = 40;

    // The rows fit one order: level over 100, times gain, times the tone factor, then the
    // exponent. In the combined row 1.0 times 0.5 for gain times 0.5 for pitch 58 is 0.25, and its
    // square root gives 50. A positive curve c has the exponent 1 / (1 + c / 2), a negative one 1
    // - c / 2.
    const struct
    {
        const char* what;
        float tone, gain, curve;
        int pitch;
        float level, expected;
    } cases[] = {
        { "flat tone, unity gain, no curve: unchanged", 0.5f, 1.0f, 0.0f, 40, 80.0f, 80.0f },
        { "flat tone is the same at every pitch", 0.5f, 1.0f, 0.0f, 95, 80.0f, 80.0f },
        { "gain 0.5 halves the level", 0.5f, 0.5f, 0.0f, 52, 80.0f, 40.0f },
        { "gain 2 doubles it, past 100", 0.5f, 2.0f, 0.0f, 52, 80.0f, 160.0f },
        { "tone 1: the lowest string is silent", 1.0f, 1.0f, 0.0f, 40, 80.0f, 0.0f },
        { "tone 1: halfway up the span gets half", 1.0f, 1.0f, 0.0f, 58, 80.0f, 40.0f },
        { "tone 1: 36 semitones up gets all", 1.0f, 1.0f, 0.0f, 76, 80.0f, 80.0f },
        { "tone 1: beyond the span stays at all", 1.0f, 1.0f, 0.0f, 100, 80.0f, 80.0f },
        { "tone 1: below the lowest string is clamped to silence", 1.0f, 1.0f, 0.0f, 28, 80.0f, 0.0f },
        { "tone 0: the lowest string gets all", 0.0f, 1.0f, 0.0f, 40, 80.0f, 80.0f },
        { "tone 0: 36 semitones up is silent", 0.0f, 1.0f, 0.0f, 76, 80.0f, 0.0f },
        { "tone 0: below the lowest string is clamped to all", 0.0f, 1.0f, 0.0f, 28, 80.0f, 80.0f },
        { "tone 0.75 at the lowest string: half", 0.75f, 1.0f, 0.0f, 40, 80.0f, 40.0f },
        { "curve 2 takes the square root: 0.25 gives 50", 0.5f, 1.0f, 2.0f, 60, 25.0f, 50.0f },
        { "curve -2 squares: 0.5 gives 25", 0.5f, 1.0f, -2.0f, 60, 50.0f, 25.0f },
        { "curve 1: exponent 1/1.5", 0.5f, 1.0f, 1.0f, 60, 64.0f, 74.2654f },
        { "curve -1: exponent 1.5", 0.5f, 1.0f, -1.0f, 60, 64.0f, 51.2f },
        { "gain, tone and curve together", 1.0f, 0.5f, 2.0f, 58, 100.0f, 50.0f },
        { "a silent level stays silent under any curve", 0.5f, 1.0f, 2.0f, 60, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const VelocityCurve velocity { c.tone, c.gain, c.curve };
        // The tolerance covers expected values written to four decimals, such as 74.2654.
        EXPECT_NEAR (velocity.apply (lowest, c.pitch, c.level), c.expected, 1.0e-3f) << c.what;
    }
}

TEST (VelocityCurve, WithoutStringsTheLowestPitchIs255)
{
    // Every MIDI pitch lies below 255, so a treble tilt silences everything and a bass tilt
    // keeps everything.
    EXPECT_EQ ((VelocityCurve { 1.0f, 1.0f, 0.0f }.apply (255, 60, 80.0f)), 0.0f);
    // 60 lies 195 semitones below 255, more than five spans, so the tilt is far outside its range
    // and is clamped to 0 above and to 1 here.
    EXPECT_FLOAT_EQ ((VelocityCurve { 0.0f, 1.0f, 0.0f }.apply (255, 60, 80.0f)), 80.0f);
}

TEST (VelocityCurve, TheToneFactorIsTheTiltApplyKeepsWithinZeroToOne)
{
    constexpr int lowest = 40;

    const struct
    {
        const char* what;
        float tone;
        int pitch;
        // The tilt before clamping. 22 lies 18 semitones, half a span, below the lowest string,
        // hence -0.5 and 1.5. With tone 0.75 the factor runs from 0.5 to 1, and a quarter of the
        // way up it is 0.625.
        float expected;
    } cases[] = {
        { "tone 1: below the lowest string the tilt goes on below 0", 1.0f, 22, -0.5f },
        { "tone 0: below the lowest string it goes on above 1", 0.0f, 22, 1.5f },
        { "tone 0.75: a quarter of the way up the span", 0.75f, 49, 0.625f },
        { "tone 0.25: beyond the span it stays at its end", 0.25f, 100, 0.5f },
    };

    for (const auto& c : cases)
    {
        const VelocityCurve velocity { c.tone, 1.0f, 0.0f };
        EXPECT_FLOAT_EQ (velocity.toneFactor (lowest, c.pitch), c.expected) << c.what;
        // With gain 1, no curve and a level of 100, apply returns the factor as a percentage,
        // which leaves the clamp as the one difference.
        EXPECT_FLOAT_EQ (velocity.apply (lowest, c.pitch, 100.0f), 100.0f * std::clamp (c.expected, 0.0f, 1.0f))
            << c.what;
    }
}
