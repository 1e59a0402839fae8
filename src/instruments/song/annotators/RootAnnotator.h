#pragma once

// Names the chord of every grip of a track: the notes of each run of events with one grip number
// are gathered, every pitch class among them is tried as the root, and the root whose intervals
// make the strongest chord wins (the lower pitch class among equals); when no root makes a chord,
// the lowest sounding note is the root. Each non-marker event of the run gets the root and the
// chord kind; markers keep their values.
//
// Threads: message thread, like every annotator.

#include "instruments/song/annotators/TrackAnnotator.h"

/** The chord kinds the root annotator writes into an event's chordOrMarker. */
enum class ChordKind : uint8_t
{
    major = 0, // also a root with its fifth alone
    dominantSeventh = 1,
    majorSeventh = 2,
    ninth = 3,
    sixth = 4,
    sixNine = 5,
    addNine = 6,
    suspendedSecond = 7,
    suspendedFourth = 8,
    minor = 10,
    minorSeventh = 11,
    minorSixth = 12,
    minorNinthOrDiminished = 13,
    augmented = 14,
    seventhFlatFive = 15
};

class RootAnnotator : public TrackAnnotator
{
public:
    /** Always annotates every run and answers true; onlyIfNeeded changes nothing. */
    bool annotate (Track& track, bool onlyIfNeeded) override;

    /** The root and kind of a set of notes on a tuning (root 0, major for no notes). Notes on
        strings the tuning has no pitch for are left out. */
    static std::pair<int, ChordKind> findChord (const std::vector<TabNote>& notes, const Tuning& tuning);
};
