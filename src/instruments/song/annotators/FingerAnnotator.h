#pragma once

// Chooses the fretting finger of every note of a track whose grips are numbered: each run of
// events with one grip number is one hand position, whose notes are placed on a grip and
// fingered in every way the grip allows (barres and left-out fingers included). A search then
// picks one fingering per run so that the hand moves least from run to run: each change costs
// 0.1 plus the hand's shift (at most 1), 2 for every finger that does not stay on its string and
// fret, and 1 or 2 for a barre taken up, let go or moved. Open strings and notes outside their
// grip get finger 0. The track's grip list is rebuilt afterwards, so it carries the fingers.
//
// Threads: message thread (allocates its search's node pool, about searchBytes(), for the
// duration of a call).

#include "instruments/song/annotators/TrackAnnotator.h"

class FingerAnnotator : public TrackAnnotator
{
public:
    /** Skips (false) tracks tuned to more than maxSearchedStrings strings. With onlyIfNeeded a
        track in which some note has a finger from 1 to 4 is left as it is (true). False, with
        nothing changed, when the search finds no fingering (its node pool ran out). */
    bool annotate (Track& track, bool onlyIfNeeded) override;

    /** Bytes one annotation reserves for its search. */
    static size_t searchBytes() noexcept;
};
