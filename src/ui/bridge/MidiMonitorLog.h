#pragma once

// The messages a rack slot's "MIDI Monitor" module logged on the render thread, for the monitor
// display to take in: made for one tick, it holds the module the slot holds at that moment (a
// counted reference) and reads the module's lock-free log one message at a time. A slot holding
// another module gives no messages; an empty slot holds nothing at all.
//
// Message thread only: the display is the log's one reader.

#include "ui/bridge/UiContext.h"

class MidiMonitorLog
{
public:
    /** The log of the module the rack slot holds now. */
    MidiMonitorLog (UiContext& context, int slot);

    /** Whether the slot holds a module (of any kind). */
    bool slotHoldsModule() const noexcept { return module != nullptr; }

    /** Moves the oldest logged message into message; false (message untouched) when none waits
        or the module is no MIDI monitor. Allocates nothing for messages of up to eight bytes. */
    bool read (juce::MidiMessage& message);

private:
    VSTHostProcessor::Ptr module;

    JUCE_DECLARE_NON_COPYABLE (MidiMonitorLog)
};
