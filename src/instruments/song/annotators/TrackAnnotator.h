#pragma once

// What an annotator of a track does: it reads the track's events and notes and writes what it
// finds into them (grip numbers, fingers, chord roots and kinds). The player runs the grip, finger
// and root annotators in that order on the track it is given (TarvexPlayer::setTrack).
//
// Threads: an annotation runs to completion on its caller's thread (the message thread); the
// track belongs to that thread meanwhile. Annotators keep no state between calls, so a temporary
// serves.

#include "instruments/song/Track.h"

class TrackAnnotator
{
public:
    virtual ~TrackAnnotator() = default;

    /** Annotates the track. With onlyIfNeeded a track that already carries this annotator's
        results is left as it is (or only tidied). True when the track was annotated or already
        was; false when it was skipped or no annotation was found, in which case nothing of it was
        changed. */
    virtual bool annotate (Track& track, bool onlyIfNeeded) = 0;

    /** The most strings the searching annotators handle; tracks tuned to more are left alone. */
    static constexpr int maxSearchedStrings = 6;

    /** A note's sounding pitch on a tuning as an 8-bit value (capo + open string + fret); -1 for
        a string the tuning record has no pitch for. */
    static int soundingPitch (const Tuning& tuning, const TabNote& note) noexcept
    {
        if (note.string >= Tuning::maxStrings)
            return -1;
        return (uint8_t) (tuning.capo + tuning.pitches[note.string] + note.fret);
    }
};
