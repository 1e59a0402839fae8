#pragma once

// What the script's MIDI functions do to the machine's notes, as records: a note started or ended
// (Note), a new level for a held note (AfterTouch), a new fractional pitch for a held note (Bend)
// and a control change for the frame's MIDI (Control). The arguments are already checked when a
// record is made (ScriptFunctions).
//
// A script function called on the render thread applies its record to the machine's output frame
// at once. One called on the message thread (the main chunk, OnStart, file callbacks) must not
// touch that frame, which the render thread owns: its records go through PendingNoteEdits, a
// lock-free queue the render thread empties into the frame at the start of its next block.
//
// Threads: applyNoteEdit() on the thread that owns the frame; PendingNoteEdits has one writer
// (the message thread, under the script lock) and one reader (the render thread).

#include "model/TarvexFrame.h"

#include <array>

struct NoteEdit
{
    enum class Kind
    {
        note,       // value: velocity 1..127 starts the note, 0 ends it
        afterTouch, // value: the note's new level 0..127
        bend,       // value: semitones above the key
        control     // key: the controller number, value: its value 0..127
    };

    Kind kind = Kind::note;
    int channel = 1; // 1..16
    int key = 0;     // pitch 0..127, or the controller number
    double value = 0.0;
};

/** Applies one record to a frame: a note start adds the note (refused when its key is held or 32
    notes are) at age 0, so that the block's ageing makes it new; a note end removes the first note
    of the key; after-touch and bend push into the first held note of the key; a control change
    is appended to the frame's MIDI at sample position 0. */
void applyNoteEdit (TarvexFrame& frame, const NoteEdit& edit);

/** Whether a start of the key finds the note list full (TarvexFrame::maxNotes notes, none of them
    the key): the stealing add refuses it, and the note is not played. */
bool findsNotesFull (const std::vector<TrackedNote>& notes, int channel, int pitch) noexcept;

class PendingNoteEdits
{
public:
    static constexpr int capacity = 256;

    /** Slots only ends, bends, pressure and controllers may take, so that a script that starts
        more notes than fit still gets their ends through: a dropped end would leave a note hanging. */
    static constexpr int reservedForEnds = 64;

    /** Message thread: queues a record; false (dropped) when the queue is full, or for a note
        start when no more than reservedForEnds slots are free. */
    bool push (const NoteEdit& edit) noexcept;

    /** Render thread: hands every queued record to apply (edit), oldest first. */
    template <typename Apply>
    void drain (Apply&& apply)
    {
        const int ready = fifo.getNumReady();

        if (ready == 0)
            return;

        const auto scope = fifo.read (ready);

        for (int i = 0; i < scope.blockSize1; ++i)
            apply (edits[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            apply (edits[(size_t) (scope.startIndex2 + i)]);
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<NoteEdit, capacity + 1> edits {};
};
