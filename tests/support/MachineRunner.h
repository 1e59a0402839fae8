#pragma once

// Feeds a MIDI machine one block at a time, as the player does, and reads its output notes.

#include "midimachines/MidiProcessor.h"
#include "support/NoteFixtures.h"

#include <utility>

namespace fixtures
{
template <typename Machine>
struct MachineRunner
{
    static constexpr float typicalFrameMs = 5.8f;

    template <typename... Args>
    explicit MachineRunner (Args&&... args)
        : machine (new Machine (std::forward<Args> (args)...))
    {
        input.frameDuration = typicalFrameMs;
    }

    /** Runs one block with these input notes and answers the output's pitches. */
    std::vector<int> block (std::vector<TrackedNote> notes)
    {
        input.notes = std::move (notes);
        machine->process (audio, &input);
        return pitchesOf (output());
    }

    const std::vector<TrackedNote>& output() const { return machine->outputFrame.notes; }

    juce::ReferenceCountedObjectPtr<Machine> machine;
    TarvexFrame input;
    juce::AudioBuffer<float> audio;
};
} // namespace fixtures
