// The level meters of the bass and monophonic guitar recognisers: what a frame raises, how the
// meters fall back between frames, and pitches outside the meters.

#include "recognition/RecognitionMeters.h"

#include "support/NoteFixtures.h"
#include "support/PitchSetFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Both calls pass the same frame, so only the set decides whether pitch 47 counts: its 0.8 is
// ignored while the set holds 40 alone and appears once 47 joins.
TEST (RecognitionMeters, AFrameRaisesTheInputAndTheSoundingNotesOnly)
{
    RecognitionMeters meters;
    TarvexFrame frame;
    frame.notes = { fixtures::note (1, 40, 5, 0.5f), fixtures::note (1, 47, 5, 0.8f) };

    meters.raise (0.25f, frame, fixtures::setOf ({ 40 }));
    EXPECT_EQ (meters.getInputLevel(), 0.25f);
    EXPECT_EQ (meters.getNoteLevel (40), 0.5f);
    EXPECT_EQ (meters.getNoteLevel (47), 0.0f) << "a note outside the sounding set leaves its meter alone";

    meters.raise (0.1f, frame, fixtures::setOf ({ 40, 47 }));
    EXPECT_EQ (meters.getInputLevel(), 0.25f) << "a lower level does not pull a meter down";
    EXPECT_EQ (meters.getNoteLevel (47), 0.8f);
}

// No frame is raised between the decays, so the input and note meters must both shrink by the same
// factor ten times. The expected level uses the class's own constant, so this checks how the
// factor is applied, not its value.
TEST (RecognitionMeters, MetersFallBackByTwoPercentAFrame)
{
    RecognitionMeters meters;
    TarvexFrame frame;
    frame.notes = { fixtures::note (1, 52, 5, 1.0f) };
    meters.raise (1.0f, frame, fixtures::setOf ({ 52 }));

    for (int i = 0; i < 10; ++i)
        meters.decay();

    float expected = 1.0f;
    for (int i = 0; i < 10; ++i)
        expected *= RecognitionMeters::decayPerFrame;
    EXPECT_FLOAT_EQ (meters.getInputLevel(), expected);
    EXPECT_FLOAT_EQ (meters.getNoteLevel (52), expected);
}

TEST (RecognitionMeters, PitchesOutsideTheMetersReadZero)
{
    RecognitionMeters meters;
    // The values -1 and 128 lie just outside the MIDI range of 0 to 127, where an unchecked index
    // would first go wrong.
    for (const int pitch : { -1, 128, 1000 })
        EXPECT_EQ (meters.getNoteLevel (pitch), 0.0f) << pitch;
}
} // namespace
