/*
 * Bulk appending and a linear search over an event's unsorted notes.
 */
#include "instruments/song/TrackEvent.h"

#include <algorithm>

void TrackEvent::appendNotes (const TrackEvent& other)
{
    const auto needed = notes.size() + other.notes.size();

    if (needed > notes.capacity())
    {
        // Rounds down to a multiple of 8 yet always exceeds needed, as at most 7 of the added 8
        // are lost: 10 gives 16.
        const auto grown = (needed + needed / 2 + 8) & ~(size_t) 7;
        notes.reserve (grown);
    }

    notes.insert (notes.end(), other.notes.begin(), other.notes.end());
}

bool TrackEvent::hasNote (uint8_t string, uint8_t fret) const noexcept
{
    return std::any_of (notes.begin(), notes.end(),
                        [&] (const TabNote& note) { return note.string == string && note.fret == fret; });
}
