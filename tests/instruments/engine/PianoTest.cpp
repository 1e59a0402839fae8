// The piano's engine: the undamped top of the keyboard, velocity's limit and its pull on the
// hardness and the muffling, voice stealing, the widening delay's length and ring-out, the guard
// that silences runaway sums, and its parameter texts.

#include "instruments/engine/PianoSynth.h"
#include "support/EngineInstrumentRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using fixtures::cc;
using fixtures::midiOf;
using fixtures::off;
using fixtures::on;

namespace
{
// The release factor and the cutoffs expected below are computed from this rate, so the tests that
// check them must keep the default rate.
constexpr int pianoRate = 44100;

/** An engine with its "Bright" program derived, prepared at a rate. */
struct PreparedPiano
{
    explicit PreparedPiano (int sampleRate = pianoRate)
    {
        engine.prepare (sampleRate);
        derive();
    }

    // A value set in the programs reaches the engine only through derive(), so both happen here.
    // Notes meant to use the new value have to be played afterwards.
    void set (int parameter, float value)
    {
        engine.getPrograms().setParameter (parameter, value);
        derive();
    }

    void derive()
    {
        // The array starts uninitialised: pullChanges() has to fill it before update() reads it.
        float values[PianoEngine::numParameters];
        engine.getPrograms().pullChanges (values, true);
        engine.update (values);
    }

    /** Plays the MIDI and `samples` samples; returns channel 0. */
    std::vector<float> play (const juce::MidiBuffer& midi, int samples = 64)
    {
        // Both buffers start at zero. The engine keeps its voices and delay line between calls, so
        // successive calls continue the same sound.
        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        engine.process (left.data(), right.data(), samples, midi);
        return left;
    }

    PianoEngine engine;
};
} // namespace

TEST (Piano, TheTopOfTheKeyboardHasNoDampers)
{
    const struct
    {
        int note;
        // Whether the note-off changes the voice's decay: 93 is the last key where it does, 94 the
        // first where it does not.
        bool released;
    } cases[] = { { 60, true }, { 93, true }, { 94, false }, { 100, false }, { 127, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        PreparedPiano e;
        e.play (midiOf ({ on (c.note, 90) }));
        // Read before the note-off, because a release overwrites the voice's decay factor.
        const auto decay = e.engine.getVoice (0).dec;
        e.play (midiOf ({ off (c.note) }));

        // The factor per sample of a release. For note 60 the inner exponent is 2 + 1.02 - 1 =
        // 2.02, a rate of about 7.54 per second, which gives about 0.999829 at 44100 Hz. Higher
        // notes release faster.
        const auto release = std::exp (-1.0f / pianoRate * std::exp (2.0f + 0.017f * (float) c.note - 2.0f * 0.5f));
        if (c.released)
            EXPECT_FLOAT_EQ (e.engine.getVoice (0).dec, release);
        else
            EXPECT_EQ (e.engine.getVoice (0).dec, decay);
    }

    // An undamped note still ends when its envelope has faded.
    PreparedPiano e;
    e.play (midiOf ({ on (100, 90), off (100) }));
    // At most 2000 x 512 samples, about 23 s: a voice that never ended would fail the check below
    // instead of hanging the test.
    for (int block = 0; block < 2000 && e.engine.getActiveVoices() > 0; ++block)
        e.play ({}, 512);
    EXPECT_EQ (e.engine.getActiveVoices(), 0);
}

TEST (Piano, Velocity127PlaysLike100)
{
    PreparedPiano e;
    // Both notes go in with one buffer and take voices 0 and 1, so they have run equally long and
    // can be compared exactly.
    e.play (midiOf ({ on (60, 100), on (60, 127) }));
    const auto& a = e.engine.getVoice (0);
    const auto& b = e.engine.getVoice (1);
    EXPECT_EQ (a.delta, b.delta);
    EXPECT_EQ (a.pos, b.pos);
    EXPECT_EQ (a.ff, b.ff);
    EXPECT_EQ (a.dec, b.dec);
    EXPECT_EQ (a.env, b.env);
}

TEST (Piano, VelocityToHardnessMovesHardNotesToLowerRecordings)
{
    const struct
    {
        float velocityToHardness;
        int velocity;
        int note;
        int group;
    } cases[] = {
        { 0.0f, 100, 52, 4 }, // the Bright program's offset 0: the range of 52-53
        { 1.0f, 100, 52, 2 }, // 7 semitones more: 45 + 7 reaches 52
        { 1.0f, 127, 52, 2 }, // velocity is limited to 100
        { 1.0f, 40, 52, 4 },  // nothing below 41
        { 1.0f, 70, 52, 3 },  // (70 - 40) x 0.12 = 3.6: three semitones, 49 + 3 reaches 52
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.velocityToHardness) + " " + juce::String (c.velocity));
        PreparedPiano e;
        e.set (PianoEngine::velocityToHardness, c.velocityToHardness);
        // The group is looked up without playing a note. The offset is (velocity - 40) x 0.12 in
        // whole semitones, so velocity 100 gives 7.2, hence 7.
        EXPECT_EQ (e.engine.findGroup (c.note, c.velocity), c.group);
    }
}

