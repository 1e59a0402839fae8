// The sustain machine: its parameters, the four sustain types, held keys and restarts, the
// controller-64 copy (every controller, kept as designed), whole-semitone pitches while holding,
// and the pedal display.

#include "midimachines/SustainMidiProcessor.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

using fixtures::bytesOf;
using fixtures::note;

namespace
{
using Pitches = std::vector<int>;
using Bytes = std::vector<std::vector<int>>;
using Type = SustainMidiProcessor::SustainType;

struct Sustain : fixtures::MachineRunner<SustainMidiProcessor>
{
    explicit Sustain (Type type, int controller = 64)
    {
        // The type is set as its enum value over 100 and the controller as its number over 128, so
        // type 3 is 0.03 and controller 64 is 0.5. The transposer's settings divide by 127
        // instead.
        machine->setParameter (SustainMidiProcessor::typeParameter, (int) type / 100.0);
        machine->setParameter (SustainMidiProcessor::controllerParameter, controller / 128.0);
    }

    Bytes midiOut() const { return bytesOf (machine->outputFrame.midi); }
};

juce::MidiMessage controlChange (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace

TEST (SustainMidiProcessor, MapsItsParameters)
{
    const struct
    {
        int index;
        // reads is the value that comes back: 0.5 would be type 50, but the stored type stops at 3
        // and gives 0.03.
        double value, reads;
    } cases[] = {
        { SustainMidiProcessor::typeParameter, 0.02, 0.02 },
        { SustainMidiProcessor::typeParameter, 0.5, 0.03 }, // held to the last type
        { SustainMidiProcessor::typeParameter, 0.0, 0.0 },
        { SustainMidiProcessor::controllerParameter, 0.5, 0.5 },
        { SustainMidiProcessor::controllerParameter, 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SustainMidiProcessor sustain;
        sustain.setParameter (c.index, c.value);
        EXPECT_DOUBLE_EQ (sustain.getParameter (c.index), c.reads) << c.index << " " << c.value;
    }

    SustainMidiProcessor sustain;
    EXPECT_EQ (sustain.getName(), "Sustain");
    EXPECT_EQ (sustain.getEditorKind(), EditorKind::sustain);
    EXPECT_EQ (sustain.getSustainType(), Type::holdReleased);
    EXPECT_DOUBLE_EQ (sustain.getParameter (SustainMidiProcessor::controllerParameter), 64 / 128.0);
    EXPECT_EQ (sustain.getParameterName (0), "Sustain Type");
    EXPECT_EQ (sustain.getParameterName (1), "Sustain CC");

    juce::MemoryBlock state;
    sustain.getState (state);
    EXPECT_EQ (state.getSize(), 8u);
}

TEST (SustainMidiProcessor, ThePedalHoldsReleasedNotesUntilItIsReleased)
{
    // The rows are successive blocks on one machine, so each relies on the state left by the rows
    // before it. A key becomes held when it leaves the input while the pedal is down: the press in
    // the second row holds nothing yet, since 40 and 45 are both still played.
    const struct
    {
        const char* what;
        std::vector<TrackedNote> notes;
        std::vector<juce::MidiMessage> midi;
        Pitches sounding;
        // The held keys in the order of their release. The comparison checks order, for the
        // sounding pitches too: 40 struck again goes behind 45.
        std::vector<NoteKey> held;
    } blocks[] = {
        { "40 and 45 start", { note (1, 40, 1), note (1, 45, 1) }, {}, { 40, 45 }, {} },
        { "pedal pressed", { note (1, 40, 2), note (1, 45, 2) }, { controlChange (1, 64, 127) }, { 40, 45 }, {} },
        { "40 released: still sounds", { note (1, 45, 3) }, {}, { 40, 45 }, { { 1, 40 } } },
        { "45 released", {}, {}, { 40, 45 }, { { 1, 40 }, { 1, 45 } } },
        { "40 struck again: restarts, no longer held", { note (1, 40, 1) }, {}, { 45, 40 }, { { 1, 45 } } },
        { "63 counts as released", { note (1, 40, 2) }, { controlChange (1, 64, 63) }, { 40 }, {} },
        { "40 released without the pedal", {}, {}, {}, {} },
    };

    Sustain sustain (Type::holdReleased);
    for (const auto& b : blocks)
    {
        // The input outlives the block and addEvent adds to what is there, so the last row's
        // messages have to go first.
        sustain.input.midi.clear();
        for (const auto& m : b.midi)
            sustain.input.midi.addEvent (m, 0);

        EXPECT_EQ (sustain.block (b.notes), b.sounding) << b.what;
        EXPECT_EQ (sustain.machine->getHeldKeys(), b.held) << b.what;
        EXPECT_EQ (sustain.midiOut(), Bytes {}) << b.what << ": the pedal's messages are consumed";
    }

    // The restarted note reaches the next stage as new.
    Sustain again (Type::holdReleased);
    // The pedal goes down with 40, 40 leaves the input and is held, then it is struck again. A
    // held copy left beside the new note would give two notes, and a continued one a higher age
    // than 1.
    again.block ({ note (1, 40, 1) }, { controlChange (1, 64, 100) });
    again.block ({});
    again.block ({ note (1, 40, 1) });
    ASSERT_EQ (again.output().size(), 1u);
    EXPECT_EQ (again.output()[0].frames, 1);
}

TEST (SustainMidiProcessor, HoldAndBlockStartsNothingWhileThePedalIsDown)
{
    Sustain sustain (Type::holdAndBlock);
    sustain.block ({ note (1, 40, 1) });
    // 64 is the lowest value that presses the pedal; 63 counted as a release in the test above.
    EXPECT_EQ (sustain.block ({ note (1, 40, 2) }, { controlChange (1, 64, 64) }), Pitches { 40 });
    EXPECT_TRUE (sustain.machine->isPedalDown()) << "64 counts as pressed";

    EXPECT_EQ (sustain.block ({ note (1, 45, 1) }, {}), Pitches { 40 }) << "40 held, 45 blocked";
    // 45 has left the input by now, so this does not show what a blocked key that is still down
    // does at the release.
    EXPECT_EQ (sustain.block ({}, { controlChange (1, 64, 0) }), Pitches {}) << "the release ends what was held";
    EXPECT_EQ (sustain.block ({ note (1, 47, 1) }), Pitches { 47 }) << "notes start again";
}

TEST (SustainMidiProcessor, ForwardingCopiesEveryControllerAsControllerSixtyFour)
{
    // Kept as designed: the copy is made for every controller number, not just the pedal's.
    Sustain sustain (Type::forwardController);
    // The expected messages follow the input order, with a copy ahead of the message it was made
    // from. The low half of a status byte is the channel less one, so channel 2 gives 0xB1.
    sustain.block ({ note (1, 40, 1) },
                   { controlChange (2, 1, 50), controlChange (3, 64, 100), juce::MidiMessage::pitchWheel (1, 100) });

    EXPECT_EQ (sustain.midiOut(), (Bytes { { 0xB1, 64, 50 }, { 0xB1, 1, 50 }, { 0xB2, 64, 100 }, { 0xE0, 100, 0 } }))
        << "controller 1 is copied and passes; the pedal's controller gives only the copy";
    // The press came on channel 3 while the note is on channel 1: one pedal state serves the whole
    // machine.
    EXPECT_TRUE (sustain.machine->isPedalDown());

    // The pedal is down and 40 is gone, yet the output is empty: holding is left to whatever
    // receives controller 64.
    EXPECT_EQ (sustain.block ({}), Pitches {}) << "the machine holds nothing itself";
}

TEST (SustainMidiProcessor, WithoutSustainThePedalPassesAndNothingIsHeld)
{
    Sustain sustain (Type::none);
    sustain.block ({ note (1, 40, 1) }, { controlChange (1, 64, 127) });
    EXPECT_EQ (sustain.midiOut(), (Bytes { { 0xB0, 64, 127 } }));
    EXPECT_FALSE (sustain.machine->isPedalDown());

    EXPECT_EQ (sustain.block ({}, {}), Pitches {});
}

TEST (SustainMidiProcessor, PitchesAreWholeSemitonesWhileSeveralNotesSound)
{
    const struct
    {
        const char* what;
        Type type;
        bool pedal;
        std::vector<TrackedNote> notes;
        // The pitch of the first output note after the second block. With holdReleased the number
        // of notes decides on rounding, so a lone note keeps 40.3 even with the pedal down, while
        // two notes make it 40. The hold-and-block and forwarding rows round a lone note when the
        // pedal is down.
        float firstPitch;
    } cases[] = {
        { "one note: bends pass", Type::holdReleased, false, { note (1, 40, 1, 90.0f, 40.3f) }, 40.3f },
        { "one note, pedal down: bends pass", Type::holdReleased, true, { note (1, 40, 1, 90.0f, 40.3f) }, 40.3f },
        { "two notes", Type::holdReleased, false, { note (1, 40, 1, 90.0f, 40.3f), note (1, 45, 1) }, 40.0f },
        { "two notes, rounded up",
          Type::holdReleased,
          false,
          { note (1, 40, 1, 90.0f, 40.6f), note (1, 45, 1) },
          41.0f },
        { "hold-and-block, pedal down", Type::holdAndBlock, true, { note (1, 40, 1, 90.0f, 40.3f) }, 40.0f },
        { "forwarding, pedal down", Type::forwardController, true, { note (1, 40, 1, 90.0f, 40.3f) }, 40.0f },
        { "no sustain, two notes", Type::none, false, { note (1, 40, 1, 90.0f, 40.3f), note (1, 45, 1) }, 40.3f },
    };

    for (const auto& c : cases)
    {
        Sustain sustain (c.type);
        // The second block plays the same notes at age 2, so the check falls on continuing notes;
        // at age 1 they would be new strikes.
        auto notes = c.notes;
        for (auto& n : notes)
            n.frames = 2;

        // The pedal value is sent in the first block and must still count in the second, which has
        // no messages.
        sustain.block (c.notes, { controlChange (1, 64, c.pedal ? 127 : 0) });
        sustain.block (notes, {});
        ASSERT_FALSE (sustain.output().empty()) << c.what;
        EXPECT_FLOAT_EQ (sustain.output()[0].currentPitch(), c.firstPitch) << c.what;
    }
}
