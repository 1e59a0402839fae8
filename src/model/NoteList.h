#pragma once

// The note-list operations shared by the recognition's note tracking, the player, the MIDI
// machines, the script note function and the pad synthesizer: adding a note to a frame's list
// (stealing one when the list is full), finding a note, and finding the notes that ended since
// the previous frame. A list holds at most maxNotes notes when it grows only through the
// stealing add.
//
// Pure functions on the caller's lists; they run on whichever thread owns the list (the render
// thread in the audio road), lock nothing and allocate only when a list grows beyond its reserve.

#include "model/TarvexFrame.h"

#include <vector>

namespace NoteList
{
/** The cap of the stealing add. */
inline constexpr int maxNotes = TarvexFrame::maxNotes;

/** Appends a new note (age 1, histories primed) to the list. Refused (false) when the level is
    not above 0, when the key is already held and `replace` is false, or when the list holds
    maxNotes notes and `replace` is false. With `replace`, a held key is removed first and a full
    list gives up a note of the same pitch or else the note with the smallest velocity-to-age
    ratio (the earliest among equals). */
bool addNoteWithStealing (std::vector<TrackedNote>& notes, int channel, int pitch, bool replace, float level);

/** True when a note in [first, last) has the pitch and, unless channel is 0, the channel. */
template <typename Iterator>
bool containsNote (Iterator first, Iterator last, int channel, int pitch)
{
    for (; first != last; ++first)
        if (first->matches (channel, pitch))
            return true;
    return false;
}

/** Writes into `ended` the keys of `previousKeys`, in order, that have no note in the frame (a
    key of channel 0 matches any channel) or whose note starts again in it (age 1). `ended` is
    cleared first; its storage is reused. */
void findEndedNotes (const std::vector<NoteKey>& previousKeys, const TarvexFrame& frame, std::vector<NoteKey>& ended);
} // namespace NoteList
