#pragma once

// Feeds a MIDI machine one block at a time, as the player does, and reads its output notes.

#include "midimachines/MidiProcessor.h"
#include "support/NoteFixtures.h"

#include <initializer_list>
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

    /** Runs one block with these input notes and, in place of the input's MIDI, these messages
        (at their time stamps); they belong to this block only, so the input's MIDI is empty
        afterwards. */
    std::vector<int> block (std::vector<TrackedNote> notes, std::initializer_list<juce::MidiMessage> messages)
    {
        input.midi.clear();
        for (const auto& message : messages)
            input.midi.addEvent (message, (int) message.getTimeStamp());
        auto pitches = block (std::move (notes));
        input.midi.clear();
        return pitches;
    }

    const std::vector<TrackedNote>& output() const { return machine->outputFrame.notes; }

    juce::ReferenceCountedObjectPtr<Machine> machine;
    TarvexFrame input;
    juce::AudioBuffer<float> audio;
};
} // namespace fixtures
