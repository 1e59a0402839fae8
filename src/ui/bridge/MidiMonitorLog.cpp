/*
 * Fixes the slot's module at construction, then reads from it one message per call if it proves to
 * be a MIDI monitor.
 */
#include "ui/bridge/MidiMonitorLog.h"

#include "midimachines/MidiMonitorProcessor.h"

MidiMonitorLog::MidiMonitorLog (UiContext& context, int slot)
    : module (context.getRack().getModule (slot))
{
}

bool MidiMonitorLog::read (juce::MidiMessage& message)
{
    auto* monitor = dynamic_cast<MidiMonitorProcessor*> (module.get());
    return monitor != nullptr && monitor->readLoggedMessages (&message, 1) == 1;
}
