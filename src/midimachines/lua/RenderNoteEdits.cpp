/*
 * Carries a script call's note edits into the frame's held notes. After beginCall(), submit()
 * queues edits, emptying the queue into apply() when it is full; commit() applies the rest and
 * withdraw() drops them. apply() decides whether a note starts, ends now or ends at the next
 * beginBlock(). The started bits last one block, while an origin stays until its note's end is
 * applied here.
 */
#include "midimachines/lua/RenderNoteEdits.h"

void RenderNoteEdits::beginBlock (TarvexFrame& frame)
{
    for (int i = 0; i < numEndsPutOff; ++i)
    {
        const auto key = endsPutOff[(size_t) i];
        TarvexFrame::removeNote (frame.notes, key.channel, key.pitch);

        // Without this, endNotesStartedBy() could later end a new note on the same key.
        if (const int slot = slotOf (key.channel, key.pitch); slot >= 0)
            origins[(size_t) slot] = 0;
    }

    numEndsPutOff = 0;
    started.clear();
}

void RenderNoteEdits::beginCall (NoteKey origin) noexcept
{
    const int slot = slotOf (origin.channel, origin.pitch);
    callOrigin = (std::uint16_t) (slot + 1);
    numCallEdits = 0;
    inCall = true;
    spilled = false;
}

void RenderNoteEdits::submit (TarvexFrame& frame, const NoteEdit& edit)
{
    if (! inCall)
    {
        apply (frame, edit);
        return;
    }

    if (numCallEdits == maxCallEdits)
    {
        // The call makes more edits than are held: those so far are applied, in order.
        spilled = true;

        for (int i = 0; i < numCallEdits; ++i)
            apply (frame, callEdits[(size_t) i]);

        numCallEdits = 0;
    }

    callEdits[(size_t) numCallEdits++] = edit;
}

void RenderNoteEdits::commit (TarvexFrame& frame)
{
    for (int i = 0; i < numCallEdits; ++i)
        apply (frame, callEdits[(size_t) i]);

    // The edits are applied by now, so this only resets the call's state; callOrigin must last
    // until here because apply() reads it.
    withdraw();
}

void RenderNoteEdits::withdraw() noexcept
{
    numCallEdits = 0;
    inCall = false;
    spilled = false;
    callOrigin = 0;
}

void RenderNoteEdits::apply (TarvexFrame& frame, const NoteEdit& edit)
{
    if (edit.kind != NoteEdit::Kind::note)
    {
        applyNoteEdit (frame, edit);
        return;
    }

    const NoteKey key { edit.channel, edit.key };
    const int slot = slotOf (edit.channel, edit.key);
    const int putOff = findEndPutOff (key);

    if (edit.value >= 1.0)
    {
        // The note whose end was put off starts again: it sounds on, as one note.
        if (putOff >= 0)
        {
            // The last entry fills the gap, so the list keeps no order. The note keeps the origin
            // of its first start.
            endsPutOff[(size_t) putOff] = endsPutOff[(size_t) --numEndsPutOff];
            return;
        }

        if (findsNotesFull (frame.notes, edit.channel, edit.key))
            ++refusedStarts;

        const auto held = frame.notes.size();
        applyNoteEdit (frame, edit);

        // Only a list that grew counts as a start; otherwise the key keeps its earlier origin and
        // started bit.
        if (frame.notes.size() > held && slot >= 0)
        {
            started.set (slot);
            origins[(size_t) slot] = callOrigin;
        }

        return;
    }

    if (putOff >= 0 || TarvexFrame::findNote (frame.notes, edit.channel, edit.key) < 0)
        return;

    // A note that started in this block ends with the next one.
    if (slot >= 0 && started.test (slot) && numEndsPutOff < (int) endsPutOff.size())
    {
        // The origin stays until beginBlock() removes the note. With this list full, the end is
        // applied at once below.
        endsPutOff[(size_t) numEndsPutOff++] = key;
        return;
    }

    applyNoteEdit (frame, edit);

    if (slot >= 0)
        origins[(size_t) slot] = 0;
}

void RenderNoteEdits::endNotesStartedBy (TarvexFrame& frame, NoteKey origin)
{
    const int originSlot = slotOf (origin.channel, origin.pitch);

    if (originSlot < 0)
        return;

    // Each slot is split back into channel and key, and the value 0.0 makes apply() take the edit
    // as an end, which may still be put off.
    for (int slot = 0; slot < KeyBits::numSlots; ++slot)
        if (origins[(size_t) slot] == originSlot + 1)
            apply (frame, { NoteEdit::Kind::note, 1 + slot / KeyBits::numKeys, slot % KeyBits::numKeys, 0.0 });
}

int RenderNoteEdits::findEndPutOff (NoteKey key) const noexcept
{
    for (int i = 0; i < numEndsPutOff; ++i)
        if (endsPutOff[(size_t) i] == key)
            return i;

    return -1;
}
