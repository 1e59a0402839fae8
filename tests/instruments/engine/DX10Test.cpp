// The FM synthesizer's engine: its parameter texts and editor layouts, which voice a note takes,
// notes held by a sustained program and by the pedal, pitch bend on the next note, the channel
// volume, program changes from the MIDI, the LFO at rest, each program's pitch at its octave at
// every rate, and patches, rates and MIDI bytes that no valid source sends.

#include "instruments/engine/DX10Synth.h"
#include "support/AllocationGuard.h"
#include "support/EngineDriver.h"
#include "support/EngineInstrumentRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fixtures::cc;
using fixtures::midiOf;
using fixtures::note;
using fixtures::off;
using fixtures::on;

namespace
{
using Driver = fixtures::EngineDriver<DX10>;

constexpr int sineBass = 17;
constexpr int chiffOrgan = 4; // its Decay is 0.99

juce::MidiBuffer bendTo (int value)
{
    return midiOf ({ juce::MidiMessage::pitchWheel (1, value) });
}
} // namespace

TEST (DX10, ParameterNamesAreEightCharactersAndTextsShowTheirValuesAndUnits)
{
    DX10Synth::Ptr owner (new DX10Synth());
    auto& synth = *owner;

    for (int i = 0; i < DX10::numParameters; ++i)
        EXPECT_EQ (synth.getParameterName (i).length(), 8) << i;
    EXPECT_EQ (synth.getParameterName (DX10::attack), "Attack  ");
    EXPECT_EQ (synth.getParameterName (DX10::lfoRate), "LFO Rate");

    const struct
    {
        int parameter;
        double value;
        const char* text;
    } cases[] = {
        { DX10::attack, 0.5, "50 %" },         { DX10::coarse, 0.17, "1 ratio" },  { DX10::coarse, 1.0, "40 ratio" },
        { DX10::fine, 0.151, "0.005 ratio" },  { DX10::fine, 0.5, "0.250 ratio" }, { DX10::fine, 0.6, "0.333 ratio" },
        { DX10::fine, 1.0, "0.750 ratio" },    { DX10::octave, 0.0, "-3 " },       { DX10::octave, 0.4, "-1 " },
        { DX10::octave, 0.5, "0 " },           { DX10::octave, 1.0, "3 " },        { DX10::fineTune, 0.5, "0 cents" },
        { DX10::fineTune, 0.0, "-100 cents" }, { DX10::lfoRate, 1.0, "25.00 Hz" }, { DX10::lfoRate, 0.5, "6.25 Hz" },
        { DX10::waveform, 0.118, "12 %" },
    };

    for (const auto& c : cases)
    {
        synth.setParameter (c.parameter, c.value);
        EXPECT_EQ (synth.getParameterText (c.parameter), c.text) << synth.getParameterName (c.parameter) << c.value;
    }
}

TEST (DX10, TheEditorLayoutGroupsDifferentlyInThreeRows)
{
    DX10Synth::Ptr owner (new DX10Synth());
    const struct
    {
        int rows;
        std::vector<int> layout;
    } cases[] = {
        { 3, { 0, 1, 2, -1, 3, 4, -2, 5, 6, 7, 8, 9, -1, 14, -2, 13, 10, 15, -1, 11, 12 } },
        { 4, { 0, 1, 2, -1, 3, 4, -2, 5, 6, 7, 8, 9, -2, 14, -1, 13, 10, 15, -2, 11, 12 } },
        { 6, { 0, 1, 2, -1, 3, 4, -2, 5, 6, 7, 8, 9, -2, 14, -1, 13, 10, 15, -2, 11, 12 } },
    };

    for (const auto& c : cases)
    {
        std::vector<int> layout;
        owner->getParameterLayout (c.rows, layout);
        EXPECT_EQ (layout, c.layout) << c.rows;
    }
}

