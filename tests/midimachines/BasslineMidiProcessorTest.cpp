// The "Bassline" machine: its parameters per edition, automatic bass notes that outlive their
// input note, suppression and pass-through, the octave, the pedal, MIDI pass-through, the pitch
// limits it hands on, and a bass note that never sticks after a pedal release.

#include "midimachines/BasslineMidiProcessor.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

using fixtures::bytesOf;
using fixtures::keysOf;
using fixtures::note;

namespace
{
using Pitches = std::vector<int>;
using Keys = std::vector<NoteKey>;
using BasslineParameter = BasslineMidiProcessor::Parameter;

// Edition::bass puts the automatic bass range at 28 to 38 by default, which the pitches in the
// tests below depend on.
struct Bassline : fixtures::MachineRunner<BasslineMidiProcessor>
{
    Bassline()
        : MachineRunner (Edition::bass)
    {
    }

    void set (int index, double value) { machine->setParameter (index, value); }
};

// JUCE counts channels from 1, while the status byte counts from 0, so a controller on channel 2
// begins with 0xB1.
juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace

TEST (BasslineMidiProcessor, HasTheDefaultsOfItsEdition)
{
    const struct
    {
        Edition edition;
        int lowest, highest;
    } cases[] = { { Edition::bass, 28, 38 }, { Edition::guitar, 38, 48 } };

    for (const auto& c : cases)
    {
        BasslineMidiProcessor bassline (c.edition);
        EXPECT_EQ (bassline.lowestBassPitch, c.lowest);
        // The highest pitch is stored as a MIDI pitch divided by 127, not as a distance from the
        // lowest bass pitch.
        EXPECT_DOUBLE_EQ (bassline.getParameter (BasslineParameter::highestPitchParameter), c.highest / 127.0);

        // An empty frame and an empty audio buffer are enough: the limits are written in every
        // block, even with no note to handle.
        TarvexFrame input;
        juce::AudioBuffer<float> audio;
        bassline.process (audio, &input);
        EXPECT_EQ (bassline.outputFrame.lowestPitch, c.lowest) << "the limits the player carries on";
        EXPECT_EQ (bassline.outputFrame.highestPitch, c.highest);
    }

    BasslineMidiProcessor bassline (Edition::bass);
    EXPECT_EQ (bassline.getName(), "Bassline");
    EXPECT_EQ (bassline.getEditorKind(), EditorKind::bassline);

    juce::StringArray names;
    bassline.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Highest Bass Pitch", "Velocity Threshold", "Octave", "Only Bass",
                                           "Auto Bass", "Bass MIDI Channel", "Pedal MIDI CC" }));

    // The octave default of 1.0 means no shift, the channel 1 / 16 is MIDI channel 1, and the
    // pedal listens to controller 64.
    const double defaults[] = { 38 / 127.0, 40 / 127.0, 1.0, 1.0, 1.0, 1 / 16.0, 64 / 127.0 };
    for (int i = 0; i < BasslineParameter::numParameters; ++i)
        EXPECT_DOUBLE_EQ (bassline.getParameter (i), defaults[i]) << i;

    // The octave has three positions, so 0.3 moves to the nearest one, 0.5. A switch needs more
    // than 0.5 to be on, and the pitch is rounded: 0.5 * 127 = 63.5 becomes 64.
    const struct
    {
        int index;
        double value, reads;
    } mappings[] = {
        { BasslineParameter::octaveParameter, 0.5, 0.5 },
        { BasslineParameter::octaveParameter, 0.3, 0.5 },
        { BasslineParameter::octaveParameter, 0.0, 0.0 },
        { BasslineParameter::channelParameter, 1.0, 1.0 },
        { BasslineParameter::channelParameter, 0.0, 0.0 },
        { BasslineParameter::onlyBassParameter, 0.5, 0.0 },
        { BasslineParameter::highestPitchParameter, 0.5, 64 / 127.0 },
    };
    for (const auto& m : mappings)
    {
        bassline.setParameter (m.index, m.value);
        EXPECT_DOUBLE_EQ (bassline.getParameter (m.index), m.reads) << m.index << " " << m.value;
    }

    juce::MemoryBlock state;
    bassline.getState (state);
    // Seven parameters at four bytes each.
    EXPECT_EQ (state.getSize(), 28u);
}

