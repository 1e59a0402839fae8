/*
 * Adds notes to a caller's list under a size cap and reports which earlier keys have ended. An add
 * passes its refusal checks, then removes a held note of the same key, then steals a note if the
 * list is still full, and only then appends. The functions keep no state of their own.
 */
#include "model/NoteList.h"

namespace
{
/** Pitch of the note to give up when a full list must make room for `pitch`. */
int chooseVictimPitch (const std::vector<TrackedNote>& notes, int pitch)
{
    for (const auto& note : notes)
        if (note.pitch == pitch)
            return pitch;

    // Needs a non-empty list; the caller gets here only with a full one.
    int victim = notes.front().pitch;
    float smallestRatio = 0.0f;
    bool haveRatio = false;

    for (const auto& note : notes)
    {
        // A note aged 0 (added this frame by a stage that ages later) gives an infinite ratio.
        const float ratio = (float) note.velocity() / (float) note.frames;
        // Velocity 80 at age 40 gives 2 and velocity 60 at age 10 gives 6, so the first is given
        // up.
        if (! haveRatio || ratio < smallestRatio)
        {
            smallestRatio = ratio;
            victim = note.pitch;
            haveRatio = true;
        }
    }

    return victim;
}

void removeFirstWithPitch (std::vector<TrackedNote>& notes, int pitch)
{
    for (auto it = notes.begin(); it != notes.end(); ++it)
    {
        if (it->pitch == pitch)
        {
            notes.erase (it);
            return;
        }
    }
}
} // namespace

bool NoteList::addNoteWithStealing (std::vector<TrackedNote>& notes, int channel, int pitch, bool replace, float level)
{
    // Written as a negation so that a NaN level is refused too.
    if (! (level > 0.0f))
        return false;

    if (containsNote (notes.begin(), notes.end(), channel, pitch))
    {
        if (! replace)
            return false;
        // Done before the size check, so replacing a key in a full list costs no other note.
        TarvexFrame::removeNote (notes, channel, pitch);
    }

    if ((int) notes.size() >= maxNotes)
    {
        if (! replace)
            return false;
        removeFirstWithPitch (notes, chooseVictimPitch (notes, pitch));
    }

    notes.push_back (TrackedNote::create (channel, pitch, level));
    return true;
}

void NoteList::findEndedNotes (const std::vector<NoteKey>& previousKeys, const TarvexFrame& frame,
                               std::vector<NoteKey>& ended)
{
    ended.clear();

    for (const auto& key : previousKeys)
    {
        const int index = TarvexFrame::findNote (frame.notes, key.channel, key.pitch);
        if (index < 0 || frame.notes[(size_t) index].frames == 1)
            ended.push_back (key);
    }
}