TEST (DX10, TheNinthNoteTakesTheVoiceWithTheLowestCarrierEnvelope)
{
    const struct
    {
        const char* what;
        int velocities[8];
        float waveform;
        int loudness;
        int taken;
    } cases[] = {
        { "the quietest", { 100, 90, 80, 70, 60, 20, 50, 40 }, 0.428f, 100, 5 },
        { "the first of equals", { 100, 30, 80, 30, 60, 30, 50, 40 }, 0.428f, 100, 1 },
        { "voice 0 when every envelope is at 1 or more", { 127, 127, 127, 127, 127, 127, 127, 127 }, 0.0f, 127, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Driver d;
        d.set (DX10::decay, 1.0f); // no decay: the envelopes keep their order
        d.set (DX10::waveform, c.waveform);
        d.play (midiOf ({ cc (7, c.loudness) }));

        juce::MidiBuffer chord;
        for (int k = 0; k < 8; ++k)
            chord.addEvent (on (40 + k, c.velocities[k]), 0);
        d.play (chord);
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ (d.engine.getVoice (k).note, 40 + k);

        d.play (midiOf ({ on (70, 100) }));
        EXPECT_EQ (d.engine.getVoice (c.taken).note, 70);
    }
}

TEST (DX10, ASustainedProgramHoldsItsNoteUntilTheNoteOffOrThePedalGoesUp)
{
    for (const bool pedal : { false, true })
    {
        SCOPED_TRACE (pedal ? "with the pedal" : "without the pedal");
        Driver d;
        d.program (chiffOrgan);

        if (pedal)
            d.play (midiOf ({ cc (64, 127) }));
        d.play (midiOf ({ on (60, 100) }));
        const auto start = d.engine.getVoice (0).env;
        d.run (0.5);
        EXPECT_EQ (d.engine.getVoice (0).env, start) << "full level while held";

        d.play (midiOf ({ off (60) }));
        if (pedal)
        {
            EXPECT_EQ (d.engine.getVoice (0).note, DX10::pedalHeldNote);
            d.run (0.5);
            EXPECT_EQ (d.engine.getVoice (0).env, start) << "the pedal holds it";
            d.play (midiOf ({ cc (64, 0) }));
        }

        const auto released = d.engine.getVoice (0).env;
        d.run (0.2);
        EXPECT_LT (d.engine.getVoice (0).env, released / 2.0f) << "released";
    }
}

TEST (DX10, ANoteOnOfVelocityZeroReleasesLikeANoteOff)
{
    Driver a, b;
    for (auto* d : { &a, &b })
    {
        d->play (midiOf ({ on (50, 90) }));
        d->run (0.1);
    }

    a.play (midiOf ({ off (50) }), 0);
    b.play (midiOf ({ on (50, 0) }), 0);
    EXPECT_EQ (a.engine.getVoice (0).cdec, b.engine.getVoice (0).cdec);
    EXPECT_EQ (a.engine.getVoice (0).env, b.engine.getVoice (0).env);
    EXPECT_EQ (a.engine.getVoice (0).mdec, b.engine.getVoice (0).mdec);
    EXPECT_NE (a.engine.getVoice (0).cdec, 0.99f);
}

TEST (DX10, PitchBendLeavesASoundingNoteAndStartsTheNextTwoSemitonesAway)
{
    const struct
    {
        int bend;
        double semitones;
    } cases[] = { { 16383, 2.0 }, { 0, -2.0 }, { 8192, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bend);
        Driver d;
        d.program (sineBass);
        d.set (DX10::octave, 0.5f); // octave 0: note 57 sounds at 220 Hz

        d.play (midiOf ({ on (57, 100) }));
        d.run (0.2);
        d.play (bendTo (c.bend));
        d.run (0.3);
        EXPECT_NEAR (d.centsFrom (57.0, 0.25), 0.0, 3.0) << "the sounding note is not bent";

        d.play (midiOf ({ off (57), on (57, 100) }));
        d.run (0.4);
        EXPECT_NEAR (d.centsFrom (57.0 + c.semitones, 0.25), 0.0, 3.0) << "the next note is";
    }
}

TEST (DX10, ChannelVolumeAtZeroSilencesNewNotesAndTheLoudestIsLouder)
{
    Driver d;
    d.play (midiOf ({ cc (7, 0), on (45, 127) }));
    d.run (0.1);
    EXPECT_EQ (d.engine.getActiveVoices(), 0);
    EXPECT_EQ (d.levelOfLast (2048), 0.0);

    d.play (midiOf ({ off (45), cc (7, 127), on (45, 100) }));
    d.run (0.1);
    const auto loud = d.levelOfLast (2048);

    Driver plain;
    plain.play (midiOf ({ on (45, 100) }));
    plain.run (0.1);
    EXPECT_GT (loud, 1.2 * plain.levelOfLast (2048));
}

TEST (DX10, AProgramChangeMessageSwitchesProgramsOnTheRenderThreadWithoutAllocating)
{
    DX10Synth::Ptr owner (new DX10Synth());
    auto& synth = *static_cast<DX10Synth*> (owner.get());
    fixtures::EngineInstrumentRig rig (synth, 44100, 512);
    rig.block();

    {
        AllocationGuard guard;
        rig.block ({}, juce::MidiMessage::programChange (1, sineBass));
        EXPECT_EQ (guard.allocations(), 0u);
    }
    EXPECT_EQ (synth.getCurrentProgramName(), "Sine Bass");

    // The new program sounds: Sine Bass plays an octave below the key.
    rig.hold ({ note (1, 57, 1, 100.0f) }, 0.5);
    const auto sound = rig.stretch (0.25, 0.3);
    const auto found = fixtures::measureFundamental (sound.data(), (int) sound.size(), 44100, fixtures::midiToHz (45));
    EXPECT_NEAR (fixtures::centsBetween (found.hz, fixtures::midiToHz (45)), 0.0, 5.0);

    // Programs beyond the table are ignored.
    rig.block ({}, juce::MidiMessage::programChange (1, 22));
    rig.block ({}, juce::MidiMessage::programChange (1, 127));
    EXPECT_EQ (synth.getCurrentProgramName(), "Sine Bass");
}

TEST (DX10, ABlockWithoutMidiOrSoundLeavesTheLfoWhereItWas)
{
    Driver d;
    d.program (sineBass);
    d.set (DX10::lfoRate, 0.8f);
    d.play (midiOf ({ on (45, 100), off (45) }), 512);
    d.run (2.0);
    ASSERT_EQ (d.engine.getActiveVoices(), 0);

    const auto lfo = d.engine.getLfo();
    const auto samples = d.sound.size();
    d.run (0.5);
    EXPECT_EQ (d.engine.getLfo(), lfo);
    for (auto i = samples; i < d.sound.size(); ++i)
        ASSERT_EQ (d.sound[i], 0.0f);
}

TEST (DX10, EachProgramSoundsAtItsOctaveInTuneAtEveryRate)
{
    const struct
    {
        int program;
        const char* name;
        int note;
        int octaves; // the program's Octave
        double rate;
    } cases[] = {
        { 17, "Sine Bass", 45, -1, 8000.0 },   { 17, "Sine Bass", 45, -1, 44100.0 },
        { 17, "Sine Bass", 45, -1, 192000.0 }, { 17, "Sine Bass", 28, -1, 44100.0 },
        { 0, "E.Piano Pad", 57, 0, 44100.0 },  { 18, "Upright Bass 1", 52, -1, 48000.0 },
        { 16, "Thick Bass", 40, -1, 96000.0 }, { 0, "E.Piano Pad", 69, 0, 8000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.note) + " at " + juce::String (c.rate));
        Driver d (c.rate);
        d.program (c.program);
        ASSERT_EQ (d.engine.getPrograms().getProgramName (c.program), c.name);

        d.play (midiOf ({ on (c.note, 100) }));
        d.run (0.6);
        EXPECT_NEAR (d.centsFrom (c.note + 12.0 * c.octaves, 0.4), 0.0, 15.0);
    }
}

