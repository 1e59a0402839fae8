#pragma once

// What a script's render-thread calls do to its machine's output notes (the edits of Note,
// AfterTouch, Bend and Control, NoteEdits.h), with three rules on top of applying them:
//  - The edits of one call are held until the call ends. A call that completes, raises, or alone
//    outlasts an audio block's instruction budget has them applied; one that the budget stops
//    after other calls of its block has them withdrawn, so that it can be made again, whole, in
//    the next block (LuaAPI).
//  - A note that starts and ends within one block would never become MIDI: the output is a list
//    of held notes, and the next stage sends only what changed between blocks. Its end is put off
//    to the start of the next block, so that it sounds for that one block. Notes that waited for
//    the script and reach it together in one block thus all sound, in order.
//  - The output notes a note start's call began are remembered with that input note, so that a
//    note end whose call can never complete still ends them (endNotesStartedBy()): no note hangs.
//
// Threads: render thread only (the script's calls there run under its lock; beginBlock() runs
// without it). Nothing allocates.

#include "midimachines/lua/KeyBits.h"
#include "midimachines/lua/NoteEdits.h"

#include <array>
#include <cstdint>

class RenderNoteEdits
{
public:
    /** Edits one call holds; a call that makes more has its earlier ones applied at once, and can
        no longer be withdrawn. */
    static constexpr int maxCallEdits = 256;

    /** Start of a block: ends the notes whose end was put off, and forgets which notes started. */
    void beginBlock (TarvexFrame& frame);

    /** A call begins. origin: the input note whose start the call answers (channel 0 for none). */
    void beginCall (NoteKey origin) noexcept;

    /** An edit of the running call, held until it ends; outside a call, applied at once. */
    void submit (TarvexFrame& frame, const NoteEdit& edit);

    /** The running call ends: its edits are applied. */
    void commit (TarvexFrame& frame);

    /** True when the running call's edits are all still held. */
    bool canWithdraw() const noexcept { return inCall && ! spilled; }

    /** The running call ends without a trace in the output. */
    void withdraw() noexcept;

    /** Applies one edit at once, with the rules of the file comment (a message-thread call's
        edits, applied at the start of a block, take this way too). */
    void apply (TarvexFrame& frame, const NoteEdit& edit);

    /** Ends the output notes the call for this input note's start began, and that still sound. */
    void endNotesStartedBy (TarvexFrame& frame, NoteKey origin);

    /** Notes of this block whose end was put off to the next. */
    int getNumEndsPutOff() const noexcept { return numEndsPutOff; }

    /** Note starts refused so far because the output held TarvexFrame::maxNotes notes already
        (findsNotesFull()). */
    int getRefusedStarts() const noexcept { return refusedStarts; }

private:
    static int slotOf (int channel, int key) noexcept { return KeyBits::slotOf (channel, key); }

    int findEndPutOff (NoteKey key) const noexcept;

    std::array<NoteEdit, maxCallEdits> callEdits {};
    int numCallEdits = 0;
    bool inCall = false, spilled = false;
    std::uint16_t callOrigin = 0; // slot + 1 of the running call's input note, 0 for none

    std::array<NoteKey, TarvexFrame::maxNotes> endsPutOff {};
    int numEndsPutOff = 0;
    int refusedStarts = 0;

    KeyBits started;                                         // the keys that started in this block
    std::array<std::uint16_t, KeyBits::numSlots> origins {}; // per output key: slot + 1, or 0
};
