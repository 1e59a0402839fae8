#pragma once

// The "Waveform" tool: holds the tool slot for the waveform display, which draws from the engine's
// display frame. It processes as the machine base does: the frame's MIDI and analysis data pass
// on, no notes.
//
// Threads: process() runs on the render thread; the module keeps no settings of its own.

#include "midimachines/MidiProcessor.h"

class WaveformProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveformProcessor>;

    WaveformProcessor();
    ~WaveformProcessor() override;

    juce::String getName() override { return "Waveform"; }

private:
    JUCE_DECLARE_NON_COPYABLE (WaveformProcessor)
};
