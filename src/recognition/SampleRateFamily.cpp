/*
 * Sorts a sample rate into the 44.1 or 48 kHz family by its distance from 1, 2 or 4 times the base
 * rate, and scales window lengths to match.
 */
#include "recognition/SampleRateFamily.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace
{
bool isNearMultipleOf (int sampleRateHz, int baseRate) noexcept
{
    for (const int multiple : { 1, 2, 4 })
        if (std::abs (sampleRateHz - multiple * baseRate) <= SampleRateFamily::rateToleranceHz)
            return true;
    return false;
}

SampleRateFamily familyOf (int sampleRateHz, int baseRate) noexcept
{
    SampleRateFamily family;
    family.baseRate = baseRate;
    // Rounds to the nearest multiple, as a rate may sit just below it: 43900 / 44100 is 0.995,
    // which a bare cast would make 0.
    family.multiple = (int) std::floor ((double) sampleRateHz / (double) baseRate + 0.5);
    return family;
}
} // namespace

SampleRateFamily SampleRateFamily::forRate (int sampleRateHz) noexcept
{
    if (isNearMultipleOf (sampleRateHz, rate44k))
        return familyOf (sampleRateHz, rate44k);

    if (isNearMultipleOf (sampleRateHz, rate48k))
        return familyOf (sampleRateHz, rate48k);

    return {};
}

int SampleRateFamily::windowLength (int samplesAtBaseRate) const noexcept
{
    // The cast drops the fraction: 2304 at 96000 Hz gives 2304 * 2 * 1.08844 = 5015.5, so 5015.
    if (baseRate == rate48k)
        return (int) ((double) samplesAtBaseRate * (double) multiple * windowStretch48k);

    return samplesAtBaseRate * multiple;
}
