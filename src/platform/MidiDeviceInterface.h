#pragma once

// The plug-in's narrow view of the system's MIDI outputs: the destinations it can send to, a
// virtual source of its own that other programs can connect to, and opened ports. On Linux the
// implementation is AlsaMidiDeviceInterface (ALSA sequencer through JUCE); tests use a fake.
//
// A destination is named for the user and opened by its identifier, which stays the same while
// the port exists; indices are not kept, since they move between scans.
//
// Threads: every MidiDeviceInterface call runs on the message thread. MidiOutputDevice::sendMessage
// runs on the render thread; a device is shared by reference count between the two.

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** One opened MIDI output: a system destination or the plug-in's virtual source. Deleting it
    closes the port. */
class MidiOutputDevice : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiOutputDevice>;

    explicit MidiOutputDevice (const juce::String& deviceName)
        : name (deviceName)
    {
    }
    ~MidiOutputDevice() override = default;

    /** Sends one message at once. Render thread. */
    virtual void sendMessage (const juce::MidiMessage& message) = 0;

    const juce::String name;

private:
    JUCE_DECLARE_NON_COPYABLE (MidiOutputDevice)
};

/** One MIDI destination of the system: what the user sees and what opens it. */
struct MidiDestinationInfo
{
    juce::String name;
    juce::String identifier;
};

class MidiDeviceInterface
{
public:
    virtual ~MidiDeviceInterface() = default;

    /** Whether the system's MIDI service can be asked now: false while it is missing (Linux
        without an ALSA sequencer), when every other call would only fail (and the system's
        library would say so on the standard error stream). */
    virtual bool isAvailable() { return true; }

    /** The system's MIDI destinations, in the system's order. */
    virtual juce::Array<MidiDestinationInfo> getDestinations() = 0;

    /** Creates a virtual MIDI source of this name; null when that fails. */
    virtual MidiOutputDevice::Ptr createVirtualOutput (const juce::String& name) = 0;

    /** Opens the destination with this identifier, naming the device `name`; null when the
        destination is gone or cannot be opened. */
    virtual MidiOutputDevice::Ptr openOutput (const juce::String& identifier, const juce::String& name) = 0;

    /** The ALSA implementation. */
    static std::unique_ptr<MidiDeviceInterface> createSystemInterface();
};
