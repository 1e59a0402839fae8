#include "recognition/TemporalTracking.h"

#include <algorithm>

void PitchHistoryRing::push (const float* values) noexcept
{
    newest = (newest + 1) % numFrames;
    for (int i = 0; i < numPitches; ++i)
        value[(size_t) i][(size_t) newest] = values[i];
}

void PitchHistoryRing::pushZeros() noexcept
{
    newest = (newest + 1) % numFrames;
    for (auto& pitchFrames : value)
        pitchFrames[(size_t) newest] = 0.0f;
}

float PitchHistoryRing::valueAt (int pitch, int framesBack) const noexcept
{
    const int index = pitch - lowestPitch;
    if (index < 0 || index >= numPitches)
        return 0.0f;

    const int slot = ((newest - framesBack) % numFrames + numFrames) % numFrames;
    return value[(size_t) index][(size_t) slot];
}

void TemporalTracking::clearRings (int ringCount) noexcept
{
    const int count = std::clamp (ringCount, 0, numRings);
    for (int r = 0; r < count; ++r)
        for (int frame = 0; frame < PitchHistoryRing::numFrames; ++frame)
            rings[(size_t) r].pushZeros();
}