TEST (BasslineMidiProcessor, ALowNewNoteBecomesTheBassAndOutlivesItsInput)
{
    // The rows run in order and share one bass note. While a bass is held, a new note in range
    // must also be louder to replace it: against 33 at level 60, 31 fails at 50 and succeeds at
    // 70. 40 is above the default limit of 38, and level 39 is below the threshold of 40.
    const struct
    {
        const char* what;
        std::vector<TrackedNote> notes;
        Pitches sounding;
        int bassPitch;
    } blocks[] = {
        { "33 starts the bass", { note (1, 33, 1, 60.0f) }, { 33 }, 33 },
        { "its input ends, the bass stays", {}, { 33 }, 33 },
        { "a quieter 31 does nothing", { note (1, 31, 1, 50.0f) }, { 33 }, 33 },
        { "a louder 31 replaces it", { note (1, 31, 1, 70.0f) }, { 31 }, 31 },
        { "40 is above the bass range: neither bass nor passed", { note (1, 40, 1, 100.0f) }, { 31 }, 31 },
        { "too soft for the threshold", { note (1, 29, 1, 39.0f) }, { 31 }, 31 },
    };

    Bassline bassline;
    for (const auto& b : blocks)
    {
        EXPECT_EQ (bassline.block (b.notes), b.sounding) << b.what;
        // The bass key is the machine's own record of the held note and must agree with what
        // sounds. Without an octave shift both have the same pitch.
        EXPECT_EQ (bassline.machine->getBassKey().pitch, b.bassPitch) << b.what;
    }

    ASSERT_EQ (bassline.output().size(), 1u);
    EXPECT_EQ (bassline.output()[0].channel, 1) << "the bass MIDI channel";
}

// With Only Bass off, a note outside the bass role is copied to the output and lives only as long
// as its input. The bass note still outlives its own.
TEST (BasslineMidiProcessor, WithoutOnlyBassOtherNotesPassAndEndWithTheirInput)
{
    Bassline bassline;
    bassline.set (BasslineParameter::onlyBassParameter, 0.0);

    EXPECT_EQ (bassline.block ({ note (3, 33, 1, 60.0f), note (3, 45, 1, 80.0f), note (4, 52, 1, 80.0f) }),
               (Pitches { 33, 45, 52 }));
    // 33 came in on channel 3 but leaves on channel 1, because the bass is moved to the bass MIDI
    // channel.
    EXPECT_EQ (keysOf (bassline.output()), (Keys { { 1, 33 }, { 3, 45 }, { 4, 52 } }))
        << "passed notes keep their channel";
    for (const auto& n : bassline.output())
        EXPECT_EQ (n.frames, 1) << n.pitch << ": new at the next stage";

    // 52 is missing from the input and ends at once. 33 is missing too, but stays because it is
    // the bass.
    EXPECT_EQ (bassline.block ({ note (3, 45, 2, 80.0f) }), (Pitches { 33, 45 }));
    EXPECT_EQ (bassline.block ({}), (Pitches { 33 }));
}

// 1.0 leaves the pitch alone, 0.5 lowers it by 12 and 0.0 by 24, so 33 sounds as 33, 21 or 9. The
// shifted pitch has to be used for holding and for removing as well as for starting.
TEST (BasslineMidiProcessor, TheOctaveShiftsTheBassNote)
{
    const struct
    {
        double value;
        int sounds;
    } cases[] = { { 1.0, 33 }, { 0.5, 21 }, { 0.0, 9 } };

    for (const auto& c : cases)
    {
        Bassline bassline;
        bassline.set (BasslineParameter::octaveParameter, c.value);
        EXPECT_EQ (bassline.block ({ note (1, 33, 1, 60.0f) }), Pitches { c.sounds }) << c.value;
        EXPECT_EQ (bassline.block ({}), Pitches { c.sounds }) << c.value;
        EXPECT_EQ (bassline.block ({ note (1, 30, 1, 30.0f) }), Pitches { c.sounds }) << c.value << ": too soft";
        // 31 is louder than the held 33 and takes over, two semitones lower after the same shift.
        // The single expected pitch proves that the old shifted note was removed.
        EXPECT_EQ (bassline.block ({ note (1, 31, 1, 70.0f) }), Pitches { c.sounds - 2 })
            << c.value << ": the next bass note replaces it";
    }
}

