// The legato stage: hold times, "until the next note starts", re-struck keys, refreshing, pitches
// outside MIDI, and allocation-free blocks.

#include "midimachines/LegatoMidiProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using fixtures::bytesOf;
using fixtures::note;

namespace
{
constexpr float typicalFrameMs = fixtures::MachineRunner<LegatoMidiProcessor>::typicalFrameMs;

/** A legato stage fed one block at a time. */
struct LegatoStage : fixtures::MachineRunner<LegatoMidiProcessor>
{
    // The control value goes to the machine's constructor, while the duration is set on the shared
    // input frame and so applies to the blocks the test then runs.
    explicit LegatoStage (int controlMs, float frameDurationMs = typicalFrameMs)
        : MachineRunner (controlMs)
    {
        input.frameDuration = frameDurationMs;
    }

    std::vector<int> pitches() const { return fixtures::pitchesOf (output()); }

    LegatoMidiProcessor& legato() { return *machine; }
};

using Pitches = std::vector<int>;
} // namespace

TEST (LegatoMidiProcessor, TakesItsTimeFromTheLegatoControl)
{
    // The control reads as milliseconds up to 999, but its top value, 1000, jumps to 30000.
    const struct
    {
        int controlMs, legatoMs;
    } cases[] = { { 1000, 30000 }, { 999, 999 }, { 250, 250 }, { 1, 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (LegatoMidiProcessor (c.controlMs).legatoMs, c.legatoMs) << c.controlMs;

    LegatoMidiProcessor legato (100);
    EXPECT_EQ (legato.getName(), "Legato");
    EXPECT_EQ (legato.getEditorKind(), EditorKind::sustain);
}

TEST (LegatoMidiProcessor, HoldsAReleasedNoteForTheLegatoTime)
{
    const struct
    {
        const char* what;
        int controlMs;
        float frameMs;
        int heldBlocks;
    } cases[] = {
        { "100 ms at 5.8 ms", 100, 5.8f, 17 },
        { "1 ms still two blocks", 1, 5.8f, 2 },
        { "46 ms at 2 ms", 46, 2.0f, 23 },
        { "the control's maximum holds 30 s", 1000, 5.8f, 5172 },
    };

    for (const auto& c : cases)
    {
        LegatoStage stage (c.controlMs, c.frameMs);
        stage.block ({ note (1, 40, 1) });
        // The key is down for two blocks, new and then older, so the release comes with the first
        // empty block in the loop.
        stage.block ({ note (1, 40, 2) });

        int held = 0;
        // Each turn runs one empty block and counts it if the note still sounds. The margin of
        // five stops a note that hangs, which then fails the count. For 46 ms at 2 ms the loop
        // should count 23.
        while (held < c.heldBlocks + 5 && stage.block ({}) == Pitches { 40 })
            ++held;

        EXPECT_EQ (held, c.heldBlocks) << c.what << ": blocks the released note stays, the release block included";
        EXPECT_TRUE (stage.output().empty()) << c.what;
    }
}

TEST (LegatoMidiProcessor, HoldsUntilTheNextNoteStartsWhateverTheFrameDuration)
{
    // Durations of zero, below zero or not finite count as the smallest one: the hold outlasts
    // any test, and the next note still ends it.
    const float durations[] = { typicalFrameMs, 0.0f, -5.8f, std::nanf (""), INFINITY };

    for (float durationMs : durations)
    {
        LegatoStage stage (1000, durationMs);
        stage.block ({ note (1, 40, 1) });

        // At the top setting the hold is 30000 ms, so a thousand blocks stay within it for frames
        // shorter than 30 ms.
        for (int i = 0; i < 1000; ++i)
            stage.block ({});
        ASSERT_EQ (stage.pitches(), Pitches { 40 }) << durationMs;
        EXPECT_GT (stage.legato().blocksLeft (40), 0) << durationMs;

        // The new note cuts the held note's count to one block rather than removing it at once, so
        // the two overlap for this block and the old one goes at the next.
        EXPECT_EQ (stage.block ({ note (1, 45, 1) }), (Pitches { 40, 45 }))
            << durationMs << ": both sound in this block";
        EXPECT_EQ (stage.block ({ note (1, 45, 2) }), (Pitches { 45 }))
            << durationMs << ": the held note ends at the next block";
        EXPECT_EQ (stage.legato().blocksLeft (40), 0) << durationMs;
    }
}

TEST (LegatoMidiProcessor, AHeldKeyStruckAgainContinuesUnlessLouder)
{
    const struct
    {
        const char* what;
        float heldLevel, newLevel;
        bool restarts;
    } cases[] = {
        { "softer: the held note continues", 80.0f, 60.0f, false },
        { "as loud: the held note continues", 80.0f, 80.0f, false },
        { "louder: the note starts again", 80.0f, 100.0f, true },
    };

    for (const auto& c : cases)
    {
        LegatoStage stage (100);
        stage.block ({ note (1, 40, 1, c.heldLevel) });
        stage.block ({}); // released, held by legato
        // Makes sure the note really is in its hold; without that, the new strike below would test
        // nothing.
        ASSERT_GT (stage.legato().blocksLeft (40), 0);

        stage.block ({ note (1, 40, 1, c.newLevel) });
        ASSERT_EQ (stage.pitches(), Pitches { 40 }) << c.what;
        // An age of 1 is how the next stage recognises a new note, so a restart shows as 1 and a
        // continued note as a higher age.
        EXPECT_EQ (stage.output()[0].frames == 1, c.restarts) << c.what;
        EXPECT_EQ (stage.legato().blocksLeft (40), 0) << c.what << ": no longer counting down";

        // The key stays down for fifty more blocks, longer than 100 ms for frames above 2 ms, so a
        // countdown left over from the first release would remove the note.
        for (int i = 0; i < 50; ++i)
            stage.block ({ note (1, 40, 2 + i, c.newLevel) });
        EXPECT_EQ (stage.pitches(), Pitches { 40 }) << c.what << ": played on, it stays";
    }
}

TEST (LegatoMidiProcessor, NotesFollowTheirInputAndHeldNotesThemselves)
{
    LegatoStage stage (100);
    stage.block ({ note (3, 40, 1, 80.0f, 40.1f) });
    // A reference, not a copy: the checks after later blocks read the stage's current notes
    // through it.
    const auto& out = stage.output();
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].frames, 1) << "a new note reaches the next stage as new";
    EXPECT_EQ (out[0].channel, 3);

    stage.block ({ note (3, 40, 2, 70.0f, 40.4f) });
    EXPECT_EQ (out[0].frames, 2);
    EXPECT_FLOAT_EQ (out[0].levelHistory.latest(), 70.0f);
    EXPECT_FLOAT_EQ (out[0].currentPitch(), 40.4f);

    stage.block ({});
    // With no input the stage adds the block itself, repeating the last level and pitch, so the
    // age goes from 2 to 3.
    EXPECT_EQ (out[0].frames, 3) << "a held note still ages";
    EXPECT_FLOAT_EQ (out[0].levelHistory.latest(), 70.0f);
    EXPECT_FLOAT_EQ (out[0].currentPitch(), 40.4f);
}

