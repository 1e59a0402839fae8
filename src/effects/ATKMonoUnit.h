#pragma once

// One channel's processing unit of an ATKEffect: a filter graph fed from one channel of a block
// and written into a work buffer. This base is what the effect needs of a unit; each effect's
// units put their own filter graph behind it.
//
// Threads: made and set up on the message thread (ATKEffect::buildUnits()) before the effect
// publishes it; process() on the render thread.

#include "effects/dsp/FilterChain.h"

class ATKMonoUnit
{
public:
    /** The most samples one process() call is given: a filter chain's largest block. */
    static constexpr int maxBlockSamples = FilterChain::maxBlockSamples;

    virtual ~ATKMonoUnit() = default;

    /** Rebuilds the unit for a sample rate and clears its history. */
    virtual void setup (int sampleRate) = 0;

    /** Processes numSamples (at most maxBlockSamples) samples of input into output. The two never
        overlap. */
    virtual void process (const float* input, float* output, int numSamples) = 0;
};