TEST (Piano, TheWideningDelayIsLongerAboveSixtyFourKilohertz)
{
    const struct
    {
        int rate;
        // One less than the delay's length, a power of two: 128 samples up to and including 64000
        // Hz, 256 above. At 96000 Hz, 128 samples would last only 1.3 ms.
        int mask;
    } cases[] = { { 22050, 127 }, { 48000, 127 }, { 64000, 127 }, { 88200, 255 }, { 96000, 255 } };

    for (const auto& c : cases)
    {
        PreparedPiano e (c.rate);
        EXPECT_EQ (e.engine.getDelayMask(), c.mask) << c.rate;
    }
}

TEST (Piano, TheNinthNoteOfEightVoicesStealsTheQuietest)
{
    PreparedPiano e;
    e.set (PianoEngine::polyphony, 0.0f);
    ASSERT_EQ (e.engine.getPolyphony(), 8);

    juce::MidiBuffer midi;
    // Velocity 30 occurs twice, at voices 2 and 4. The first of them is expected to be stolen,
    // while voice 4 keeps its note, 50 + 4 = 54.
    const int velocities[] = { 90, 80, 30, 70, 30, 60, 50, 40 };
    for (int i = 0; i < 8; ++i)
        midi.addEvent (on (50 + i, velocities[i]), 0);
    // With zero samples the notes start but nothing is rendered, so no envelope decays before the
    // ninth note arrives and the null outputs are not written.
    e.engine.process (nullptr, nullptr, 0, midi);

    e.engine.process (nullptr, nullptr, 0, midiOf ({ on (70, 100) }));
    EXPECT_EQ (e.engine.getActiveVoices(), 8);
    EXPECT_EQ (e.engine.getVoice (2).note, 70);
    EXPECT_EQ (e.engine.getVoice (4).note, 54);
}

TEST (Piano, TheModulationWheelAndSoftPedalMuffleNewNotesAndAllNotesOffResetsThem)
{
    // Inverts ff = cutoff^2 / rate to get the cutoff back in hertz.
    const auto cutoffOf = [] (const PianoEngine::Voice& voice) { return std::sqrt (voice.ff * pianoRate); };

    PreparedPiano e;
    e.play (midiOf ({ cc (1, 127), on (60, 100) }));
    EXPECT_EQ (e.engine.getMuffling(), 0.0f);

    // The lowest cutoff the note allows: (100 - 64) x 5 x 0.251^2 + 50 = 61.3, raised to 0.25 x 60 + 55.
    EXPECT_NEAR (cutoffOf (e.engine.getVoice (0)), 70.0, 0.01);

    // The pedal counts downwards from 127: 127 - 27 = 100.
    e.play (midiOf ({ cc (67, 27) }));
    EXPECT_FLOAT_EQ (e.engine.getMuffling(), 100.0f);

    e.play (midiOf ({ cc (123, 0) }));
    EXPECT_EQ (e.engine.getMuffling(), 160.0f);
    // A fast fade rather than a cut: after the 64 samples of that block the voice is still at
    // about half its level, so the next note lands in voice 1.
    EXPECT_EQ (e.engine.getVoice (0).dec, 0.99f);

    e.play (midiOf ({ on (60, 100) }));
    // 11.3 + 103.2 + 50 = 164.5, above the note's minimum of 70, so the minimum does not apply
    // here.
    const auto expected = (100 - 64) * 5.0f * 0.251f * 0.251f + 0.803f * 0.803f * 160.0f + 50.0f;
    EXPECT_NEAR (cutoffOf (e.engine.getVoice (1)), expected, 0.01);
}

