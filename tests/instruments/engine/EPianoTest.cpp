// The electric piano's engine: which recording a note plays (key range, hardness, velocity
// layer), how voices are stolen, the controllers it answers, its pitch and pan at the keyboard's
// ends, its parameter texts, and the loop blending of its shared sample table.

#include "instruments/engine/EPianoSynth.h"
#include "support/EngineDriver.h"
#include "support/EngineInstrumentRig.h"
#include "support/Fundamental.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using fixtures::cc;
using fixtures::midiOf;
using fixtures::note;
using fixtures::off;
using fixtures::on;

namespace
{
constexpr int rate = 44100;

/** An engine with its "Plain" program derived, prepared at 44.1 kHz. */
struct Engine
{
    Engine()
    {
        engine.prepare (rate);
        derive();
    }

    void set (int parameter, float value)
    {
        engine.getPrograms().setParameter (parameter, value);
        derive();
    }

    void derive()
    {
        float values[mdaEPiano::numParameters];
        engine.getPrograms().pullChanges (values, true);
        engine.update (values);
    }

    void play (const juce::MidiBuffer& midi, int samples = 64)
    {
        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        engine.process (left.data(), right.data(), samples, midi);
    }

    mdaEPiano engine;
};

int groupOfVoice (const mdaEPiano::Voice& voice)
{
    for (int g = 0; g < EPianoSamples::numGroups; ++g)
        if (EPianoSamples::keyGroups[(size_t) g].pos <= voice.pos
            && voice.pos <= EPianoSamples::keyGroups[(size_t) g].end)
            return g;
    return -1;
}
} // namespace

TEST (EPiano, VelocityPicksTheLayerThroughTheInstrument)
{
    const struct
    {
        float level;
        int layer;
    } cases[] = { { 1.0f, 0 }, { 48.0f, 0 }, { 49.0f, 1 }, { 80.0f, 1 }, { 81.0f, 2 }, { 127.0f, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EPianoSynth::Ptr owner (new EPianoSynth());
        auto& synth = *static_cast<EPianoSynth*> (owner.get());
        fixtures::EngineInstrumentRig rig (synth, rate, 64);

        rig.block ({ note (1, 60, 1, c.level) }); // key range 4, groups 12 to 14
        ASSERT_EQ (synth.getEngine().getActiveVoices(), 1);
        EXPECT_EQ (groupOfVoice (synth.getEngine().getVoice (0)), 12 + c.layer);
    }
}

TEST (EPiano, HardnessShiftsTheKeyRanges)
{
    const struct
    {
        float hardness;
        int size;
        int note;
        int range;
    } cases[] = {
        { 0.5f, 0, 39, 0 },  { 0.5f, 0, 40, 1 },   { 1.0f, 6, 45, 0 },   { 1.0f, 6, 46, 1 },
        { 0.0f, -6, 33, 0 }, { 0.0f, -6, 34, 1 },  { 0.5f, 0, 93, 9 },   { 0.5f, 0, 94, 10 },
        { 1.0f, 6, 99, 9 },  { 1.0f, 6, 100, 10 }, { 0.5f, 0, 127, 10 }, { 0.5f, 0, 20, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hardness) + " " + juce::String (c.note));
        Engine e;
        e.set (mdaEPiano::hardness, c.hardness);
        EXPECT_EQ (e.engine.getHardnessOffset(), c.size);
        EXPECT_EQ (e.engine.findGroup (c.note, 100), 3 * c.range + 2);

        e.play (midiOf ({ on (c.note, 100) }));
        EXPECT_EQ (groupOfVoice (e.engine.getVoice (0)), 3 * c.range + 2);
    }
}

