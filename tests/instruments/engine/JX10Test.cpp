// The JX10 synthesizer's engine: its factory programs, its parameter texts and editor layouts, the
// glide of each voice mode, the held-note stack of the monophonic modes, the sustain pedal in every
// mode, a block of more note events than its list holds, velocity-independent filters, the second
// oscillator's phase lock, pitch bend on sounding notes, program changes from the MIDI, each
// program's pitch at every rate, and patches, rates and MIDI bytes that no valid source sends.

#include "instruments/engine/JX10Synth.h"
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
using JX10Driver = fixtures::EngineDriver<JX10Engine>;

constexpr int solidBacking = 0; // polyphonic, OSC Mix 1
constexpr int monoGlide = 6;    // M-GLIDE, one oscillator

// "Glide" values for each voice mode (the integer part of 7.9 times the value).
constexpr float poly = 0.0f;
// 7.9 rather than 8 keeps the top of the knob inside the last mode: 1.0 gives 7.9, so mode 7,
// where 8 would give a ninth. The fraction is dropped, not rounded: 0.3 gives 2.37 and so mode 2,
// and 0.55 gives 4.345 and so mode 4.
constexpr float polyLegato = 0.3f;
constexpr float mono = 0.55f;
constexpr float monoLegato = 0.8f;
constexpr float monoGlideMode = 1.0f;

/** A driver on a program, with a voice mode and Glide Bend 0 (no start offset). */
struct ModeDriver : JX10Driver
{
    ModeDriver (int programIndex, float glideValue)
    {
        // The program goes first because it brings its own voice mode and Glide Bend, which would
        // replace the two values set below. Half is the knob position for no bend, as 6.604 * 0.5
        // - 3.302 is 0.
        program (programIndex);
        set (JX10Engine::glideMode, glideValue);
        set (JX10Engine::glideBend, 0.5f);
    }
};

/** The period at `from` within the sound by the cumulative-mean-normalised difference: the first
    lag between minLag and maxLag whose difference dips below 0.15, refined by a parabola. */
double periodAt (const std::vector<float>& sound, size_t from, int length, int minLag, int maxLag)
{
    // One entry past maxLag gives the parabola a right-hand neighbour when the dip lies at maxLag
    // itself. The caller must supply more than from + length + maxLag samples, and minLag must be
    // at least 1, since the entry before the dip is read too.
    std::vector<double> d ((size_t) maxLag + 2, 0.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double diff = sound[from + (size_t) i] - sound[from + (size_t) (i + lag)];
            sum += diff * diff;
        }
        running += sum;
        // The difference is divided by the mean of the differences up to this lag, so the
        // threshold does not depend on loudness, and small lags, where any smooth sound resembles
        // itself, stay near 1. Pure silence leaves running at 0 and gets 1.0, so it never counts
        // as a dip.
        d[(size_t) lag] = running > 0.0 ? sum * lag / running : 1.0;
    }

    // The search goes upwards and stops at the first dip, because a periodic sound also matches
    // itself at two or three periods; taking the deepest dip could report a pitch an octave or
    // more too low.
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (d[(size_t) lag] < 0.15)
        {
            // The threshold is crossed on the way down, so walk on to the bottom of the dip before
            // refining.
            while (lag < maxLag && d[(size_t) lag + 1] < d[(size_t) lag])
                ++lag;
            const double a = d[(size_t) lag - 1], b = d[(size_t) lag], c = d[(size_t) lag + 1];
            const double curvature = a - 2.0 * b + c;
            // The vertex of the parabola through the three points gives the fraction of a sample.
            // With a = 0.10, b = 0.02 and c = 0.06 the curvature is 0.12 and the shift 0.5 * 0.04
            // / 0.12, about 0.17 of a sample to the right, towards the lower neighbour. A flat or
            // inverted curve has no minimum to find, so the whole lag is kept.
            return lag + (curvature > 0.0 ? 0.5 * (a - c) / curvature : 0.0);
        }
    }
    // Zero means no period was found; a caller has to check for it before dividing by the result.
    return 0.0;
}
} // namespace