TEST (Piano, ARunawaySumIsSilencedRatherThanClipped)
{
    PreparedPiano e;
    e.set (PianoEngine::stereoWidth, 0.0f); // no delay, no spread: the outputs are the sums
    e.set (PianoEngine::polyphony, 1.0f);

    // Thirty-two loud voices in unison, and one of them alone.
    juce::MidiBuffer midi;
    midi.addEvent (cc (7, 127), 0);
    for (int i = 0; i < 32; ++i)
        midi.addEvent (on (36, 127), 0);
    const auto sound = e.play (midi, 4096);

    PreparedPiano single;
    single.set (PianoEngine::stereoWidth, 0.0f);
    // The 32 voices are identical, so one voice times 32 predicts their sum before the guard acts.
    const auto alone = single.play (midiOf ({ cc (7, 127), on (36, 127) }), 4096);

    int outOfRange = 0;
    for (size_t i = 0; i < sound.size(); ++i)
    {
        ASSERT_LT (std::abs (sound[i]), 2.0f) << i;
        const auto unison = 32.0f * alone[i];

        // The margin below the limit of 2 keeps rounding from deciding the case. Sums under it
        // must come through unchanged, which a soft clipper would not manage.
        if (std::abs (unison) < 1.9f)
            ASSERT_NEAR (sound[i], unison, 1.0e-4f) << i;
        else
            ++outOfRange;
    }

    // Without enough samples beyond the range, the test would pass without exercising the guard.
    EXPECT_GT (outOfRange, 100) << "the unison leaves the range often";
}

TEST (Piano, TheDelayLineRingsOutAfterTheLastVoice)
{
    PreparedPiano e;
    e.play (midiOf ({ on (60, 100), cc (123, 0) }), 512);
    // Stops right after the block in which the voice ends. One more block would flush the delay
    // line and leave no echo to find below.
    for (int block = 0; block < 100 && e.engine.getActiveVoices() > 0; ++block)
        e.play ({}, 512);
    ASSERT_EQ (e.engine.getActiveVoices(), 0);

    // The last voice's sound passes the delay once more, then silence, which from then on the
    // engine may pass without playing.
    const auto afterwards = e.play ({}, 512);
    // At 44100 Hz the delay line holds 128 samples, so the echo must lie within the first 128 and
    // exact silence must follow.
    EXPECT_TRUE (std::any_of (afterwards.begin(), afterwards.begin() + 128, [] (float v) { return v != 0.0f; }))
        << "the delay's echo of the last voice sounds";
    for (size_t i = 128; i < afterwards.size(); ++i)
        ASSERT_EQ (afterwards[i], 0.0f) << i;
    EXPECT_TRUE (e.engine.passSilence (512));
}

TEST (Piano, ParameterTextsAreTheDisplayAndTheUnit)
{
    PianoSynth::Ptr owner (new PianoSynth());
    auto& synth = *owner;

    // Parameters 2, 9 and 11 are centred on 0.5 and show (value - 0.5) x 100 with a sign: 0.45
    // reads -5.0 and 0.667 reads +16.7.
    const struct
    {
        int parameter;
        double value;
        const char* text;
    } cases[] = {
        { 0, 0.5, "50 %" },         { 2, 0.5, "+0.0 %" },         { 2, 0.25, "-25.0 %" },  { 4, 0.803, "20 %" },
        { 7, 0.5, "100 %" },        { 8, 0.33, "16 voices" },     { 8, 1.0, "32 voices" }, { 9, 0.45, "-5.0 cents" },
        { 10, 0.246, "3.0 cents" }, { 11, 0.667, "+16.7 cents" },
    };

    for (const auto& c : cases)
    {
        synth.setParameter (c.parameter, c.value);
        EXPECT_EQ (synth.getParameterText (c.parameter), c.text) << synth.getParameterName (c.parameter);
    }

    std::vector<int> layout;
    synth.getParameterLayout (2, layout);
    // Each of the twelve parameters appears once, in ascending order; the negative entries between
    // them are not parameter indices.
    EXPECT_EQ (layout, (std::vector<int> { 0, 1, -1, 2, 3, -2, 4, 5, -1, 6, 7, -2, 8, -1, 9, 10, 11 }));
    EXPECT_EQ (synth.getParameterName (6), "Velocity Sensitivity");
}