TEST (EPiano, ANoteBelowTheLowestRootIsPitchedDownFromIt)
{
    Engine e;
    e.set (mdaEPiano::randomDetuning, 0.0f);
    e.play (midiOf ({ on (36, 100), on (24, 100) }));

    // Twelve semitones below the root the phase step is half the root's. At the root it plays the
    // table at its own rate, less the recording's measured offset from the root (group 2).
    const auto root = e.engine.getVoice (0).delta, below = e.engine.getVoice (1).delta;
    EXPECT_NEAR ((double) below / root, 0.5, 1.0e-4);
    EXPECT_NEAR (root / 65536.0, 32000.0 / rate * std::pow (2.0, -EPianoSamples::pitchOffsetCents[2] / 1200.0), 1.0e-4);
}

TEST (EPiano, TheSeventeenthNoteOfSixteenVoicesStealsTheFirstOfTheQuietest)
{
    Engine e;
    e.set (mdaEPiano::polyphony, 0.5f);
    ASSERT_EQ (e.engine.getPolyphony(), 16);

    // Sixteen notes, loud to soft, then two at the softest velocity: voices 14 and 15 are equally
    // quiet, the first of them goes.
    juce::MidiBuffer midi;
    for (int i = 0; i < 14; ++i)
        midi.addEvent (on (36 + i, 120 - 5 * i), 0);
    midi.addEvent (on (54, 20), 0);
    midi.addEvent (on (55, 20), 0);
    e.engine.process (nullptr, nullptr, 0, midi);
    ASSERT_EQ (e.engine.getActiveVoices(), 16);

    e.engine.process (nullptr, nullptr, 0, midiOf ({ on (70, 90) }));
    EXPECT_EQ (e.engine.getActiveVoices(), 16);
    EXPECT_EQ (e.engine.getVoice (14).note, 70);
    EXPECT_EQ (e.engine.getVoice (15).note, 55);
}

TEST (EPiano, NoteOffsReleaseAndTheControllersDoWhatTheySay)
{
    Engine e;
    e.play (midiOf ({ on (60, 100) }));
    const auto decay = e.engine.getVoice (0).dec;

    e.play (midiOf ({ cc (64, 127) }));
    EXPECT_EQ (e.engine.getVoice (0).dec, decay) << "the sustain pedal is not the engine's";
    e.play (midiOf ({ cc (11, 127) }));
    EXPECT_EQ (e.engine.getVoice (0).dec, decay) << "expression does not silence";

    e.play (midiOf ({ off (60) }));
    const auto release = std::exp (-1.0f / rate * std::exp (6.0f + 0.6f - 5.0f * 0.5f));
    EXPECT_FLOAT_EQ (e.engine.getVoice (0).dec, release);

    e.play (midiOf ({ on (62, 100), on (64, 0) })); // a note-on of velocity 0 is a note-off
    EXPECT_EQ (e.engine.getActiveVoices(), 2);

    e.play (midiOf ({ cc (123, 0) }));
    EXPECT_EQ (e.engine.getVoice (0).dec, 0.99f);
    EXPECT_EQ (e.engine.getVoice (1).dec, 0.99f);

    EXPECT_FLOAT_EQ (e.engine.getVolume(), 0.2f);
    e.play (midiOf ({ cc (7, 64) }));
    EXPECT_FLOAT_EQ (e.engine.getVolume(), 64 * 64 * 0.00002f);
}

TEST (EPiano, ANoteAboveTheTopIsPitchedNormallyButPannedAndDecayedAsTheTop)
{
    Engine e;
    e.set (mdaEPiano::randomDetuning, 0.0f);
    e.play (midiOf ({ on (108, 100), on (120, 100) }));

    const auto& top = e.engine.getVoice (0);
    const auto& above = e.engine.getVoice (1);
    EXPECT_EQ (above.outl, top.outl);
    EXPECT_EQ (above.outr, top.outr);
    EXPECT_EQ (above.dec, top.dec);
    EXPECT_NEAR ((double) above.delta / top.delta, std::pow (2.0, 1.0), 2.0e-4);
}

