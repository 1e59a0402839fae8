#pragma once

// Finds the hand positions of a track: splits its events into runs (grips) that one position of
// the hand can play, and numbers the events of each run with the run's grip number. A run may
// hold a line of single notes within a four-fret window and then chords that fit that window
// with at most one string played at two places; it spans at most maxGripEvents events beyond the
// previous run. Among all splits the search takes the cheapest: each run costs 1, and a run with
// chords a half more for each extra place on a string. Events that no grip can hold form a run of
// their own. The track's grip list is rebuilt from the numbers.
//
// Threads: message thread (allocates its search's node pool, about searchBytes(), for the
// duration of a call).

#include "instruments/song/annotators/TrackAnnotator.h"

class GlobalGripAnnotator : public TrackAnnotator
{
public:
    /** The most events a grip reaches beyond the end of the previous one (events without notes
        that follow its last note event join it as well). */
    static constexpr int maxGripEvents = 31;

    /** Skips (false) tracks tuned to more than maxSearchedStrings strings. With onlyIfNeeded a
        track in which some event has a grip number other than 0 and 255 only gets its grip list
        rebuilt. False, with nothing changed, when the search finds no split (its node pool ran
        out on a very long track). */
    bool annotate (Track& track, bool onlyIfNeeded) override;

    /** Bytes one annotation reserves for its search. */
    static size_t searchBytes() noexcept;
};
