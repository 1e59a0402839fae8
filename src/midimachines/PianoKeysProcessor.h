#pragma once

// The "Keyboard" tool (the module factory also knows it as "Piano Keys"): holds the tool slot for
// the keyboard display, which draws from the engine's display frame. It processes as the machine
// base does: the frame's MIDI and analysis data pass on, no notes.
//
// Threads: process() runs on the render thread; the module keeps no settings of its own.

#include "midimachines/MidiProcessor.h"

class PianoKeysProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PianoKeysProcessor>;

    PianoKeysProcessor();
    ~PianoKeysProcessor() override;

    juce::String getName() override { return "Keyboard"; }

private:
    JUCE_DECLARE_NON_COPYABLE (PianoKeysProcessor)
};
