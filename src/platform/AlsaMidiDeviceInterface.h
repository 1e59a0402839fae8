#pragma once

// The system's MIDI outputs on Linux: ALSA sequencer ports through JUCE's MidiOutput. The virtual
// source is a sequencer port of the plug-in's own client that other programs subscribe to. When
// no sequencer is available (no sound devices), the destination list is empty and every open or
// create call fails with null.
//
// Threads: as MidiDeviceInterface.

#include "platform/MidiDeviceInterface.h"

class AlsaMidiDeviceInterface : public MidiDeviceInterface
{
public:
    juce::Array<MidiDestinationInfo> getDestinations() override;
    MidiOutputDevice::Ptr createVirtualOutput (const juce::String& name) override;
    MidiOutputDevice::Ptr openOutput (const juce::String& identifier, const juce::String& name) override;
};
