// The velocity stage: shaped levels for starting and held notes, ended notes, the player's tuning
// record, pass-through of the frame data, pitches outside MIDI, and allocation-free blocks.

#include "midimachines/VelocityMidiProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

using fixtures::note;

namespace
{
/** A velocity stage on its own tuning record, fed one block at a time. */
struct VelocityStage
{
    std::vector<int> block (std::vector<TrackedNote> notes) { return run.block (std::move (notes)); }
    const std::vector<TrackedNote>& output() const { return run.output(); }
    VelocityMidiProcessor& velocity() { return *run.machine; }

    // Members are initialised in the order they are declared, and the runner is given this
    // record's address, so the record has to come first.
    Tuning tuning;
    fixtures::MachineRunner<VelocityMidiProcessor> run { &tuning };
};

using Pitches = std::vector<int>;
} // namespace

TEST (VelocityMidiProcessor, IsTheUnlistedPitchAndSustainStage)
{
    VelocityStage stage;
    auto& velocity = stage.velocity();

    EXPECT_EQ (velocity.getName(), "Pitch And Sustain");
    EXPECT_EQ (velocity.getTypeName(), "Pelvanore");
    EXPECT_EQ (editorCode (velocity.getEditorKind()), 0);
    EXPECT_FLOAT_EQ (velocity.tone.load(), 0.5f);
    EXPECT_FLOAT_EQ (velocity.gain.load(), 0.5f);
    EXPECT_FLOAT_EQ (velocity.curve.load(), 0.0f);

    juce::PluginDescription description;
    // Filled in beforehand to show that the call leaves it untouched.
    description.name = "left alone";
    velocity.fillPluginDescription (description);
    EXPECT_EQ (description.name, "left alone");
    EXPECT_EQ (description.pluginFormatName, "");
}

TEST (VelocityMidiProcessor, ShapesTheLevelsOfStartingAndHeldNotes)
{
    VelocityStage stage;
    // The level goes from 80 to 40, while pitch, string, brightness and loudness must come through
    // as played.
    stage.velocity().gain = 0.5f; // halves every level

    auto played = note (1, 52, 1, 80.0f, 52.1f);
    played.stringIndex = 2;
    played.brightness = 0.3f;
    played.loudness = 0.4f;
    ASSERT_EQ (stage.block ({ played }), Pitches { 52 });

    const auto& out = stage.output()[0];
    EXPECT_EQ (out.frames, 1) << "a new note reaches the next stage as new";
    EXPECT_FLOAT_EQ (out.levelHistory.latest(), 40.0f);
    EXPECT_FLOAT_EQ (out.currentPitch(), 52.1f);
    EXPECT_EQ (out.stringIndex, 2);
    EXPECT_FLOAT_EQ (out.brightness, 0.3f);
    EXPECT_FLOAT_EQ (out.loudness, 0.4f);

    stage.velocity().gain = 1.0f; // a change from the message thread applies at the next block
    stage.block ({ note (1, 52, 2, 60.0f, 52.25f) });
    EXPECT_EQ (stage.output()[0].frames, 2);
    EXPECT_FLOAT_EQ (stage.output()[0].levelHistory.latest(), 60.0f);
    EXPECT_FLOAT_EQ (stage.output()[0].currentPitch(), 52.25f);
}

TEST (VelocityMidiProcessor, FollowsTheInputsNoteEndsAndStarts)
{
    VelocityStage stage;
    EXPECT_EQ (stage.block ({ note (1, 40, 1), note (2, 45, 1) }), (Pitches { 40, 45 }));
    EXPECT_EQ (stage.block ({ note (2, 45, 2) }), (Pitches { 45 }));
    // Age 1 on a key that already sounds is a new strike without an end in between. The gain still
    // has its default of 0.5, so 90 becomes 45.
    EXPECT_EQ (stage.block ({ note (2, 45, 1, 90.0f) }), (Pitches { 45 }));
    EXPECT_EQ (stage.output()[0].frames, 1) << "struck again";
    EXPECT_FLOAT_EQ (stage.output()[0].levelHistory.latest(), 45.0f);
    EXPECT_EQ (stage.block ({}), Pitches {});
}

