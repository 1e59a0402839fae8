#pragma once

// What a MIDI machine's output frames become as MIDI, block by block, as the player sends them to
// the next stage (TarvexFrame::toMidi): the note starts in order, which notes still sound, and how
// long the shortest note sounded, in blocks.

#include "model/TarvexFrame.h"

#include <algorithm>
#include <map>
#include <vector>

namespace fixtures
{
struct HeardMidi
{
    /** The output frame after a block. */
    void hear (const TarvexFrame& output)
    {
        juce::MidiBuffer midi;
        TarvexFrame::toMidi (output, previousKeys, midi);
        TarvexFrame::collectNoteKeys (output, previousKeys);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();

            if (message.isNoteOn())
            {
                starts.push_back (message.getNoteNumber());
                startBlock[message.getNoteNumber()] = blocks;
                ++held[message.getNoteNumber()];
            }
            else if (message.isNoteOff())
            {
                shortest = std::min (shortest, blocks - startBlock[message.getNoteNumber()]);
                --held[message.getNoteNumber()];
            }
        }

        ++blocks;
    }

    /** Notes started and not ended. */
    int hanging() const
    {
        int count = 0;
        for (const auto& [pitch, number] : held)
            count += number;
        return count;
    }

    std::vector<NoteKey> previousKeys;
    std::vector<int> starts;       // the pitch of every note start, in order
    std::map<int, int> held;       // per pitch: starts less ends
    std::map<int, int> startBlock; // per pitch: the block of its latest start
    int blocks = 0;
    int shortest = 1 << 30; // blocks from a note's start to its end, the fewest
};
} // namespace fixtures
