#pragma once

// Small builders for notes and frames used across the tests.

#include "model/TarvexFrame.h"

#include <initializer_list>
#include <tuple>
#include <vector>

namespace fixtures
{
/** A note of the given key and age whose newest pitch and level are set. */
inline TrackedNote note (int channel, int pitch, int frames = 1, float level = 100.0f, float currentPitch = -1.0f)
{
    auto n = TrackedNote::create (channel, pitch, level);
    n.frames = frames;
    if (currentPitch >= 0.0f)
        n.pitchHistory.values[(size_t) n.pitchHistory.index] = currentPitch;
    return n;
}

inline std::vector<NoteKey> keys (std::initializer_list<NoteKey> list)
{
    return list;
}

/** The pitches of a note list, in list order. */
inline std::vector<int> pitchesOf (const std::vector<TrackedNote>& notes)
{
    std::vector<int> pitches;
    for (const auto& n : notes)
        pitches.push_back (n.pitch);
    return pitches;
}

/** The keys of a note list, in list order. */
inline std::vector<NoteKey> keysOf (const std::vector<TrackedNote>& notes)
{
    std::vector<NoteKey> result;
    for (const auto& n : notes)
        result.push_back (n.key());
    return result;
}

/** The bytes of every event in a MidiBuffer, in buffer order. */
inline std::vector<std::vector<int>> bytesOf (const juce::MidiBuffer& buffer)
{
    std::vector<std::vector<int>> result;
    for (const auto metadata : buffer)
    {
        std::vector<int> bytes;
        for (int i = 0; i < metadata.numBytes; ++i)
            bytes.push_back (metadata.data[i]);
        result.push_back (bytes);
    }
    return result;
}

/** A frame without notes whose every other field differs from a fresh frame's. */
inline TarvexFrame frameWithEveryField()
{
    TarvexFrame frame;
    frame.analysis.pitchSet = 0x5;
    frame.analysis.inputLevel = 0.125f;
    frame.analysis.hopDuration = 5.8;
    frame.analysis.pitchSalience[63] = 2.5f;
    frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 12);
    frame.legato = true;
    frame.afterTouch = true;
    frame.pitchBendRange = 7;
    frame.lowestPitch = 28;
    frame.highestPitch = 60;
    frame.frameDuration = 11.6f;
    frame.inputEnvelope = 0.25f;
    frame.midiDropped = 3;
    frame.endedNotes = { { 1, 33 } };
    return frame;
}

/** Everything of a frame but its notes and its scratch list of ended keys. */
inline auto frameDataOf (const TarvexFrame& f)
{
    std::vector<int> positions;
    for (const auto metadata : f.midi)
        positions.push_back (metadata.samplePosition);

    return std::make_tuple (f.analysis.pitchSet, f.analysis.inputLevel, f.analysis.hopDuration,
                            f.analysis.pitchSalience[63], bytesOf (f.midi), positions, f.legato, f.afterTouch,
                            f.pitchBendRange, f.lowestPitch, f.highestPitch, f.frameDuration, f.inputEnvelope,
                            f.midiDropped);
}

/** A renderer that does nothing; used to watch reference counts travel with notes. */
struct CountingRenderer : TarvexFrame::VoiceRenderer
{
    void setSamplePosition (double) override {}
    void reassignPitch (double) override {}
};
} // namespace fixtures
