#pragma once

// The "Poly Tuner" tool: holds the tool slot for the tuner display, which draws from the engine's
// display frame. It processes as the machine base does: the frame's MIDI and analysis data pass
// on, no notes.
//
// Threads: process() runs on the render thread; the module keeps no settings of its own.

#include "midimachines/MidiProcessor.h"

class PolyTuneProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PolyTuneProcessor>;

    PolyTuneProcessor();
    ~PolyTuneProcessor() override;

    juce::String getName() override { return "Poly Tuner"; }

private:
    JUCE_DECLARE_NON_COPYABLE (PolyTuneProcessor)
};
