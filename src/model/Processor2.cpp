/*
 * Supplies defaults for processors that play only one role: block calls answer -1, and preparation
 * merely switches the `prepared` flag.
 */
#include "model/Processor2.h"

void Processor2::prepareActor (int, int)
{
}

void Processor2::releaseActor()
{
    // A virtual call, so a subclass's own release() runs here as well.
    release();
}

int Processor2::processEngineBlock (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, juce::MidiBuffer&,
                                    juce::MidiBuffer*)
{
    return -1;
}

int Processor2::processActorBlock (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&, juce::MidiBuffer&,
                                   juce::MidiBuffer*, int, int)
{
    return -1;
}

juce::Image Processor2::getImage()
{
    return {};
}

void Processor2::prepare (int, int)
{
    prepared = true;
}

void Processor2::release()
{
    prepared = false;
}