TEST (LegatoMidiProcessor, ReleasesOnlyTheReleasedChannel)
{
    LegatoStage stage (1); // held for two blocks
    stage.block ({ note (1, 40, 1), note (2, 40, 1) });
    // The key on channel 1 stays down at the same pitch, so the stage has to tell releases apart
    // by channel as well. Channel 2 sounds in this block and the next, and is gone in the one
    // after.
    stage.block ({ note (1, 40, 2) }); // channel 2 released
    stage.block ({ note (1, 40, 3) });
    ASSERT_EQ (stage.output().size(), 2u);
    stage.block ({ note (1, 40, 4) });

    ASSERT_EQ (stage.output().size(), 1u);
    EXPECT_EQ (stage.output()[0].channel, 1);
}

TEST (LegatoMidiProcessor, PitchZeroIsReleasedLikeAnyOtherPitch)
{
    LegatoStage stage (1); // held for two blocks
    stage.block ({ note (1, 0, 1) });
    stage.block ({});
    // The second and last held block: the release block was the first, and the block after this
    // one must be empty.
    EXPECT_EQ (stage.block ({}), Pitches { 0 });
    stage.block ({});

    EXPECT_TRUE (stage.output().empty()) << "a released pitch-0 note must not hang";
}

TEST (LegatoMidiProcessor, PitchesOutsideMidiNeverLeaveTheStage)
{
    LegatoStage stage (100);
    // One pitch above and one below the MIDI range, listed before the valid note, which still has
    // to get through.
    stage.block ({ note (1, 130, 1), note (1, -2, 1), note (1, 64, 1, 90.0f) });
    EXPECT_EQ (stage.pitches(), Pitches { 64 });

    juce::MidiBuffer midi;
    TarvexFrame::toMidi (stage.legato().outputFrame, {}, midi);
    // Just one note is sent: a pitch bend on channel 1 at its centre, 8192, and then note-on for
    // key 64 at velocity 90.
    EXPECT_EQ (bytesOf (midi), (std::vector<std::vector<int>> { { 0xE0, 0x00, 0x40 }, { 0x90, 64, 90 } }));

    // Releases 64, which is now held by legato. The direct noteOn calls below must neither add a
    // note nor cut that hold short, as a valid new note would.
    stage.block ({});
    stage.legato().noteOn (1, 300, 0);
    stage.legato().noteOn (1, -1, 90);
    stage.legato().noteOn (1, 128, 90);
    EXPECT_EQ (stage.pitches(), Pitches { 64 });
    EXPECT_EQ (stage.legato().blocksLeft (300), 0);
}

TEST (LegatoMidiProcessor, SteadyStateBlocksDoNotAllocate)
{
    LegatoStage stage (20);
    const std::vector<TrackedNote> first { note (1, 40, 1) }, second { note (1, 45, 1) }, none;
    // The frames are filled before anything is measured, so that the cycle itself only passes
    // pointers.
    TarvexFrame a, b, empty;
    a.notes = first;
    b.notes = second;
    for (auto* frame : { &a, &b, &empty })
    {
        frame->frameDuration = typicalFrameMs;
        // Every frame, even the one without notes, carries a controller event, so passing MIDI on
        // is part of what is measured.
        frame->midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), 0);
    }

    auto cycle = [&] {
        // The cycle goes through each path: a note starts, is released into its hold, is ended
        // early by a new note, and that note is then released and counts down over the five empty
        // blocks.
        for (auto* frame : { &a, &empty, &b, &empty, &empty, &empty, &empty, &empty })
            stage.legato().process (stage.audio, frame);
    };

    // The first runs let the buffers reach their working size, and the measured one then starts
    // from the state an earlier cycle left behind.
    cycle();
    cycle();
    EXPECT_NO_HEAP_TRAFFIC (cycle());
}