TEST (EPiano, ParameterTextsAreTheDisplayAndTheUnit)
{
    EPianoSynth::Ptr owner (new EPianoSynth());
    auto& synth = *owner;

    const struct
    {
        int parameter;
        double value;
        const char* text;
    } cases[] = {
        { 0, 0.5, "50 %" },      { 2, 1.0, "50 %" },     { 4, 0.75, "Trem 50 %" },   { 4, 0.25, "Pan 50 %" },
        { 4, 0.0, "Pan 100 %" }, { 5, 0.65, "4.19 Hz" }, { 7, 0.5, "100 %" },        { 8, 0.5, "16 voices" },
        { 8, 1.0, "32 voices" }, { 9, 0.5, "0 cents" },  { 10, 0.146, "1.1 cents" }, { 11, 0.25, "25.0 %" },
    };

    for (const auto& c : cases)
    {
        synth.setParameter (c.parameter, c.value);
        EXPECT_EQ (synth.getParameterText (c.parameter), c.text) << synth.getParameterName (c.parameter);
    }

    std::vector<int> layout;
    synth.getParameterLayout (3, layout);
    EXPECT_EQ (layout, (std::vector<int> { 0, 1, -1, 6, 7, -2, 2, 3, -1, 4, 5, -2, 9, 10, -1, 11, -1, 8 }));
    EXPECT_EQ (synth.getParameterName (5), "LFO Rate");
}

TEST (EPiano, BlendingALoopEndWalksFiftyOneSamplesIntoTheLoopStartForTheFirstTwentyEightGroups)
{
    std::vector<int16_t> table ((size_t) EPianoSamples::tableLength, 0);
    for (const auto& group : EPianoSamples::keyGroups)
        for (int j = 0; j < 60; ++j)
            table[(size_t) (group.end - group.loop - j)] = 10000;

    EPianoSamples::blendLoopEnds (table.data());

    for (int g = 0; g < EPianoSamples::numGroups; ++g)
    {
        SCOPED_TRACE (g);
        const auto& group = EPianoSamples::keyGroups[(size_t) g];
        bool blended = false; // groups 28 and 31 share the recordings of groups 27 and 30
        for (int h = 0; h < EPianoSamples::numBlendedGroups; ++h)
            blended = blended || EPianoSamples::keyGroups[(size_t) h].end == group.end;

        float x = 1.0f;
        for (int j = 0; j < 50; ++j, x -= 0.02f)
            ASSERT_EQ (table[(size_t) (group.end - j)], blended ? (int16_t) (10000.0f * x) : 0) << j;

        EXPECT_EQ (table[(size_t) (group.end - 52)], 0);
    }
}

TEST (EPiano, TheSharedTableIsBlendedOnceHoweverManyPianosAreMade)
{
    EPianoSynth::Ptr first (new EPianoSynth());
    const auto* table = EPianoSamples::getTable();
    const std::vector<int16_t> before (table, table + EPianoSamples::tableLength);

    for (int i = 0; i < 5; ++i)
    {
        EPianoSynth::Ptr another (new EPianoSynth());
        EXPECT_EQ (EPianoSamples::getTable(), table);
    }

    EXPECT_TRUE (std::equal (before.begin(), before.end(), EPianoSamples::getTable()));
}

