/*
 * Matches a sound to keys and velocities and derives its recorded frequency.
 */
#include "instruments/samples/SamplerSound.h"

#include "model/TrackedNote.h"

namespace Sampler
{
bool Sound::appliesToNote (int key, int velocity) const noexcept
{
    if (key < lowKey || key > highKey)
        return false;

    if (highVelocity == 0)
        return true;

    return velocity >= lowVelocity && (velocity <= highVelocity || highVelocity >= unboundedVelocity);
}

double Sound::getRecordedFrequency() const noexcept
{
    // A hundred cents make one key: rootKey 60 with tuneCents 50 gives pitch 59.5.
    return TrackedNote::pitchToFrequency ((double) rootKey - (double) tuneCents / 100.0);
}
} // namespace Sampler
