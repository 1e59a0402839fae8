#pragma once

// Drives an engine instrument as the player does: one frame of notes per block, the instrument
// turning the frame into MIDI for its engine. Also plays MIDI straight into an engine, and keeps
// the sound of every block for measuring. Everything is reserved up front, so a warmed-up rig
// allocates nothing.

#include "instruments/engine/EngineSynth.h"
#include "support/NoteFixtures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fixtures
{
class EngineInstrumentRig
{
public:
    static constexpr int maxRecordedSamples = 1 << 20;

    EngineInstrumentRig (EngineSynth& synthToPlay, int sampleRate, int blockSize)
        : synth (synthToPlay),
          rate (sampleRate),
          buffer (2, blockSize)
    {
        synth.prepare (sampleRate, blockSize);
        left.reserve (maxRecordedSamples);
        right.reserve (maxRecordedSamples);
    }

    /** One block with these notes held (a note of age 1 starts in this block). */
    void block (const std::vector<TrackedNote>& notes = {})
    {
        frame.notes.clear();
        frame.notes.insert (frame.notes.end(), notes.begin(), notes.end());
        frame.midi.clear();
        synth.process (buffer, &frame);
        record();
    }

    /** One block with this frame MIDI alongside the notes. */
    void block (const std::vector<TrackedNote>& notes, const juce::MidiMessage& message)
    {
        frame.notes.clear();
        frame.notes.insert (frame.notes.end(), notes.begin(), notes.end());
        frame.midi.clear();
        frame.midi.addEvent (message, 0);
        synth.process (buffer, &frame);
        record();
    }

    /** Blocks covering about `seconds` with the notes held (their ages advancing). */
    void hold (std::vector<TrackedNote> notes, double seconds)
    {
        const int blocks = (int) std::ceil (seconds * rate / buffer.getNumSamples());
        for (int b = 0; b < blocks; ++b)
        {
            block (notes);
            for (auto& n : notes)
                ++n.frames;
        }
    }

    /** The sound so far, channel 0 or 1. */
    const std::vector<float>& channel (int c) const { return c == 0 ? left : right; }

    /** Recorded samples from `fromSeconds` for `seconds` of channel 0 (clipped to what exists). */
    std::vector<float> stretch (double fromSeconds, double seconds) const
    {
        const auto from = (size_t) std::min ((double) left.size(), fromSeconds * rate);
        const auto to = (size_t) std::min ((double) left.size(), (fromSeconds + seconds) * rate);
        return { left.begin() + (long) from, left.begin() + (long) to };
    }

    void clearRecording()
    {
        left.clear();
        right.clear();
    }

    EngineSynth& synth;
    const int rate;
    juce::AudioBuffer<float> buffer;
    TarvexFrame frame;

private:
    void record()
    {
        for (int i = 0; i < buffer.getNumSamples() && left.size() < maxRecordedSamples; ++i)
        {
            left.push_back (buffer.getSample (0, i));
            right.push_back (buffer.getSample (1, i));
        }
    }

    std::vector<float> left, right;
};

/** A MIDI buffer holding these messages at sample 0. */
inline juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m, 0);
    return midi;
}

inline juce::MidiMessage on (int key, int velocity)
{
    return juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity);
}

inline juce::MidiMessage off (int key)
{
    return juce::MidiMessage::noteOff (1, key);
}

inline juce::MidiMessage cc (int number, int value)
{
    return juce::MidiMessage::controllerEvent (1, number, value);
}
} // namespace fixtures
