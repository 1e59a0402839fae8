#include "effects/dsp/FilterChain.h"

#include "platform/ThreadCancellation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

FilterChain::FilterChain() = default;

FilterChain::~FilterChain() = default;

void FilterChain::finishBuild()
{
    finished = false;
    sink.reserve (maxBlockSamples);
    finished = true;
}

void FilterChain::process (const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (! finished)
    {
        if (input != output)
            std::copy (input, input + numSamples, output);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    for (int start = 0; start < numSamples; start += maxBlockSamples)
    {
        const int n = std::min (maxBlockSamples, numSamples - start);
        source.setPointer (input + start, n);
        sink.setPointer (output + start, n);

        try
        {
            sink.process (n);
        }
        catch (...)
        {
            ThreadCancellation::letPass();

            // Unreachable for a finished graph (finishBuild() checked it); should a subclass
            // rewire it afterwards, the piece passes through rather than the host going down.
            if (input != output)
                std::copy (input + start, input + start + n, output + start);
        }
    }
}
