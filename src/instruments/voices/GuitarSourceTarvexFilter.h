#pragma once

// The voice filter that shapes the signal already in the voice's buffer (the played instrument's
// sound) with a gain ramp and the envelope, as a sound source of a chain.
//
// Threads: as TarvexFilter.

#include "instruments/voices/EnvelopedTarvexFilter.h"

class GuitarSourceTarvexFilter : public EnvelopedTarvexFilter
{
public:
    explicit GuitarSourceTarvexFilter (TarvexFilterContext* context)
        : EnvelopedTarvexFilter (context)
    {
    }

    bool processWave (int position, int releasePosition, juce::AudioBuffer<float>& buffer, float pitch,
                      float level) noexcept override;
};
