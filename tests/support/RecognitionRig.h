#pragma once

// Runs a mono signal through a player with a recogniser, host block by host block, as a plug-in
// host would, and keeps the note-ons and note-offs the player sends to the host. Each event
// carries the end of the host block that sent it: the number of input samples the player had
// received when it sent the message, so latencies measured against a synthetic onset are exact.
//
//     fixtures::RecognitionRig rig (44100, 256);        // bass recognition by default
//     rig.run (signal);
//     for (const auto& event : rig.events) ...
//
// Test code: building and running allocate as they like; the buffers are sized once.

#include "engine/TarvexPlayer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fixtures
{
struct NoteEvent
{
    bool on = false;
    int pitch = 0;
    int velocity = 0;
    int64_t sentAt = 0; // input samples received when the message left (end of its block)
};

struct RecognitionRig
{
    RecognitionRig (int rate, int hostBlock, RecognitionMode mode = RecognitionMode::bass)
        : sampleRate (rate),
          blockSize (hostBlock),
          input (1, hostBlock),
          output (2, hostBlock)
    {
        midiIn.ensureSize (1024);
        midiOut.ensureSize (4096);
        events.reserve (256);
        player->prepareActor (sampleRate, blockSize);
        player->createRecognitionProcessor (mode);
    }

    /** Feeds the signal in host blocks (the last one may be shorter) and collects the events. */
    void run (const std::vector<float>& signal)
    {
        for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - start);
            input.setSize (1, n, false, false, true);
            output.setSize (2, n, false, false, true);
            std::copy (signal.begin() + (std::ptrdiff_t) start, signal.begin() + (std::ptrdiff_t) start + n,
                       input.getWritePointer (0));

            midiOut.clear();
            player->processActorBlock (input, output, midiIn, &midiOut, (int) position, sampleRate);
            position += n;

            for (const auto metadata : midiOut)
            {
                const auto message = metadata.getMessage();
                if (message.isNoteOn())
                    events.push_back ({ true, message.getNoteNumber(), message.getVelocity(), position });
                else if (message.isNoteOff())
                    events.push_back ({ false, message.getNoteNumber(), 0, position });
            }
        }
    }

    /** The note-ons, in order. */
    std::vector<NoteEvent> noteOns() const
    {
        std::vector<NoteEvent> result;
        for (const auto& event : events)
            if (event.on)
                result.push_back (event);
        return result;
    }

    /** The first event of a kind and pitch at or after a sample position, or nullptr. */
    const NoteEvent* firstEvent (bool on, int pitch, int64_t from = 0) const
    {
        for (const auto& event : events)
            if (event.on == on && event.pitch == pitch && event.sentAt >= from)
                return &event;
        return nullptr;
    }

    int sampleRate, blockSize;
    int64_t position = 0;
    TarvexPlayer::Ptr player { new TarvexPlayer() };
    juce::AudioBuffer<float> input, output;
    juce::MidiBuffer midiIn, midiOut;
    std::vector<NoteEvent> events;
};
} // namespace fixtures
