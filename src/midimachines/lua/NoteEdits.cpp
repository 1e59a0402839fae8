/*
 * Turns note records into changes to a frame's notes and MIDI, and queues records for the thread
 * that owns the frame. Starts and ends change the note list, bends and pressure go into a held
 * note's histories, and controllers become MIDI bytes.
 */
#include "midimachines/lua/NoteEdits.h"

#include "model/NoteList.h"

namespace
{
constexpr uint8_t controlChangeStatus = 0xb0;

// The pointer goes into the notes vector, so use it before notes are added or removed.
TrackedNote* findHeld (TarvexFrame& frame, int channel, int pitch) noexcept
{
    const int index = TarvexFrame::findNote (frame.notes, channel, pitch);
    return index < 0 ? nullptr : &frame.notes[(size_t) index];
}
} // namespace

void applyNoteEdit (TarvexFrame& frame, const NoteEdit& edit)
{
    switch (edit.kind)
    {
        case NoteEdit::Kind::note:
            if (edit.value >= 1.0)
            {
                if (NoteList::addNoteWithStealing (frame.notes, edit.channel, edit.key, false, (float) edit.value))
                    --frame.notes.back().frames;
            }
            else
            {
                TarvexFrame::removeNote (frame.notes, edit.channel, edit.key);
            }
            break;

        case NoteEdit::Kind::afterTouch:
            if (auto* note = findHeld (frame, edit.channel, edit.key))
                note->levelHistory.push ((float) edit.value);
            break;

        case NoteEdit::Kind::bend:
            // The history takes absolute pitch: key 60 bent by 0.5 pushes 60.5.
            if (auto* note = findHeld (frame, edit.channel, edit.key))
                note->pitchHistory.push ((float) ((double) edit.key + edit.value));
            break;

        case NoteEdit::Kind::control:
        {
            // The status byte counts channels from 0: channel 10 gives 0xb9.
            const uint8_t bytes[3] = { (uint8_t) (controlChangeStatus | (uint8_t) (edit.channel - 1)),
                                       (uint8_t) edit.key, (uint8_t) edit.value };
            frame.addMidi (bytes, 3);
            break;
        }
    }
}

bool findsNotesFull (const std::vector<TrackedNote>& notes, int channel, int pitch) noexcept
{
    return (int) notes.size() >= TarvexFrame::maxNotes && TarvexFrame::findNote (notes, channel, pitch) < 0;
}

bool PendingNoteEdits::push (const NoteEdit& edit) noexcept
{
    const bool starts = edit.kind == NoteEdit::Kind::note && edit.value >= 1.0;

    // Starts are refused once 192 of the 256 slots are filled.
    if (starts && fifo.getFreeSpace() <= reservedForEnds)
        return false;

    // The slot is published when scope is destroyed, after the record is copied in, so the reader
    // never meets a half-written one.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 < 1)
        return false;

    edits[(size_t) scope.startIndex1] = edit;
    return true;
}
