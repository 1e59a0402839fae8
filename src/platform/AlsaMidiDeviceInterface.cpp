#include "platform/AlsaMidiDeviceInterface.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <unistd.h>

namespace
{
/** A device that owns a JUCE output; deleting it closes the port. */
class JuceMidiOutputDevice : public MidiOutputDevice
{
public:
    JuceMidiOutputDevice (std::unique_ptr<juce::MidiOutput> outputToOwn, const juce::String& deviceName)
        : MidiOutputDevice (deviceName),
          output (std::move (outputToOwn))
    {
        jassert (output != nullptr);
    }

    void sendMessage (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

bool AlsaMidiDeviceInterface::isAvailable()
{
    return ::access (sequencerDevice, R_OK | W_OK) == 0;
}

juce::Array<MidiDestinationInfo> AlsaMidiDeviceInterface::getDestinations()
{
    juce::Array<MidiDestinationInfo> destinations;

    if (! isAvailable())
        return destinations;

    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        destinations.add ({ device.name, device.identifier });

    return destinations;
}

MidiOutputDevice::Ptr AlsaMidiDeviceInterface::createVirtualOutput (const juce::String& name)
{
    if (! isAvailable())
        return {};

    if (auto output = juce::MidiOutput::createNewDevice (name))
        return new JuceMidiOutputDevice (std::move (output), name);

    return {};
}

MidiOutputDevice::Ptr AlsaMidiDeviceInterface::openOutput (const juce::String& identifier, const juce::String& name)
{
    if (! isAvailable())
        return {};

    if (auto output = juce::MidiOutput::openDevice (identifier))
        return new JuceMidiOutputDevice (std::move (output), name);

    return {};
}

std::unique_ptr<MidiDeviceInterface> MidiDeviceInterface::createSystemInterface()
{
    return std::make_unique<AlsaMidiDeviceInterface>();
}
