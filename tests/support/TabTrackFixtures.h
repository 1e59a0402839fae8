#pragma once

// Tracks of fretted notes for the annotator tests and benchmarks: a track from a list of events
// (each a list of (string, fret) notes), and a long track in the manner of a song, with chord
// progressions and single-note lines on a guitar in standard tuning.
//
// Threads: whichever thread builds the track owns it.

#include "instruments/song/Track.h"

#include <memory>
#include <utility>
#include <vector>

namespace tabfixtures
{
using Event = std::vector<std::pair<int, int>>; // (string, fret) of each note

inline TabNote note (int string, int fret)
{
    TabNote n;
    n.string = (uint8_t) string;
    n.fret = (uint8_t) fret;
    return n;
}

/** A track with one notes event per entry (an empty entry is a notes event without notes), at
    times 0, 10, 20, ... */
inline Track::Ptr trackOf (const std::vector<Event>& events, Tuning tuning = {})
{
    Track::Ptr track (new Track());
    track->tuning = tuning;

    int32_t time = 0;
    for (const auto& notes : events)
    {
        auto event = std::make_unique<TrackEvent> (tuning);
        event->kind = EventKind::notes;
        event->time = time;
        time += 10;
        for (const auto& [string, fret] : notes)
            event->addNote (note (string, fret));
        track->addEvent (std::move (event));
    }

    return track;
}

// Open chords of a guitar in standard tuning, string 0 the low E.
inline const Event cMajor { { 1, 3 }, { 2, 2 }, { 3, 0 }, { 4, 1 }, { 5, 0 } };
inline const Event aMinor { { 1, 0 }, { 2, 2 }, { 3, 2 }, { 4, 1 }, { 5, 0 } };
inline const Event fMajor { { 2, 3 }, { 3, 2 }, { 4, 1 }, { 5, 1 } };
inline const Event gMajor { { 0, 3 }, { 1, 2 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 3 } };

/** A song-like track of `count` events: bars of four chords (C, Am, F, G), each chord followed by
    a line of single notes of a pentatonic scale at a position that moves along the neck, with a
    rest (an event without notes) now and then. */
inline Track::Ptr songLikeTrack (int count)
{
    static const std::vector<Event> chords { cMajor, aMinor, fMajor, gMajor };
    static const std::vector<std::pair<int, int>> scale { { 0, 0 }, { 0, 3 }, { 1, 0 }, { 1, 2 }, { 2, 0 },
                                                          { 2, 2 }, { 3, 0 }, { 3, 2 }, { 4, 0 }, { 4, 3 } };
    std::vector<Event> events;
    events.reserve ((size_t) count);

    for (int i = 0; (int) events.size() < count; ++i)
    {
        events.push_back (chords[(size_t) i % chords.size()]);
        const int position = 1 + (i * 5) % 12;

        for (int j = 0; j < 7 && (int) events.size() < count; ++j)
        {
            if ((i + j) % 9 == 8)
            {
                events.push_back ({});
                continue;
            }
            const auto& [string, offset] = scale[(size_t) ((i * 3 + j) % (int) scale.size())];
            events.push_back ({ { string, position + offset } });
        }
    }

    return trackOf (events);
}
} // namespace tabfixtures
