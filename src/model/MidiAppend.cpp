#include "model/MidiAppend.h"

#include <cstring>
#include <limits>

void MidiAppend::event (juce::MidiBuffer& buffer, const void* bytes, int numBytes, int samplePosition)
{
    if (numBytes <= 0 || numBytes > std::numeric_limits<juce::uint16>::max())
        return;

    const auto position = (juce::int32) samplePosition;
    const auto size = (juce::uint16) numBytes;
    juce::uint8 header[sizeof (position) + sizeof (size)];
    std::memcpy (header, &position, sizeof (position));
    std::memcpy (header + sizeof (position), &size, sizeof (size));

    buffer.data.addArray (static_cast<const juce::uint8*> (header), (int) sizeof (header));
    buffer.data.addArray (static_cast<const juce::uint8*> (bytes), numBytes);
}

void MidiAppend::message (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition)
{
    event (buffer, message.getRawData(), message.getRawDataSize(), samplePosition);
}

void MidiAppend::events (juce::MidiBuffer& buffer, const juce::MidiBuffer& source, int sampleDelta)
{
    // Unshifted into an empty buffer: the bytes as they are.
    if (sampleDelta == 0 && buffer.isEmpty())
    {
        buffer.data.addArray (source.data);
        return;
    }

    for (const auto metadata : source)
        event (buffer, metadata.data, metadata.numBytes, metadata.samplePosition + sampleDelta);
}
