/*
 * Scales a note's level by gain and by a pitch-dependent tone factor, then bends the result with a
 * power function whose exponent comes from the curve setting.
 */
#include "midimachines/VelocityCurve.h"

#include <algorithm>
#include <cmath>

float VelocityCurve::toneFactor (int lowestOpenPitch, int pitch) const noexcept
{
    const float tilt = (tone - 0.5f) * 2.0f;
    const float heightAboveLowest = std::min (1.0f, (float) (pitch - lowestOpenPitch) / toneSpanSemitones);

    // Tone 0.75 gives a tilt of 0.5; 18 semitones above the lowest string the height is 0.5, and
    // the factor is 1 - 0.5 * 0.5 = 0.75.
    return tilt >= 0.0f ? 1.0f - tilt * (1.0f - heightAboveLowest) : 1.0f + tilt * heightAboveLowest;
}

float VelocityCurve::apply (int lowestOpenPitch, int pitch, float level) const noexcept
{
    // Below the lowest string the factor can leave 0..1; a negative one would make x negative, and
    // pow() with a fractional exponent would return NaN.
    const float factor = std::clamp (toneFactor (lowestOpenPitch, pitch), 0.0f, 1.0f);
    const float x = level * gain * factor / 100.0f;
    const float shape = curve * 0.5f;

    // A curve of -2 gives the exponent 2, so x = 0.5 becomes 25 instead of 50. A curve of 2 gives
    // the exponent 1/2 and about 70.7.
    if (shape < 0.0f)
        return (float) (100.0 * std::pow ((double) x, 1.0 - (double) shape));
    if (shape > 0.0f)
        return (float) (100.0 * std::pow ((double) x, 1.0 / (1.0 + (double) shape)));
    return 100.0f * x;
}
