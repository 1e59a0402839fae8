#pragma once

// The player's MIDI matcher. MidiMatcher is the abstract base; DeferredMidiMatcher is the one kind
// the engine makes, once per player, and the player owns and deletes it. It has no operations:
// it only holds its initial state (an empty key list, an empty per-pitch table and a limit of 50).
//
// Threads: created and destroyed on the message thread with the player; nothing else touches it.

#include "model/TrackedNote.h"

#include <array>
#include <cstdint>
#include <vector>

class MidiMatcher
{
public:
    MidiMatcher() = default;
    virtual ~MidiMatcher() = 0;

    MidiMatcher (const MidiMatcher&) = delete;
    MidiMatcher& operator= (const MidiMatcher&) = delete;
};

class DeferredMidiMatcher : public MidiMatcher
{
public:
    static constexpr int numPitches = 128;
    static constexpr int initialLimit = 50;

    DeferredMidiMatcher();
    ~DeferredMidiMatcher() override;

    std::vector<NoteKey> deferredKeys;
    std::array<int32_t, numPitches> pitchTable {};
    int32_t limit = initialLimit;
};
