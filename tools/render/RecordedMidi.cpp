#include "RecordedMidi.h"

#include <algorithm>

void RecordedMidi::addBlock (const juce::MidiBuffer& block, juce::int64 blockStart)
{
    bool inOrder = true;
    int previous = std::numeric_limits<int>::min();

    for (const auto event : block)
    {
        inOrder = inOrder && event.samplePosition >= previous;
        previous = event.samplePosition;
    }

    if (inOrder)
    {
        for (const auto event : block)
            add (blockStart + event.samplePosition, event.data, event.numBytes);

        return;
    }

    // A block whose messages are not in the order of their positions: put in order, keeping the
    // order of those of one position.
    std::vector<juce::MidiMessageMetadata> events (block.begin(), block.end());
    std::stable_sort (events.begin(), events.end(),
                      [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });

    for (const auto& event : events)
        add (blockStart + event.samplePosition, event.data, event.numBytes);
}

void RecordedMidi::add (juce::int64 sample, const void* bytes, int size)
{
    if (size <= 0 || bytes == nullptr)
        return;

    const auto time = std::max (sample, lastSample);
    writeNumber ((std::uint64_t) (time - (numMessages > 0 ? lastSample : 0)));
    writeNumber ((std::uint64_t) size);
    const auto* first = static_cast<const std::uint8_t*> (bytes);
    data.insert (data.end(), first, first + size);
    lastSample = time;
    ++numMessages;
}

void RecordedMidi::writeNumber (std::uint64_t value)
{
    // Seven bits a byte, the low ones first; a set top bit says another byte follows.
    while (value >= 0x80)
    {
        data.push_back ((std::uint8_t) (value | 0x80));
        value >>= 7;
    }

    data.push_back ((std::uint8_t) value);
}

std::uint64_t RecordedMidi::readNumber (std::size_t& position) const noexcept
{
    std::uint64_t value = 0;

    for (int shift = 0; position < data.size(); shift += 7)
    {
        const auto byte = data[position++];
        value |= (std::uint64_t) (byte & 0x7f) << shift;

        if ((byte & 0x80) == 0)
            break;
    }

    return value;
}
