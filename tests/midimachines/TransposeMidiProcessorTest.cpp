// The transposer: its parameters, the shift by velocity and by pedal, the remembered shift of a
// sounding key, restarts on a pedal switch, the controller it consumes (Bank Select by default),
// pitches outside MIDI and clears handed to the render thread.

#include "midimachines/TransposeMidiProcessor.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

using fixtures::bytesOf;
using fixtures::note;

namespace
{
using Pitches = std::vector<int>;
using TransposeParameter = TransposeMidiProcessor::Parameter;

struct Transposer : fixtures::MachineRunner<TransposeMidiProcessor>
{
    /** Octaves, semitones, minimum velocity and pedal controller as settings. */
    Transposer (int octaves, int semitones, int minVelocity = 0, int controller = 0, bool retrigger = false)
    {
        // Both shifts are spread over 0 to 1 around 0.5, which means no shift: octaves from -2 to
        // 2 in steps of 0.25, semitones from -12 to 12 in steps of 1/24. One octave up is 0.75,
        // three semitones down is 0.375.
        machine->setParameter (TransposeParameter::octavesParameter, 0.25 * octaves + 0.5);
        machine->setParameter (TransposeParameter::semitonesParameter, semitones / 24.0 + 0.5);
        machine->setParameter (TransposeParameter::minVelocityParameter, minVelocity / 127.0);
        machine->setParameter (TransposeParameter::pedalControllerParameter, controller / 127.0);
        machine->setParameter (TransposeParameter::retriggerParameter, retrigger ? 1.0 : 0.0);
    }
};

juce::MidiMessage controllerMessage (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace

TEST (TransposeMidiProcessor, MapsItsParametersAsTheEditorsShowThem)
{
    const struct
    {
        int index;
        // reads shows the value settled on the nearest step: 0.6 lies 0.4 of an octave step above
        // the middle and falls back to 0.5. Retrigger has to be above 0.5 to be on.
        double value, reads;
        const char* text;
    } cases[] = {
        { TransposeParameter::octavesParameter, 0.75, 0.75, "+1" },
        { TransposeParameter::octavesParameter, 0.0, 0.0, "-2" },
        { TransposeParameter::octavesParameter, 0.6, 0.5, "0" },
        { TransposeParameter::semitonesParameter, 0.375, 0.375, "-3" },
        { TransposeParameter::semitonesParameter, 1.0, 1.0, "+12" },
        { TransposeParameter::minVelocityParameter, 90 / 127.0, 90 / 127.0, "90" },
        { TransposeParameter::pedalControllerParameter, 4 / 127.0, 4 / 127.0, "" },
        { TransposeParameter::retriggerParameter, 0.51, 1.0, "" },
        { TransposeParameter::retriggerParameter, 0.5, 0.0, "" },
    };

    for (const auto& c : cases)
    {
        TransposeMidiProcessor transposer;
        transposer.setParameter (c.index, c.value);
        EXPECT_DOUBLE_EQ (transposer.getParameter (c.index), c.reads) << c.index << " " << c.value;
        EXPECT_EQ (transposer.getParameterText (c.index), c.text) << c.index << " " << c.value;
    }

    TransposeMidiProcessor transposer;
    EXPECT_EQ (transposer.getName(), "Transposer");
    EXPECT_EQ (transposer.getEditorKind(), EditorKind::transposer);

    juce::StringArray names;
    transposer.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Octaves", "Semitones", "Min. Velocity", "CC", "Retrigger" }));

    const double defaults[] = { 0.5, 0.5, 0.0, 0.0, 0.0 };
    for (int i = 0; i < TransposeParameter::numParameters; ++i)
        EXPECT_DOUBLE_EQ (transposer.getParameter (i), defaults[i]) << i << ": every setting starts at 0";

    std::vector<int> layout;
    transposer.getParameterLayout (4, layout);
    EXPECT_EQ (layout, (std::vector<int> { 0, -2, 1, -2, 2 })) << "the pedal settings are not in the generic layout";

    // One step for each unit of the range: 4 octaves from -2 to 2, 24 semitones, 127 for velocity
    // and controller, and a single step for the switch.
    const double steps[] = { 0.25, 1.0 / 24, 1.0 / 127, 1.0 / 127, 1.0 };
    for (int i = 0; i < TransposeParameter::numParameters; ++i)
    {
        // Start values that the call must overwrite, so an output it leaves untouched fails below.
        double minimum = -1, maximum = -1, step = -1;
        bool discrete = true;
        transposer.getParameterRange (i, minimum, maximum, step, discrete);
        EXPECT_EQ (minimum, 0.0);
        EXPECT_EQ (maximum, 1.0);
        EXPECT_DOUBLE_EQ (step, steps[i]) << i;
        EXPECT_FALSE (discrete) << i;
    }
}

TEST (TransposeMidiProcessor, AKeyEndsWithTheShiftItStartedWith)
{
    // One octave up and three semitones down make 9, so 40 sounds as 49.
    Transposer transposer (1, -3);

    EXPECT_EQ (transposer.block ({ note (1, 40, 1) }), Pitches { 49 });
    EXPECT_EQ (transposer.output()[0].frames, 1) << "the next stage sees a new note";
    EXPECT_EQ (transposer.machine->noteOffset (1, 40), 9);

    // Two octaves up now, a shift of 21 with the semitones. Key 40 must still report 9, the shift
    // its note was started with, while 45 takes the new one and gives 66.
    transposer.machine->setParameter (TransposeParameter::octavesParameter, 1.0);
    EXPECT_EQ (transposer.block ({ note (1, 40, 2) }), Pitches {}) << "a parameter change removes the output notes";
    EXPECT_EQ (transposer.machine->noteOffset (1, 40), 9) << "the sounding key keeps its shift";

    EXPECT_EQ (transposer.block ({ note (1, 45, 1) }), Pitches { 66 }) << "new keys take the new shift";
    EXPECT_EQ (transposer.machine->noteOffset (1, 40), 0) << "the ended key forgets its shift";

    EXPECT_EQ (transposer.block ({}), Pitches {}) << "45's end removes 66";
}

TEST (TransposeMidiProcessor, ShiftsOnlyNotesStruckAtTheMinimumVelocity)
{
    const struct
    {
        float level;
        // The level is rounded before it is compared: 89.4 counts as 89 and stays at 40, 89.5
        // counts as 90 and moves up an octave.
        int sounds;
    } cases[] = { { 89.0f, 40 }, { 89.4f, 40 }, { 89.5f, 52 }, { 90.0f, 52 }, { 127.0f, 52 } };

    for (const auto& c : cases)
    {
        Transposer transposer (1, 0, 90);
        EXPECT_EQ (transposer.block ({ note (1, 40, 1, c.level) }), Pitches { c.sounds }) << c.level;
        EXPECT_EQ (transposer.block ({}), Pitches {}) << c.level << ": its end removes it";
    }
}

TEST (TransposeMidiProcessor, APedalControllerSwitchesTheShiftAndIsConsumed)
{
    const struct
    {
        const char* what;
        bool retrigger;
        // The output pitch of key 40 after the switch goes on and after it goes off. Without
        // Retrigger a sounding note keeps the shift it was struck with.
        int switchedSounds, releasedSounds;
    } cases[] = {
        { "without Retrigger the sounding note keeps its pitch", false, 40, 40 },
        { "with Retrigger the sounding note restarts at once", true, 52, 40 },
    };

    for (const auto& c : cases)
    {
        // With controller number 4 the shift waits for the pedal; the tests above leave the number
        // at 0 and get the shift from the first note on.
        Transposer transposer (1, 0, 0, 4, c.retrigger);

        EXPECT_EQ (transposer.block ({ note (1, 40, 1) }), Pitches { 40 }) << c.what << ": the switch is off";

        EXPECT_EQ (
            transposer.block ({ note (1, 40, 2) }, { controllerMessage (1, 4, 63), controllerMessage (1, 5, 10) }),
            Pitches { c.switchedSounds })
            << c.what;
        EXPECT_TRUE (transposer.machine->isSwitchOn()) << c.what << ": 63 switches on";
        EXPECT_EQ (bytesOf (transposer.machine->outputFrame.midi), (std::vector<std::vector<int>> { { 0xB0, 5, 10 } }))
            << c.what << ": only the other controller passes";
        if (c.retrigger)
            EXPECT_EQ (transposer.output()[0].frames, 1) << c.what << ": restarted as a new note";

        EXPECT_EQ (transposer.block ({ note (1, 40, 3), note (1, 45, 1) }), (Pitches { c.switchedSounds, 57 }))
            << c.what << ": a new note is shifted";

        // The switch goes off from channel 2 although it went on from channel 1, so it is shared
        // between them. 62 is the highest value that switches off and 63 the lowest that switches
        // on. With Retrigger 57 goes back to 45; without it 57 stays until its key ends.
        EXPECT_EQ (transposer.block ({ note (1, 40, 4), note (1, 45, 2) }, { controllerMessage (2, 4, 62) }),
                   (c.retrigger ? Pitches { 40, 45 } : Pitches { 40, 57 }))
            << c.what << ": 62 switches off";
        EXPECT_FALSE (transposer.machine->isSwitchOn()) << c.what;

        // Key 45 sounds as 45 or 57 by now, depending on Retrigger, and its end has to find the
        // pitch in use.
        EXPECT_EQ (transposer.block ({}), Pitches {}) << c.what << ": every end finds its note";
    }
}

TEST (TransposeMidiProcessor, TheDefaultControllerNumberZeroConsumesBankSelect)
{
    // Kept as designed: with "CC" 0 the machine listens to controller 0, and a Bank Select
    // message never reaches the instrument.
    fixtures::MachineRunner<TransposeMidiProcessor> transposer;
    // Controller 0 carries the upper part of a Bank Select and 32 the lower part; the lower part
    // and the program change get through. The time stamp of 9 gives the position check below
    // something to move.
    transposer.block ({}, { controllerMessage (1, 0, 5), controllerMessage (1, 32, 1),
                            juce::MidiMessage::programChange (1, 3).withTimeStamp (9) });

    EXPECT_EQ (bytesOf (transposer.machine->outputFrame.midi),
               (std::vector<std::vector<int>> { { 0xB0, 32, 1 }, { 0xC0, 3 } }));
    for (const auto metadata : transposer.machine->outputFrame.midi)
        EXPECT_EQ (metadata.samplePosition, 0) << "passed messages move to position 0";
}

TEST (TransposeMidiProcessor, FollowsTheInputNoteWithTheShiftAdded)
{
    Transposer transposer (0, 5);
    auto input = note (2, 40, 1, 80.0f, 40.25f);
    input.stringIndex = 3;
    input.brightness = 0.5f;
    transposer.block ({ input });

    input.frames = 2;
    // The pushed 70 becomes the newest level, with 80 behind it in the history, so the held output
    // note has to follow to the latest value.
    input.levelHistory.push (70.0f);
    transposer.block ({ input });

    ASSERT_EQ (transposer.output().size(), 1u);
    const auto& out = transposer.output()[0];
    // The shift goes into the key and the bent pitch alike: 40 and 40.25 become 45 and 45.25,
    // while the channel stays 2.
    EXPECT_EQ (out.key(), (NoteKey { 2, 45 }));
    EXPECT_EQ (out.frames, 2);
    EXPECT_FLOAT_EQ (out.currentPitch(), 45.25f);
    EXPECT_FLOAT_EQ (out.levelHistory.latest(), 70.0f);
    EXPECT_EQ (out.stringIndex, 3);
    EXPECT_FLOAT_EQ (out.brightness, 0.5f);
}

TEST (TransposeMidiProcessor, PitchesAndChannelsOutsideTheTableStaySafe)
{
    Transposer transposer (2, 0);

    EXPECT_EQ (transposer.block ({ note (1, 120, 1) }), Pitches { 144 }) << "the output is not limited to MIDI";
    EXPECT_EQ (transposer.machine->noteOffset (1, 120), 24);
    EXPECT_EQ (transposer.block ({}), Pitches {}) << "its end removes it";

    // Input pitches 144 and -5 are dropped. Channels 20 and -1 have no place in the table of
    // shifts, so 40 and 41 come out without the two octaves.
    EXPECT_EQ (transposer.block ({ note (1, 144, 1), note (1, -5, 1), note (20, 40, 1), note (-1, 41, 1) }),
               (Pitches { 40, 41 }))
        << "notes outside MIDI make no events; keys the table cannot hold pass unshifted";
    EXPECT_EQ (transposer.machine->noteOffset (20, 40), 0);
    EXPECT_EQ (transposer.block ({}), Pitches {}) << "and their ends find them";

    // A pedal restart meets the same notes.
    Transposer pedal (1, 0, 0, 4, true);
    // A pedal press with Retrigger restarts the sounding notes and so meets the same odd keys: 200
    // stays silent, and 50 on channel 17 remains unshifted with the switch on.
    pedal.block ({ note (1, 200, 1), note (17, 50, 1) });
    EXPECT_EQ (pedal.block ({ note (1, 200, 2), note (17, 50, 2) }, { controllerMessage (1, 4, 127) }), Pitches { 50 });
}
