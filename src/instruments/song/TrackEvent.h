#pragma once

// One time point of a track: the notes sounding at that time, or a marker, or an extra event,
// with the chord root, chord kind and grip the annotators write and a copy of the tuning the
// track had when the event was made. Copying an event copies every field and its notes.
//
// Threads: owned by its track; whoever owns the track owns its thread.

#include "instruments/song/TabNote.h"
#include "model/Tuning.h"

#include <cstdint>
#include <vector>

/** What a track event stands for. */
enum class EventKind : int32_t
{
    notes = 0,
    marker = 1,
    extra = 2
};

class TrackEvent
{
public:
    TrackEvent() = default;
    explicit TrackEvent (const Tuning& trackTuning)
        : tuning (trackTuning)
    {
    }

    TrackEvent (const TrackEvent&) = default;
    TrackEvent& operator= (const TrackEvent&) = default;

    /** Appends a copy of the note. */
    void addNote (const TabNote& note) { notes.push_back (note); }

    /** Appends copies of another event's notes; storage grows at most once. */
    void appendNotes (const TrackEvent& other);

    /** True when a note with this string and fret is among the notes. */
    bool hasNote (uint8_t string, uint8_t fret) const noexcept;

    /** A marker's two 4-bit values packed as chordOrMarker keeps them. */
    static uint8_t packMarker (uint8_t first, uint8_t second) noexcept
    {
        return (uint8_t) ((second << 4) | (first & 0x0f));
    }

    std::vector<TabNote> notes;
    EventKind kind = EventKind::marker;
    int32_t time = 0; // in the file's unit
    uint8_t flags = 0;
    uint16_t root = 0;         // chord root pitch class 0 to 11
    uint8_t chordOrMarker = 0; // a marker's two nibbles (first value low), else the chord kind
    uint8_t grip = 0;          // events sharing a grip number form one hand position
    Tuning tuning;
};
