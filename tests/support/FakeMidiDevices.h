#pragma once

// A MIDI system for tests: a list of destinations the test edits, a switch that makes the virtual
// source or the opening of ports fail, and devices that record what they were sent (on any
// thread, without allocating).

#include "platform/MidiDeviceInterface.h"

#include <atomic>
#include <vector>

namespace fixtures
{
class RecordingMidiDevice : public MidiOutputDevice
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecordingMidiDevice>;

    static constexpr int capacity = 4096;

    explicit RecordingMidiDevice (const juce::String& deviceName, std::atomic<int>* liveCounter = nullptr)
        : MidiOutputDevice (deviceName),
          live (liveCounter)
    {
        bytes.resize (capacity);
        if (live != nullptr)
            ++*live;
    }

    ~RecordingMidiDevice() override
    {
        if (live != nullptr)
            --*live;
    }

    void sendMessage (const juce::MidiMessage& message) override
    {
        ++messagesSent;

        for (int i = 0; i < message.getRawDataSize() && numBytes < capacity; ++i)
            bytes[(size_t) numBytes++] = message.getRawData()[i];
    }

    /** Every byte sent so far, in order. Read while no block runs. */
    std::vector<juce::uint8> getBytes() const { return { bytes.begin(), bytes.begin() + numBytes.load() }; }

    std::atomic<int> messagesSent { 0 };

private:
    std::vector<juce::uint8> bytes;
    std::atomic<int> numBytes { 0 };
    std::atomic<int>* live;
};

class FakeMidiDevices : public MidiDeviceInterface
{
public:
    bool isAvailable() override { return available; }

    juce::Array<MidiDestinationInfo> getDestinations() override
    {
        ++scans;
        juce::Array<MidiDestinationInfo> list;
        for (const auto& destination : destinations)
            list.add (destination);
        return list;
    }

    MidiOutputDevice::Ptr createVirtualOutput (const juce::String& name) override
    {
        ++virtualOutputsMade;
        if (failVirtualOutput)
            return {};
        return new RecordingMidiDevice (name, &liveDevices);
    }

    MidiOutputDevice::Ptr openOutput (const juce::String& identifier, const juce::String& name) override
    {
        ++portsOpened;
        if (failOpening)
            return {};

        for (const auto& destination : destinations)
            if (destination.identifier == identifier)
                return new RecordingMidiDevice (name, &liveDevices);

        return {};
    }

    std::vector<MidiDestinationInfo> destinations;
    bool available = true; // false: the system has no MIDI service (no sequencer)
    bool failVirtualOutput = false;
    bool failOpening = false;
    int scans = 0;
    int virtualOutputsMade = 0;
    int portsOpened = 0;
    std::atomic<int> liveDevices { 0 };
};
} // namespace fixtures
