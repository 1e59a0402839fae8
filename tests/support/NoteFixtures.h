#pragma once

// Small builders for notes and frames used across the tests.

#include "engine/TarvexFrame.h"

#include <initializer_list>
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

inline std::vector<NoteKey> keys (std::initializer_list<NoteKey> list) { return list; }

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

/** A renderer that does nothing; used to watch reference counts travel with notes. */
struct CountingRenderer : TarvexFrame::VoiceRenderer
{
    void setSamplePosition (double) override {}
    void reassignPitch (double) override {}
};
} // namespace fixtures
