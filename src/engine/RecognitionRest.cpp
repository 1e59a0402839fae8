#include "engine/RecognitionRest.h"

#include <cmath>

void RecognitionRest::prepare (int sampleRate) noexcept
{
    restAfterSamples = (int64_t) (quietSeconds * (double) sampleRate);
    quietSamples = 0;
    resting = false;
}

bool RecognitionRest::shouldRest (const juce::AudioBuffer<float>& block, int numSamples, bool notesSounding,
                                  RecognitionProcessor& recogniser) noexcept
{
    if (notesSounding || ! isQuiet (block, numSamples))
    {
        quietSamples = 0;
        resting = false;
        return false;
    }

    // The meters are looked at once, when the quiet has lasted long enough; while the recogniser
    // rests they cannot change.
    if (! resting && quietSamples >= restAfterSamples)
        resting = metersAtRest (recogniser);

    if (quietSamples < restAfterSamples)
        quietSamples += numSamples;

    return resting;
}

bool RecognitionRest::isQuiet (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (block.hasBeenCleared())
        return true;

    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (samples[i]) < quietPeak))
                return false;
    }

    return true;
}

bool RecognitionRest::metersAtRest (RecognitionProcessor& recogniser) noexcept
{
    if (! (recogniser.getInputLevel() < meterRestLevel))
        return false;

    for (int pitch = 0; pitch < RecognitionProcessor::numMidiPitches; ++pitch)
        if (! (recogniser.getNoteLevel (pitch) < meterRestLevel))
            return false;

    return true;
}