TEST (DX10, NonNumbersInfinitiesAndRatesOfZeroNeitherHangNorSilenceIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf, 1.0e30f, -1.0e30f })
    {
        SCOPED_TRACE (bad);
        Driver d;
        for (const double rate : { 0.0, -44100.0, (double) nan, (double) inf })
            d.engine.prepare (rate);
        EXPECT_EQ (d.engine.getSampleRate(), 44100.0f);

        std::array<float, DX10::numParameters> values;
        values.fill (bad);
        d.engine.update (values.data());

        d.play (midiOf ({ on (0, 127), on (127, 127), on (64, 1) }), 4096);
        for (auto v : d.sound)
            ASSERT_TRUE (std::isfinite (v));
    }

    // The fastest phase there is: the top note at the top octave at 8 kHz steps through many
    // cycles a sample and stays finite.
    Driver fast (8000.0);
    fast.set (DX10::octave, 1.0f);
    fast.set (DX10::lfoRate, 1.0f);
    fast.play (midiOf ({ cc (1, 127), juce::MidiMessage::pitchWheel (1, 16383), on (127, 127) }), 8000);
    EXPECT_GT (fast.levelOfLast (8000), 0.0);
    for (auto v : fast.sound)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (DX10, DataBytesOutsideMidiAreIgnoredAndNeverReachThePedalsMark)
{
    Driver d;
    d.play (fixtures::rawMidi ({ { 0x90, 0xc8, 100 }, { 0x90, 0xff, 100 }, { 0x90, 60, 0x80 } }));
    EXPECT_EQ (d.engine.getActiveVoices(), 0);
    for (int v = 0; v < DX10::maxVoices; ++v)
        EXPECT_EQ (d.engine.getVoice (v).env, 0.0f);

    // A note held by the pedal carries the mark 128, which a raw note-off byte of 128 must not
    // release.
    d.play (midiOf ({ cc (64, 127), on (60, 100), off (60) }));
    ASSERT_EQ (d.engine.getVoice (0).note, DX10::pedalHeldNote);
    const auto decay = d.engine.getVoice (0).cdec;
    d.play (fixtures::rawMidi ({ { 0x80, 0x80, 0 }, { 0x90, 0x80, 0 } }));
    EXPECT_EQ (d.engine.getVoice (0).cdec, decay);
    EXPECT_EQ (d.engine.getVoice (0).note, DX10::pedalHeldNote);
}
