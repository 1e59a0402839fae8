/*
 * Takes ownership of a groove's decoded audio and recomputes its peak, which is 0 for null audio.
 */
#include "instruments/samples/Groove.h"

void Groove::setAudio (std::unique_ptr<juce::AudioBuffer<float>> decoded)
{
    audio = std::move (decoded);
    peak = 0.0f;

    if (audio == nullptr)
        return;

    for (int c = 0; c < audio->getNumChannels(); ++c)
        peak = juce::jmax (peak, audio->getMagnitude (c, 0, audio->getNumSamples()));
}
