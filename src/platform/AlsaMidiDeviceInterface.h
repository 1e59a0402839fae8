#pragma once

// The system's MIDI outputs on Linux: ALSA sequencer ports through JUCE's MidiOutput. The virtual
// source is a sequencer port of the plug-in's own client that other programs subscribe to. When
// no sequencer is available (no sound devices: its device file sequencerDevice is missing), the
// interface is not available, the destination list is empty and every open or create call fails
// with null, without asking ALSA (whose library would print each failed open on the standard
// error stream).
//
// Threads: as MidiDeviceInterface.

#include "platform/MidiDeviceInterface.h"

class AlsaMidiDeviceInterface : public MidiDeviceInterface
{
public:
    static constexpr const char* sequencerDevice = "/dev/snd/seq";

    bool isAvailable() override;
    juce::Array<MidiDestinationInfo> getDestinations() override;
    MidiOutputDevice::Ptr createVirtualOutput (const juce::String& name) override;
    MidiOutputDevice::Ptr openOutput (const juce::String& identifier, const juce::String& name) override;
};