TEST (BasslineMidiProcessor, ThePedalTakesAndReleasesTheBass)
{
    // Controller values from 64 up press the pedal and lower ones release it. A press takes a note
    // that is already sounding in the output. After the release at 20 nothing sounds, even though
    // the key for 33 is still held, so the press at 64 finds no bass and 33 is taken one block
    // later. A bass pitch of 0 means that there is none.
    const struct
    {
        const char* what;
        std::vector<TrackedNote> notes;
        int pedalValue; // -1: no pedal message
        bool down;
        int bassPitch;
        Pitches sounding;
    } blocks[] = {
        { "with the pedal up low notes pass", { note (1, 33, 1, 60.0f) }, -1, false, 0, { 33 } },
        { "100 presses: the sounding note becomes the bass", { note (1, 33, 2, 60.0f) }, 100, true, 33, { 33 } },
        { "20 releases it", { note (1, 33, 3, 60.0f) }, 20, false, 0, {} },
        { "64 presses, with nothing sounding to take", { note (1, 33, 4, 60.0f) }, 64, true, 0, {} },
        { "pedal down, no bass: the lowest note is taken", { note (1, 33, 5, 60.0f) }, -1, true, 33, { 33 } },
        { "held by the pedal after its input ended", {}, -1, true, 33, { 33 } },
        { "63 releases", {}, 63, false, 0, {} },
    };

    Bassline bassline;
    // With automatic bass off, only the pedal can turn a note into the bass.
    bassline.set (BasslineParameter::autoBassParameter, 0.0);

    for (const auto& b : blocks)
    {
        // The buffer belongs to the runner's input and is reused, so it is emptied to keep a row
        // marked -1 free of the previous row's message.
        bassline.input.midi.clear();
        if (b.pedalValue >= 0)
            bassline.input.midi.addEvent (cc (1, 64, b.pedalValue), 0);

        EXPECT_EQ (bassline.block (b.notes), b.sounding) << b.what;
        EXPECT_EQ (bassline.machine->isPedalDown(), b.down) << b.what;
        EXPECT_EQ (bassline.machine->getBassKey().pitch, b.bassPitch) << b.what;
        EXPECT_TRUE (bassline.machine->outputFrame.midi.isEmpty()) << b.what << ": the pedal's message is consumed";
    }
}

TEST (BasslineMidiProcessor, APedalReleaseNeverLeavesAShiftedBassNoteSounding)
{
    // With an octave shift the pedal takes the sounding bass note one octave down; its release
    // must remove that same note.
    Bassline bassline;
    bassline.set (BasslineParameter::octaveParameter, 0.5);

    // Automatic bass is on here, so 33 is already the bass, sounding at 21, before the pedal goes
    // down.
    EXPECT_EQ (bassline.block ({ note (1, 33, 1, 60.0f) }), Pitches { 21 });
    bassline.block ({ note (1, 33, 2, 60.0f) }, { cc (1, 64, 127) });
    EXPECT_EQ (bassline.block ({}), Pitches { 21 }) << "held by the pedal";
    // The input note ended a block earlier, so the release is the only thing left that can stop
    // 21.
    EXPECT_EQ (bassline.block ({}, { cc (1, 64, 0) }), Pitches {}) << "released";
    // 35 - 12 = 23. If 21 had stayed behind, it would show up here beside the new note.
    EXPECT_EQ (bassline.block ({ note (1, 35, 1, 60.0f) }), Pitches { 23 }) << "only the new bass note sounds";
}

TEST (BasslineMidiProcessor, OtherMidiPassesAtTheBlockStart)
{
    Bassline bassline;
    // Controller 7 is not the pedal's controller, so the message is passed on and not consumed.
    bassline.input.midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 90), 100);
    bassline.input.midi.addEvent (juce::MidiMessage::pitchWheel (1, 8000), 200);
    bassline.block ({});

    // Both messages keep their order. A pitch wheel value is sent as two 7-bit halves, the low one
    // first: 8000 becomes 64 and 62, since 62 * 128 + 64 = 8000.
    EXPECT_EQ (bytesOf (bassline.machine->outputFrame.midi),
               (std::vector<std::vector<int>> { { 0xB1, 7, 90 }, { 0xE0, 8000 & 0x7f, 8000 >> 7 } }));
    // The events went in at samples 100 and 200, but both must come out at position 0.
    for (const auto metadata : bassline.machine->outputFrame.midi)
        EXPECT_EQ (metadata.samplePosition, 0);
}

TEST (BasslineMidiProcessor, AParameterChangeRemovesTheNotesButKeepsTheBassKey)
{
    Bassline bassline;
    bassline.block ({ note (1, 33, 1, 60.0f) });

    // The held note has level 60 and would still pass the new threshold of 50, so its removal
    // comes from the parameter change itself.
    bassline.set (BasslineParameter::velocityThresholdParameter, 50 / 127.0);
    EXPECT_EQ (bassline.output().size(), 1u) << "the render thread's list is untouched by the setter";
    // The setter only asks for the removal; the next block carries it out.
    EXPECT_EQ (bassline.block ({}), Pitches {});
    // The key still names 33 although nothing sounds, so a bass key alone does not mean that a
    // note is in the output.
    EXPECT_EQ (bassline.machine->getBassKey(), (NoteKey { 1, 33 }));
}