TEST (JX10, ParameterTextsAreTheDisplayABlankAndTheUnit)
{
    JX10Synth::Ptr owner (new JX10Synth());
    auto& synth = *owner;

    EXPECT_EQ (synth.getParameterName (JX10Engine::glideRate), "Glide Rate");
    EXPECT_EQ (synth.getParameterName (JX10Engine::oscMix), "OSC Mix ");

    const struct
    {
        int parameter;
        double value;
        // Compared character for character, so the padding inside the display and the blank after
        // the unit are part of what is expected.
        const char* text;
    } cases[] = {
        { JX10Engine::oscMix, 1.0, "  50:50 % " },
        { JX10Engine::oscMix, 0.0, " 100: 0 % " },
        { JX10Engine::oscTune, 0.26, "-12 semi " },
        { JX10Engine::oscTune, 1.0, "24 semi " },
        { JX10Engine::oscFine, 0.14, "-18.7 cent " },
        { JX10Engine::oscFine, 0.5, "0.0 cent " },
        { JX10Engine::glideMode, poly, "POLY      " },
        { JX10Engine::glideMode, polyLegato, "P-LEGATO  " },
        { JX10Engine::glideMode, 0.4, "P-GLIDE   " },
        { JX10Engine::glideMode, mono, "MONO      " },
        { JX10Engine::glideMode, monoLegato, "M-LEGATO  " },
        { JX10Engine::glideMode, monoGlideMode, "M-GLIDE   " },
        { JX10Engine::glideRate, 0.46, "46 % " },
        { JX10Engine::glideBend, 0.5, "0.00 semi " },
        { JX10Engine::glideBend, 1.0, "36.00 semi " },
        { JX10Engine::vcfFreq, 0.51, "51.0 % " },
        { JX10Engine::vcfEnv, 0.75, "50.0 % " },
        { JX10Engine::vcfVel, 0.0, "   OFF   % " },
        { JX10Engine::vcfVel, 0.75, "50 % " },
        { JX10Engine::lfoRate, 0.5, "0.607 Hz " },
        { JX10Engine::vibratoAmount, 0.25, "PWM  50 % " },
        { JX10Engine::vibratoAmount, 0.75, "     50 % " },
        { JX10Engine::octave, 0.0, "-2  " },
        { JX10Engine::octave, 0.5, "0  " },
        { JX10Engine::octave, 1.0, "2  " },
        { JX10Engine::tuning, 0.5, "0.0 cent " },
    };

    for (const auto& c : cases)
    {
        // Several rows reuse a parameter, and each sets its value just before reading the text, so
        // the order of the rows does not matter. Vibrato is signed around the middle: 0.25 and
        // 0.75 both read 50 %, but the lower half is marked PWM.
        synth.setParameter (c.parameter, c.value);
        EXPECT_EQ (synth.getParameterText (c.parameter), c.text) << synth.getParameterName (c.parameter) << c.value;
    }
}

