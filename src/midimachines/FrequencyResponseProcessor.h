#pragma once

// The "Frequency Response" tool: holds the tool slot for the frequency-response display; the
// measurement is the player's. It processes as the machine base does: the frame's MIDI and
// analysis data pass on, no notes.
//
// Threads: process() runs on the render thread; the module keeps no settings of its own.

#include "midimachines/MidiProcessor.h"

class FrequencyResponseProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FrequencyResponseProcessor>;

    FrequencyResponseProcessor();
    ~FrequencyResponseProcessor() override;

    juce::String getName() override { return "Frequency Response"; }

private:
    JUCE_DECLARE_NON_COPYABLE (FrequencyResponseProcessor)
};
