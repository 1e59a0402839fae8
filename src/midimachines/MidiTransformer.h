#pragma once

// Note-list operations shared by the recognition's note tracking, the player, the MIDI machines,
// the script note function and the pad synthesizer. They run on whichever thread owns the list
// (the render thread in the audio road); none of them locks.

#include "engine/TrackedNote.h"

#include <vector>

class MidiTransformer
{
public:
    static constexpr int maxNotes = 32;

    virtual ~MidiTransformer() = default;

    /** Appends a new note (age 1, histories primed) to the list. Refused (false) when the level is
        not above 0, when the key is already held and `replace` is false, or when the list holds
        32 notes and `replace` is false. With `replace`, a held key is removed first and a full
        list gives up a note of the same pitch or else the note with the smallest
        velocity-to-age ratio (the earliest among equals). */
    static bool addNoteWithStealing (std::vector<TrackedNote>& notes, int channel, int pitch, bool replace, float level);

    /** True when a note in [first, last) has the pitch and, unless channel is 0, the channel. */
    template <typename Iterator>
    static bool containsNote (Iterator first, Iterator last, int channel, int pitch)
    {
        for (; first != last; ++first)
            if (first->matches (channel, pitch))
                return true;
        return false;
    }
};