TEST (JX10, TheFactoryProgramsHoldTheirTableValuesAndTuneEveryProgramToTheCentre)
{
    JX10Engine engine;
    const auto& programs = engine.getPrograms();
    ASSERT_EQ (programs.getNumPrograms(), 45);

    for (int program = 0; program < programs.getNumPrograms(); ++program)
    {
        EXPECT_EQ (programs.getProgramValue (program, JX10Engine::tuning), 0.5f) << program;
        for (int i = 0; i < JX10Engine::numParameters; ++i)
        {
            const auto value = programs.getProgramValue (program, i);
            // Written as two comparisons that must both hold, so a NaN in the table fails as well.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << program << " " << i;
        }
    }

    // Four programs as published, value for value.
    const struct
    {
        int program;
        const char* name;
        // Listed in parameter index order, which is how the loop below reads them. A row that is
        // too short would still compile, with its tail filled with zeros, so keep all 24 values
        // when editing.
        float values[JX10Engine::numParameters];
    } cases[] = {
        { 0, "Solid Backing", { 1,     0.26f, 0.14f, 0, 0.35f, 0.5f, 0.3f, 0.25f, 0.7f, 0,    0.63f, 0,
                                0.35f, 0,     0.25f, 0, 0.5f,  1,    0.3f, 0.81f, 0.5f, 0.5f, 0.5f,  0.5f } },
        { 6, "Mono Glide", { 0,    0.25f, 0.5f,  1,     0.46f, 0.5f, 0.51f, 0,     0.5f,  0, 0,    0,
                             0.3f, 0,     0.25f, 0.37f, 0.5f,  1,    0.38f, 0.81f, 0.62f, 0, 0.5f, 0.5f } },
        { 13, "303 Saw Bass", { 0,     0.51f, 0.5f,  0.83f, 0.49f, 0.5f, 0.55f, 0.75f, 0.69f, 0.35f, 0.5f,  0,
                                0.56f, 0,     0.56f, 0,     0.8f,  1,    0.24f, 0.26f, 0.49f, 0,     0.07f, 0.5f } },
        { 23, "Fretless Bass", { 0.5f,  0.51f, 0.17f, 0.8f, 0.34f, 0.5f, 0.51f, 0,     0.58f, 0, 0.67f, 0,
                                 0.09f, 0,     0.25f, 0.2f, 0.85f, 0,    0.3f,  0.81f, 0.7f,  0, 0,     0.5f } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (programs.getProgramName (c.program), c.name);
        for (int i = 0; i < JX10Engine::numParameters; ++i)
            EXPECT_EQ (programs.getProgramValue (c.program, i), c.values[i]) << c.name << " " << i;
    }
}

TEST (JX10, TheEditorLayoutDependsOnTheRowsAndIsEmptyForOtherRooms)
{
    JX10Synth::Ptr owner (new JX10Synth());
    // Both arrangements name each parameter from 0 to 23 once; the negative entries are not
    // parameter indexes. A new parameter has to be added to both lists.
    const std::vector<int> fiveRows { 0,  1,  2,  -1, 3,  4,  5,  -2, 6,  7,  8,  9,  10, -2, 11,
                                      12, 13, 14, -2, 15, 16, 17, 18, -2, 19, 20, 21, 22, 23 };
    const std::vector<int> fewRows { 0,  1,  2,  -1, 6,  7, 8, 9, 10, -2, 15, 16, 17, 18, -1,
                                     11, 12, 13, 14, -2, 3, 4, 5, -1, 19, 20, 21, 22, 23 };
    const struct
    {
        int rows;
        std::vector<int> layout;
    } cases[] = { { 5, fiveRows }, { 3, fewRows }, { 4, fewRows }, { 2, {} }, { 6, {} } };

    for (const auto& c : cases)
    {
        // A fresh vector for each case, so that an unsupported row count cannot pass or fail on
        // what the previous case left behind.
        std::vector<int> layout;
        owner->getParameterLayout (c.rows, layout);
        EXPECT_EQ (layout, c.layout) << c.rows;
    }
}

TEST (JX10, PolyLegatoGlidesFromTheLastNoteOnlyWhileAnotherIsHeld)
{
    ModeDriver d (solidBacking, polyLegato);
    ASSERT_EQ (d.engine.getMode(), 2);

    // A length of 0 applies the events without rendering, so the voice is read before its glide
    // has taken a step.
    d.play (midiOf ({ on (45, 100) }), 0);
    d.play (midiOf ({ on (57, 100) }), 0);
    const auto& second = d.engine.getVoice (1);
    ASSERT_EQ (second.note, 57);
    // Period runs against pitch: the held 45 lies twelve semitones below 57, so the starting
    // period is twice the target.
    EXPECT_NEAR (second.period / second.target, 2.0, 1.0e-4) << "starts at the held note's pitch";

    d.play (midiOf ({ off (45), off (57) }), 0);
    // Gives the released notes time to die away, so that the next one meets an engine with nothing
    // held.
    d.run (1.0);
    d.play (midiOf ({ on (50, 100) }), 0);
    int v = 0;
    // Which voice takes the new note is the engine's choice, so it is looked up by note number
    // instead of assumed.
    while (d.engine.getVoice (v).note != 50)
        ++v;
    EXPECT_EQ (d.engine.getVoice (v).period, d.engine.getVoice (v).target) << "nothing held: no glide";

    // With a Glide Bend every note starts that far off its own pitch.
    d.set (JX10Engine::glideBend, 0.75f);
    d.play (midiOf ({ off (50) }), 0);
    d.run (1.0);
    d.play (midiOf ({ on (52, 100) }), 0);
    v = 0;
    while (d.engine.getVoice (v).note != 52)
        ++v;
    // The knob is cubed around its middle: 6.604 * 0.75 - 3.302 is 1.651, whose cube is about 4.5
    // semitones. The note therefore starts above its own pitch, at a period of 2^(-4.5 / 12),
    // about 0.77 of the target.
    const auto bend = std::pow (6.604 * 0.75 - 3.302, 3.0);
    EXPECT_NEAR (d.engine.getVoice (v).period / d.engine.getVoice (v).target, std::pow (2.0, -bend / 12.0), 1.0e-4);
}

TEST (JX10, TheMonophonicModesKeepTheEnvelopesAndReturnToTheNoteStillHeld)
{
    const struct
    {
        float mode;
        bool glides;
    } cases[] = { { monoLegato, true }, { mono, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.glides ? "M-LEGATO" : "MONO");
        ModeDriver d (solidBacking, c.mode);
        // In these modes voice 0 makes the sound, while the note fields of the following voices
        // serve as the stack of held notes. The reference stays live, so the checks below see each
        // change.
        const auto& voice = d.engine.getVoice (0);

        d.play (midiOf ({ on (45, 100) }));
        d.run (0.2);
        ASSERT_EQ (voice.envl, 1.0f) << "past the attack, at the program's sustain";
        // A copy, not a reference: the target is about to move to the new note, and the later
        // checks need the first note's value.
        const auto low = voice.target;

        d.play (midiOf ({ on (52, 100) }), 0);
        EXPECT_EQ (voice.note, 52);
        EXPECT_EQ (d.engine.getVoice (1).note, 45) << "the held note waits on the stack";
        EXPECT_EQ (voice.envl, 1.0f) << "the envelopes run on";
        // Seven semitones up shortens the period to 2^(-7 / 12), about 0.67 of the first note's.
        EXPECT_NEAR (voice.target / low, std::pow (2.0, -7.0 / 12.0), 1.0e-4);
        if (c.glides)
            EXPECT_EQ (voice.period, low) << "glides from the sounding pitch";
        else
            EXPECT_EQ (voice.period, voice.target) << "jumps";

        d.run (0.5);
        d.play (midiOf ({ off (52) }), 0);
        EXPECT_EQ (voice.note, 45) << "back to the note still held";
        EXPECT_NEAR (voice.target / low, 1.0, 1.0e-6);
        EXPECT_EQ (voice.envl, 1.0f);

        // Releasing the held note while another sounds only takes it off the stack.
        d.play (midiOf ({ on (52, 100), off (45) }), 0);
        EXPECT_EQ (voice.note, 52);
        EXPECT_EQ (d.engine.getVoice (1).note, 0);
        EXPECT_EQ (voice.envl, 1.0f);

        d.play (midiOf ({ off (52) }), 0);
        EXPECT_EQ (voice.note, 0);
        // This is the level the envelope is heading for, not its present output: no sample has
        // been rendered since the note-off, yet it already reads 0.
        EXPECT_EQ (voice.envl, 0.0f) << "released";
    }
}

TEST (JX10, GlidingBetweenTwoOverlappingNotesMovesThePitchMonotonically)
{
    ModeDriver d (monoGlide, monoGlideMode);
    d.set (JX10Engine::glideRate, 0.8f);     // slow enough to watch
    d.set (JX10Engine::vibratoAmount, 0.5f); // no vibrato
    d.set (JX10Engine::octave, 0.5f);        // notes at their own pitch

    // The first note starts where the last one was: play it once so that it starts in place.
    d.play (midiOf ({ on (45, 100), off (45) }), 0);
    d.play (midiOf ({ on (45, 100) }));
    d.run (0.4);
    const auto from = d.sound.size() - 2048; // the first window hears the first note alone
    d.play (midiOf ({ on (57, 100) }));
    d.run (2.5);

    const int window = 2048, hop = 1024;
    // The lags cover 100 to 240 Hz, around the two notes at 110 and 220 Hz. At 44100, for example,
    // that is 183 to 441 samples. Other notes would need other bounds.
    const int minLag = (int) (d.rate / 240.0), maxLag = (int) (d.rate / 100.0);
    std::vector<double> pitches;
    // Stops early enough that the last window and its longest lag still lie within the sound.
    for (auto at = from; at + window + maxLag + 2 < d.sound.size(); at += hop)
    {
        const auto period = periodAt (d.sound, at, window, minLag, maxLag);
        ASSERT_GT (period, 0.0) << "at " << at;
        // Turns the period into a fractional MIDI note: 220 Hz is half of 440, so 12 * -1 + 69
        // gives 57.
        pitches.push_back (12.0 * std::log2 (d.rate / period / 440.0) + 69.0);
    }

    ASSERT_GT (pitches.size(), 20u);
    EXPECT_NEAR (pitches.front(), 45.0, 0.5);
    EXPECT_NEAR (pitches.back(), 57.0, 0.1);
    // Rising pitches alone would also accept a sudden jump, so the windows that lie clearly
    // between the two notes are counted.
    int between = 0;
    for (size_t i = 1; i < pitches.size(); ++i)
    {
        // The small slack of 0.03 semitone allows for the estimate's own scatter on a steady
        // pitch.
        EXPECT_GE (pitches[i], pitches[i - 1] - 0.03) << "window " << i;
        if (pitches[i] > 46.0 && pitches[i] < 56.0)
            ++between;
    }
    EXPECT_GE (between, 5) << "the glide takes its time";
}

TEST (JX10, TheSustainPedalHoldsPolyNotesWhileTheMonoModesStillReturnOrRelease)
{
    for (const float mode : { poly, polyLegato, mono, monoLegato })
    {
        ModeDriver d (solidBacking, mode);
        // The four values give modes 0, 2, 4 and 6; the mask tells the last two apart from the
        // polyphonic ones.
        const bool monophonic = (d.engine.getMode() & JX10Engine::monophonic) != 0;
        SCOPED_TRACE (d.engine.getMode());

        d.play (midiOf ({ cc (64, 127), on (45, 100), on (52, 100) }));
        d.run (0.2);
        d.play (midiOf ({ off (52) }));

        if (monophonic)
        {
            EXPECT_EQ (d.engine.getVoice (0).note, 45) << "back to the held note";
            d.play (midiOf ({ off (45) }));
            EXPECT_EQ (d.engine.getVoice (0).note, 0);
            EXPECT_EQ (d.engine.getVoice (0).envl, 0.0f) << "released, pedal or not";
            continue;
        }

        d.play (midiOf ({ off (45) }));
        // The mark takes the place of the note number, so the voice no longer answers to its key
        // but can still be found when the pedal comes up.
        EXPECT_EQ (d.engine.getVoice (0).note, JX10Engine::pedalHeldNote);
        EXPECT_EQ (d.engine.getVoice (1).note, JX10Engine::pedalHeldNote);
        d.run (0.3);
        EXPECT_GT (d.engine.getVoice (0).envl, 0.0f) << "held by the pedal";
        EXPECT_GT (d.engine.getVoice (1).envl, 0.0f);

        // Length 0 again, so the release is seen at the moment the pedal lifts, before any decay
        // could account for it.
        d.play (midiOf ({ cc (64, 0) }), 0);
        for (int v = 0; v < 2; ++v)
        {
            EXPECT_EQ (d.engine.getVoice (v).envl, 0.0f) << v;
            EXPECT_EQ (d.engine.getVoice (v).note, 0) << v;
        }
    }
}

TEST (JX10, ControllerOneTwentyThreeSilencesAtOnce)
{
    ModeDriver d (solidBacking, poly);
    d.play (midiOf ({ on (45, 100), on (49, 100), on (52, 100) }));
    d.run (0.2);
    ASSERT_EQ (d.engine.getActiveVoices(), 3);

    d.play (midiOf ({ cc (123, 0) }), 512);
    // Exactly zero over the whole block that carries the message: a normal release would leave a
    // tail here.
    EXPECT_EQ (d.levelOfLast (512), 0.0);
    EXPECT_EQ (d.engine.getActiveVoices(), 0);
}

TEST (JX10, FortyFiveNoteEventsInOneBlockAllTakeEffect)
{
    // Eight notes, sixteen strikes of another that steal and free voice 0, then the note-offs of
    // five of the eight: events 41 to 45, which a list of forty alone would lose.
    ModeDriver d (solidBacking, poly);
    juce::MidiBuffer midi;
    // Notes 40 to 47 go to voices 0 to 7 in order, which the checks at the end rely on.
    for (int k = 0; k < 8; ++k)
        midi.addEvent (on (40 + k, 100), 0);
    for (int j = 0; j < 16; ++j)
    {
        midi.addEvent (on (60, 100), 0);
        midi.addEvent (off (60), 0);
    }
    for (int k = 0; k < 5; ++k)
        midi.addEvent (off (40 + k), 0);
    // 8 + 16 * 2 + 5 = 45. Changing any of the loops moves the last note-offs, which must stay
    // beyond event 40.
    ASSERT_EQ (midi.getNumEvents(), 45);

    d.play (midi, 512);

    for (int v = 0; v < 5; ++v)
    {
        EXPECT_EQ (d.engine.getVoice (v).note, 0) << v;
        EXPECT_EQ (d.engine.getVoice (v).envl, 0.0f) << v;
    }
    // The three keys without a note-off must still be held, so the late events ended just their
    // own notes.
    for (int v = 5; v < 8; ++v)
        EXPECT_EQ (d.engine.getVoice (v).note, 40 + v) << v;
}

TEST (JX10, WithVelocityOffTheFilterAndLevelsTakeVelocityEightyButTheLoudnessStillFollows)
{
    ModeDriver d (solidBacking, poly);
    d.set (JX10Engine::vcfVel, 0.0f);
    d.play (midiOf ({ on (45, 20), on (45 + 12, 120) }), 0);

    const auto& soft = d.engine.getVoice (0);
    const auto& hard = d.engine.getVoice (1);
    EXPECT_EQ (soft.lev, hard.lev);
    // The notes are an octave apart, so target differs by a factor of two; multiplying by it takes
    // the key out of the comparison and leaves what velocity alone could change.
    EXPECT_NEAR (soft.fc * soft.target, hard.fc * hard.target, 1.0e-6);
    EXPECT_FLOAT_EQ (soft.levelTarget, 20.0f / 127.0f);
    EXPECT_FLOAT_EQ (hard.levelTarget, 120.0f / 127.0f);

    d.set (JX10Engine::vcfVel, 1.0f);
    // The first two notes are still held, so these land on voices 2 and 3.
    d.play (midiOf ({ on (60, 20), on (72, 120) }), 0);
    EXPECT_LT (d.engine.getVoice (2).lev, d.engine.getVoice (3).lev);
}

TEST (JX10, VibratoBelowHalfStartsTheSecondOscillatorInPhaseWithTheFirst)
{
    for (const float vibrato : { 0.25f, 0.75f })
    {
        SCOPED_TRACE (vibrato);
        ModeDriver d (solidBacking, poly);
        d.set (JX10Engine::vibratoAmount, vibrato);
        // Nothing is rendered, because the relations below describe the start of the note and the
        // running oscillators would move on from it.
        d.play (midiOf ({ on (45, 100) }), 0);

        const auto& voice = d.engine.getVoice (0);
        if (vibrato < 0.5f)
        {
            EXPECT_FLOAT_EQ (voice.p2, 3.1415927f * voice.period + 2.0f * voice.pmax - voice.p);
            EXPECT_EQ (voice.pmax2, voice.p2);
            EXPECT_EQ (voice.dp2, -voice.dp);
        }
        else
        {
            EXPECT_EQ (voice.p2, 0.0f);
            EXPECT_EQ (voice.pmax2, 0.0f);
        }
    }
}

TEST (JX10, PitchBendMovesSoundingNotesTwoSemitonesEitherWay)
{
    const struct
    {
        int bend;
        double semitones;
    } cases[] = { { 16383, 2.0 }, { 0, -2.0 }, { 8192, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bend);
        ModeDriver d (monoGlide, mono);
        // Vibrato is off and the octave is neutral, so the measured pitch is the note's own and
        // can be held to 5 cents.
        d.set (JX10Engine::vibratoAmount, 0.5f);
        d.set (JX10Engine::octave, 0.5f);

        d.play (midiOf ({ on (57, 100) }));
        d.run (0.3);
        // Measured before the wheel moves, so that the second reading can be put down to the bend
        // and not to a mistuned note.
        EXPECT_NEAR (d.centsFrom (57.0, 0.2), 0.0, 5.0);
        // The wheel has 14 bits with its centre at 8192. No new note-on follows, so the bend has
        // to reach the voice that is already playing.
        d.play (midiOf ({ juce::MidiMessage::pitchWheel (1, c.bend) }));
        d.run (0.3);
        EXPECT_NEAR (d.centsFrom (57.0 + c.semitones, 0.2), 0.0, 5.0) << "the sounding note bends";
    }
}

TEST (JX10, AProgramChangeMessageSwitchesProgramsOnTheRenderThreadWithoutAllocating)
{
    JX10Synth::Ptr owner (new JX10Synth());
    auto& synth = *static_cast<JX10Synth*> (owner.get());
    fixtures::EngineInstrumentRig rig (synth, 44100, 512);
    // Rendered before the guard exists, so that anything set up by a first block is not counted
    // against the program change.
    rig.block();
    ASSERT_EQ (synth.getEngine().getMode(), 0);

    {
        AllocationGuard guard;
        rig.block ({}, juce::MidiMessage::programChange (1, monoGlide));
        EXPECT_EQ (guard.allocations(), 0u);
    }
    EXPECT_EQ (synth.getCurrentProgramName(), "Mono Glide");
    EXPECT_EQ (synth.getEngine().getMode(), 7);

    // The programs run from 0 to 44, so 45 is the first number past the end and 127 the highest
    // that MIDI can send. Both must leave the current program as it is.
    rig.block ({}, juce::MidiMessage::programChange (1, 45));
    rig.block ({}, juce::MidiMessage::programChange (1, 127));
    EXPECT_EQ (synth.getCurrentProgramName(), "Mono Glide");

    // The host's own program change (message thread) switches too, heard from the next block.
    synth.setCurrentProgram (44);
    rig.block();
    EXPECT_EQ (synth.getCurrentProgramName(), "Squelchy Frog");
    EXPECT_EQ (synth.getEngine().getMode(), 3);
}

TEST (JX10, EachProgramSoundsAtItsOctaveInTuneAtEveryRate)
{
    const struct
    {
        int program;
        const char* name;
        int note;
        int octaves; // the program's Octave
        double rate;
    } cases[] = {
        { 13, "303 Saw Bass", 69, -2, 8000.0 },   { 13, "303 Saw Bass", 69, -2, 44100.0 },
        { 13, "303 Saw Bass", 69, -2, 192000.0 }, { 14, "303 Square Bass", 64, -2, 44100.0 },
        { 6, "Mono Glide", 45, 0, 8000.0 },       { 6, "Mono Glide", 57, 0, 48000.0 },
        { 6, "Mono Glide", 33, 0, 192000.0 },     { 23, "Fretless Bass", 72, -2, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String (c.note) + " at " + juce::String (c.rate));
        JX10Driver d (c.rate);
        d.program (c.program);
        // Confirms that the index still means the program the octave was written for, should the
        // table be reordered.
        ASSERT_EQ (d.engine.getPrograms().getProgramName (c.program), c.name);

        d.play (midiOf ({ on (c.note, 100) }));
        d.run (0.8);
        // The expected pitch includes the program's octave: note 69 at -2 octaves should sound as
        // 45, which is 110 Hz.
        EXPECT_NEAR (d.centsFrom (c.note + 12.0 * c.octaves, 0.4), 0.0, 15.0);
    }
}

TEST (JX10, NonNumbersInfinitiesAndRatesOfZeroNeitherHangNorSilenceIt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf, 1.0e30f, -1.0e30f })
    {
        SCOPED_TRACE (bad);
        JX10Driver d;
        // None of these may become the engine's rate; the check after the loop wants 44100 still
        // in place.
        for (const double rate : { 0.0, -44100.0, (double) nan, (double) inf })
            d.engine.prepare (rate);
        EXPECT_EQ (d.engine.getSampleRate(), 44100.0f);

        std::array<float, JX10Engine::numParameters> values;
        values.fill (bad);
        // The values go to the engine as a plain array, so it has to cope with them itself.
        d.engine.update (values.data());

        // The lowest and the highest key at full velocity, plus the softest strike, put the
        // extremes of pitch and level on top of the bad settings.
        d.play (midiOf ({ on (0, 127), on (127, 127), on (64, 1) }), 4096);
        for (auto v : d.sound)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (JX10, DataBytesOutsideMidiAreIgnoredAndNeverReachThePedalsMark)
{
    ModeDriver d (solidBacking, poly);
    // MIDI data bytes end at 0x7f. The first two messages have a note number beyond that, 200 and
    // 255, and the third a velocity of 128.
    d.play (fixtures::rawMidi ({ { 0x90, 0xc8, 100 }, { 0x90, 0xff, 100 }, { 0x90, 60, 0x80 } }));
    EXPECT_EQ (d.engine.getActiveVoices(), 0);

    // A note held by the pedal carries the mark -1; the byte 0xff is no note -1.
    d.play (midiOf ({ cc (64, 127), on (60, 100), off (60) }));
    ASSERT_EQ (d.engine.getVoice (0).note, JX10Engine::pedalHeldNote);
    // Read as a signed byte, 0xff is -1 and would match the mark. Both forms of a note-off are
    // tried, since a note-on with velocity 0 counts as one.
    d.play (fixtures::rawMidi ({ { 0x80, 0xff, 0 }, { 0x90, 0xff, 0 } }));
    EXPECT_EQ (d.engine.getVoice (0).note, JX10Engine::pedalHeldNote);
    EXPECT_GT (d.engine.getVoice (0).envl, 0.0f);
}

TEST (JX10, SettingsChangedBetweenBlocksNeverDriveTheFilterToInfinity)
{
    // Programs and knobs changed at random while notes glide up and down the keyboard. One of
    // these runs once took a loud, aliased oscillator into the resonant filter until its soft clip
    // folded over and grew to infinity.
    for (int seed = 80; seed < 86; ++seed)
    {
        SCOPED_TRACE (seed);
        Synth::Ptr owner (new JX10Synth());
        auto& synth = *static_cast<EngineSynth*> (owner.get());
        synth.prepare (44100, 128);
        // Seeded, so a failing run can be repeated exactly from the seed in the trace.
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, 128);
        TarvexFrame frame;

        for (int block = 0; block < 400; ++block)
        {
            for (int k = 0; k < 8; ++k)
            {
                // One draw decides everything through its remainders. 700 sets parameter 4 to 0.94
                // and, being a multiple of 7, selects program 25; 1234 sets parameter 10 to 0.22
                // and leaves the program alone. With eight draws a block, the program changes
                // about once a block.
                const int i = random.nextInt (100000);
                synth.setParameter (i % 24, (i % 101) / 100.0);
                if (i % 7 == 0)
                    synth.setCurrentProgram (i % 45);
            }

            frame.notes.clear();
            // The pitch climbs a semitone per block from 36 to 83, then falls back to 36 at block
            // 48, which gives the glides both small steps and one long drop.
            frame.notes.push_back (note (1, 36 + block % 48, 1 + block % 5, 90.0f));
            synth.process (buffer, &frame);

            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << "block " << block << ", sample " << i;
        }
    }
}
