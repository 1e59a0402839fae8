#pragma once

// The MIDI a plug-in sent during a render, kept about as compactly as the MIDI file it becomes:
// each message's time (in samples from the recording's start, written as the distance from the
// message before it) and its bytes, in the order of their times, messages of one time in the
// order they came. A control change takes 5 bytes here (a juce::MidiMessageSequence takes about
// 285 for it), so that what the renderer holds stays in line with what it writes, however much a
// plug-in sends.
//
// Message thread; plain data.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class RecordedMidi
{
public:
    /** One message: its time in samples and its bytes (valid while the recording is unchanged). */
    struct Message
    {
        juce::int64 sample;
        const std::uint8_t* bytes;
        int size;

        juce::MidiMessage toMidiMessage() const { return juce::MidiMessage (bytes, size, (double) sample); }
    };

    /** Appends a host block's messages, each at blockStart plus its position in the block, in the
        order of their positions (those of one position in the order the block holds them). */
    void addBlock (const juce::MidiBuffer& block, juce::int64 blockStart);

    /** Appends a message at a time not before the last message's (an earlier time is taken as the
        last message's); empty messages are left out. */
    void add (juce::int64 sample, const void* bytes, int size);

    bool isEmpty() const noexcept { return numMessages == 0; }
    juce::int64 getNumMessages() const noexcept { return numMessages; }

    /** The last message's time; 0 when there is none. */
    juce::int64 getLastSample() const noexcept { return lastSample; }

    /** The bytes the messages take here. */
    std::size_t getStoredBytes() const noexcept { return data.size(); }

    /** Hands every message to visit (const Message&), in order. */
    template <typename Visit>
    void forEach (Visit&& visit) const
    {
        std::size_t position = 0;
        Message message { 0, nullptr, 0 };

        while (position < data.size())
        {
            message.sample += (juce::int64) readNumber (position);
            message.size = (int) readNumber (position);
            message.bytes = data.data() + position;
            position += (std::size_t) message.size;
            visit (static_cast<const Message&> (message));
        }
    }

private:
    void writeNumber (std::uint64_t value);
    std::uint64_t readNumber (std::size_t& position) const noexcept;

    std::vector<std::uint8_t> data;
    juce::int64 numMessages = 0, lastSample = 0;
};