TEST (VelocityMidiProcessor, TiltsFromTheLowestStringOfThePlayersTuning)
{
    VelocityStage stage;
    stage.velocity().tone = 1.0f; // the lowest string silent, 36 semitones up full
    stage.velocity().gain = 1.0f;
    stage.tuning.stringCount = 4;
    const uint8_t bass[] = { 28, 33, 38, 43 };
    // Only the first four pitches are filled, to match stringCount; 28 is the lowest string.
    std::copy (std::begin (bass), std::end (bass), stage.tuning.pitches.begin());
    // Editing the record is not enough: the stage goes by the tuning as it was when last handed
    // over.
    stage.velocity().setTuning (&stage.tuning);

    // 28 is the lowest string and gets level 0; 64 lies 36 semitones above it and keeps the full
    // 80.
    EXPECT_EQ (stage.block ({ note (1, 28, 1, 80.0f), note (1, 64, 1, 80.0f) }), Pitches { 64 })
        << "a silent note is not started";
    EXPECT_FLOAT_EQ (stage.output()[0].levelHistory.latest(), 80.0f);

    // 58 lies 30 semitones above 28, so this is 80 * 30 / 36, about 66.7. With the capo the lowest
    // string is 40, 58 is half the span up, and the result becomes 40.
    const float fromTheBassTuning = stage.velocity().velocityFor (58, 80.0f);
    stage.tuning.capo = 12; // lowest string 40 once the stage is given the new tuning
    EXPECT_FLOAT_EQ (stage.velocity().velocityFor (58, 80.0f), fromTheBassTuning)
        << "the stage keeps the tuning it was given";
    stage.velocity().setTuning (&stage.tuning);
    EXPECT_FLOAT_EQ (stage.velocity().velocityFor (58, 80.0f), 40.0f);

    VelocityMidiProcessor withoutTuning (nullptr);
    withoutTuning.tone = 0.0f;
    withoutTuning.gain = 1.0f;
    EXPECT_FLOAT_EQ (withoutTuning.velocityFor (60, 80.0f), 80.0f) << "no tuning: no strings, lowest 255";
}

TEST (VelocityMidiProcessor, PassesTheFrameDataOn)
{
    VelocityStage stage;
    // A reference to the runner's own frame, so the fields filled in here go into the block that
    // follows.
    auto& input = stage.run.input;
    input = fixtures::frameWithEveryField();
    stage.block ({ note (1, 40, 1) });

    EXPECT_EQ (fixtures::frameDataOf (stage.velocity().outputFrame), fixtures::frameDataOf (input));
}

TEST (VelocityMidiProcessor, PitchesOutsideMidiNeverLeaveTheStage)
{
    VelocityStage stage;
    // 0 and 127 are the outermost pitches that get through.
    EXPECT_EQ (stage.block ({ note (1, 128, 1), note (1, -1, 1), note (1, 127, 1), note (1, 0, 1) }),
               (Pitches { 127, 0 }));
    // 128 goes on at age 2 after it was refused at its start, and must not slip in as a held note.
    // 0 is gone because it left the input.
    EXPECT_EQ (stage.block ({ note (1, 128, 2), note (1, 127, 2) }), (Pitches { 127 }));
}

TEST (VelocityMidiProcessor, SteadyStateBlocksDoNotAllocate)
{
    VelocityStage stage;
    TarvexFrame starts, holds, empty;
    // The frames are filled before the measured part, since storing notes and messages may
    // allocate.
    starts.notes = { note (1, 40, 1), note (1, 47, 1) };
    holds.notes = { note (1, 40, 2), note (1, 47, 2) };
    for (auto* frame : { &starts, &holds, &empty })
        frame->midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10), 0);

    auto cycle = [&] {
        // A start, two held blocks and an end leave no note sounding, so the cycle can be repeated
        // from the same state.
        for (auto* frame : { &starts, &holds, &holds, &empty })
            stage.velocity().process (stage.run.audio, frame);
    };

    // A first cycle outside the check lets the buffers reach their working size.
    cycle();
    EXPECT_NO_HEAP_TRAFFIC (cycle());
}
