#pragma once

// What the two bass-line machines ("Bassline" and "Bassline only") share: where the bass range
// starts in each edition, and which note of a list counts as the lowest. Plain functions over a
// note list; they run on whichever thread owns the list.

#include "midimachines/MidiTransformer.h"
#include "model/Edition.h"

namespace BassNotes
{
/** The lowest pitch of the bass range: the bass edition's strings go lower. */
constexpr int lowestBassPitch (Edition edition) noexcept
{
    return edition == Edition::bass ? 28 : 38;
}

/** Index of the note with the smallest newest pitch (the first among equals) among the notes with
    a MIDI pitch, or -1. */
inline int lowestNoteIndex (const std::vector<TrackedNote>& notes) noexcept
{
    int lowest = -1;

    for (size_t i = 0; i < notes.size(); ++i)
        if (MidiTransformer::isMidiPitch (notes[i].pitch)
            && (lowest < 0 || notes[i].currentPitch() < notes[(size_t) lowest].currentPitch()))
            lowest = (int) i;

    return lowest;
}

/** The lowest note (lowestNoteIndex) or null. */
inline TrackedNote* lowestNote (std::vector<TrackedNote>& notes) noexcept
{
    const int index = lowestNoteIndex (notes);
    return index < 0 ? nullptr : &notes[(size_t) index];
}

inline const TrackedNote* lowestNote (const std::vector<TrackedNote>& notes) noexcept
{
    const int index = lowestNoteIndex (notes);
    return index < 0 ? nullptr : &notes[(size_t) index];
}
} // namespace BassNotes