TEST (EPiano, AModulationWheelMovedEveryBlockGlidesWithoutStepsAtTheBlockEdges)
{
    // Two pianos play the same held note; one gets a new modulation-wheel value at every block's
    // start, as the "Dynamics" and "Auto Mod Wheel" machines send it. The ratio of their samples
    // is the tremolo's gain; its largest step from one sample to the next at a block's edge must
    // stay within twice the largest inside the blocks (where the LFO moves it).
    constexpr int blockSize = 256, numBlocks = 120;
    Engine modulated, plain;

    for (auto* e : { &modulated, &plain })
    {
        e->set (mdaEPiano::envelopeDecay, 1.0f);
        e->set (mdaEPiano::randomDetuning, 0.0f);
    }

    juce::Random random (3);
    std::vector<float> gains;
    int wheel = 20;

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer start, wheelMoves;

        if (b == 0)
            start = midiOf ({ on (48, 100) });

        wheelMoves = start;
        wheel = juce::jlimit (8, 127, wheel + random.nextInt ({ -4, 9 }));
        wheelMoves.addEvent (juce::MidiMessage::controllerEvent (1, 1, wheel), 0);

        std::vector<float> ml (blockSize), mr (blockSize), pl (blockSize), pr (blockSize);
        modulated.engine.process (ml.data(), mr.data(), blockSize, wheelMoves);
        plain.engine.process (pl.data(), pr.data(), blockSize, start);

        for (int i = 0; i < blockSize; ++i)
            gains.push_back (std::abs (pl[(size_t) i]) > 1.0e-3f ? ml[(size_t) i] / pl[(size_t) i] : NAN);
    }

    float largestAtEdges = 0.0f, largestInside = 0.0f;

    for (size_t i = blockSize; i < gains.size(); ++i)
    {
        const float step = std::abs (gains[i] - gains[i - 1]);

        if (std::isnan (step))
            continue;

        auto& largest = i % blockSize == 0 ? largestAtEdges : largestInside;
        largest = std::max (largest, step);
    }

    ASSERT_GT (largestInside, 0.0f);
    EXPECT_LE (largestAtEdges, 2.0f * largestInside) << "inside " << largestInside;
    RecordProperty ("edgeToInsideStep", juce::String (largestAtEdges / largestInside, 3).toStdString());
}

TEST (EPiano, SilenceItPassesWithoutPlayingIsTheSilenceItWouldPlayAndKeepsTheLfoInPhase)
{
    // Two pianos get the same blocks of random lengths: one plays every block, the other passes
    // each block without events that it says is silent (and its caller writes zeros). Notes, a
    // treble boost, a deep tremolo and wheel moves right before the quiet parts must come out
    // the same to the bit, the notes after a long rest included (the LFO's phase shows in them).
    Engine playing, resting;

    for (auto* e : { &playing, &resting })
    {
        e->set (mdaEPiano::envelopeDecay, 0.2f);
        e->set (mdaEPiano::envelopeRelease, 0.2f);
        e->set (mdaEPiano::trebleBoost, 0.9f);
        e->set (mdaEPiano::modulation, 0.95f);
        e->set (mdaEPiano::lfoRate, 0.8f);
    }

    const int rested = fixtures::blocksPassedAsSilence (playing.engine, resting.engine, 40 * rate, 11, [] (int b) {
        if (b % 400 == 0)
            return midiOf ({ on (45 + b / 400, 100) });
        if (b % 400 == 5)
            return midiOf ({ off (45 + b / 400) });
        juce::MidiBuffer midi;
        if (b % 400 == 90)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20 + b / 400), 0);
        return midi;
    });

    EXPECT_GT (rested, 100) << "the piano rests between the notes";
    EXPECT_EQ (resting.engine.getActiveVoices(), 0);
}

TEST (EPiano, ASoundingVoiceOrAGlidingDepthIsNeverPassedAsSilence)
{
    Engine engine;
    engine.set (mdaEPiano::modulation, 0.9f);
    EXPECT_FALSE (engine.engine.passSilence (64)) << "the depth still glides to the program's";

    engine.play ({}, 16384);
    EXPECT_TRUE (engine.engine.passSilence (64)) << "nothing sounds once the depth has settled";

    engine.play (midiOf ({ cc (1, 100) }), 1);
    EXPECT_FALSE (engine.engine.passSilence (64)) << "the depth glides to the wheel's";

    engine.play ({}, 4096);
    engine.play (midiOf ({ on (60, 100) }));
    EXPECT_FALSE (engine.engine.passSilence (64)) << "a voice sounds";
}
