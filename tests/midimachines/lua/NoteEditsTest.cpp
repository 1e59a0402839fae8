// The queue that carries the edits of message-thread callbacks to the render thread: applied in
// order, each once, and a flood of note starts never crowds out the ends of the notes it started.

#include "midimachines/lua/NoteEdits.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using Kind = NoteEdit::Kind;

TEST (PendingNoteEdits, AppliesTheEditsInOrderOnce)
{
    PendingNoteEdits queue;
    EXPECT_TRUE (queue.push ({ Kind::note, 1, 60, 100 }));
    EXPECT_TRUE (queue.push ({ Kind::bend, 1, 60, 0.5 }));
    EXPECT_TRUE (queue.push ({ Kind::afterTouch, 1, 60, 30 }));
    EXPECT_TRUE (queue.push ({ Kind::note, 1, 61, 100 }));
    EXPECT_TRUE (queue.push ({ Kind::note, 1, 61, 0 }));
    EXPECT_TRUE (queue.push ({ Kind::control, 16, 64, 127 }));

    TarvexFrame frame;
    const auto apply = [&frame] (const NoteEdit& edit) { applyNoteEdit (frame, edit); };
    queue.drain (apply);
    queue.drain (apply);

    ASSERT_EQ (frame.notes.size(), 1u);
    EXPECT_EQ (frame.notes[0].frames, 0);
    EXPECT_FLOAT_EQ (frame.notes[0].pitchHistory.latest(), 60.5f);
    EXPECT_FLOAT_EQ (frame.notes[0].levelHistory.latest(), 30.0f);
    EXPECT_EQ (fixtures::bytesOf (frame.midi), (std::vector<std::vector<int>> { { 0xbf, 64, 127 } }));
}

TEST (PendingNoteEdits, AFloodOfNoteStartsLeavesRoomForTheirEnds)
{
    PendingNoteEdits queue;
    int starts = 0, ends = 0;

    for (int i = 0; i < PendingNoteEdits::capacity; ++i)
        starts += queue.push ({ Kind::note, 1 + i % 16, i % 128, 100 }) ? 1 : 0;
    for (int i = 0; i < PendingNoteEdits::capacity; ++i)
        ends += queue.push ({ Kind::note, 1 + i % 16, i % 128, 0 }) ? 1 : 0;

    EXPECT_EQ (starts, PendingNoteEdits::capacity - PendingNoteEdits::reservedForEnds);
    EXPECT_EQ (ends, PendingNoteEdits::reservedForEnds);

    // Once the render thread took the queue, there is room again.
    TarvexFrame frame;
    queue.drain ([&frame] (const NoteEdit& edit) { applyNoteEdit (frame, edit); });
    EXPECT_TRUE (queue.push ({ Kind::note, 1, 1, 100 }));
}
