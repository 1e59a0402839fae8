// "Duzu Razedava ZA" as a user renders it: a bass playing E1 (a tone with its first eight
// harmonics) goes through the amp-effect slot. With program "Pluck" the recognised note's
// harmonics on the bank's band centres come out 24 dB lower than through "Direct" once the bank has
// settled; with "Natural" (the program a new effect starts with) not one sample changes. An
// unknown program is refused with the module's program names.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
using namespace render;

constexpr double equaliserRate = 48000.0;
constexpr double e1 = 41.20344461410875;                              // MIDI 28
constexpr double noteStart = 0.25, noteEnd = 3.75, inputLength = 4.0; // seconds

/** An E1 held for 3.5 s at a steady level: harmonics 1 to 8 falling off as 1 / h, a 5 ms attack,
    silence around it. (Not a decaying tone: near its centre a low band's cut is so narrow that a
    tone fading by a few percent a second already comes out several decibels deeper than the band's
    steady response.) */
juce::File writeBassNote (const juce::File& folder)
{
    const int samples = (int) (inputLength * equaliserRate);
    juce::AudioBuffer<float> note (1, samples);
    note.clear();

    for (int i = (int) (noteStart * equaliserRate); i < (int) (noteEnd * equaliserRate); ++i)
    {
        const double t = i / equaliserRate - noteStart;
        const double envelope = std::min (1.0, t / 0.005) * std::min (1.0, (noteEnd - noteStart - t) / 0.01);
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * juce::MathConstants<double>::pi * h * e1 * t) / h;
        note.setSample (0, i, (float) (0.25 * envelope * x));
    }

    const auto file = folder.getChildFile ("e1.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), equaliserRate, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (note, 0, samples);
    return file;
}

/** The amplitude of one frequency in channel 0 between two times (Hann-windowed projection). */
double amplitudeAt (const juce::AudioBuffer<float>& audio, double frequency, double from, double to)
{
    const int start = (int) (from * equaliserRate), end = (int) (to * equaliserRate), n = end - start;
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / equaliserRate;
        const double x = w * audio.getSample (0, start + i);
        re += x * std::cos (phase);
        im -= x * std::sin (phase);
        windowSum += w;
    }

    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

class RenderNativeEffects : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        renders = std::make_unique<AudioRenders> ("render-native-effects");
        input = writeBassNote (renders->getFolder());

        add ("direct", { "--slot", "amp-effect=Direct" });
        add ("natural", { "--slot", "amp-effect=Duzu Razedava ZA" });
        add ("pluck", { "--slot", "amp-effect=Duzu Razedava ZA", "--program", "amp-effect=Pluck" });
    }

    static void TearDownTestSuite() { renders.reset(); }

    static void add (const juce::String& name, const juce::StringArray& arguments)
    {
        renders->add (name, input, arguments);
    }

    static const AudioRender& get (const juce::String& name) { return renders->get (name); }

    static inline std::unique_ptr<AudioRenders> renders;
    static inline juce::File input;
};
} // namespace

TEST_F (RenderNativeEffects, EveryRenderSucceedsAndRecognisesE1)
{
    for (const auto& [name, result] : *renders)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (result.render.exitCode, 0) << result.render.err;
        EXPECT_EQ (result.audio.getNumSamples(), (int) (inputLength * equaliserRate));
        const auto pitches = pitchesOf (result.render);
        EXPECT_NE (std::find (pitches.begin(), pitches.end(), 28), pitches.end());
    }

    EXPECT_TRUE (get ("pluck").render.out.contains ("rack: amp-effect program = Pluck")) << get ("pluck").render.out;
}

TEST_F (RenderNativeEffects, PluckLowersTheNotesHarmonicsOnBandCentresBy24Decibels)
{
    const auto& direct = get ("direct").audio;
    const auto& pluck = get ("pluck").audio;
    ASSERT_EQ (direct.getNumSamples(), pluck.getNumSamples());

    // Harmonics 1, 2, 3, 4, 6 and 8 of E1 lie within 2 cents of a band's centre, 5 and 7 14 and 31
    // cents away, where the bells' steady response is -15.4 and -9.7 dB.
    constexpr double from = 1.5, to = 3.5;
    struct Case
    {
        int harmonic;
        double lowest, highest; // dB
    };
    const Case cases[] = { { 1, -25.0, -23.0 }, { 2, -25.0, -23.0 }, { 3, -25.0, -23.0 }, { 4, -25.0, -23.0 },
                           { 5, -16.4, -14.4 }, { 6, -25.0, -23.0 }, { 7, -10.7, -8.7 },  { 8, -25.0, -23.0 } };

    for (const auto& c : cases)
    {
        const double f = c.harmonic * e1;
        const double reference = amplitudeAt (direct, f, from, to);
        ASSERT_GT (reference, 1.0e-4) << "harmonic " << c.harmonic;
        const double gainDb = 20.0 * std::log10 (amplitudeAt (pluck, f, from, to) / reference);
        EXPECT_GE (gainDb, c.lowest) << "harmonic " << c.harmonic;
        EXPECT_LE (gainDb, c.highest) << "harmonic " << c.harmonic;
    }

    // Before the note nothing is named and nothing changes.
    for (int i = 0; i < (int) (0.2 * equaliserRate); ++i)
        ASSERT_EQ (pluck.getSample (0, i), direct.getSample (0, i)) << i;
}

TEST_F (RenderNativeEffects, NaturalLeavesEverySampleAsDirectDoes)
{
    const auto& direct = get ("direct").audio;
    const auto& natural = get ("natural").audio;
    ASSERT_EQ (direct.getNumSamples(), natural.getNumSamples());
    ASSERT_GT (direct.getMagnitude (0, 0, direct.getNumSamples()), 0.0f);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (direct.getReadPointer (c), natural.getReadPointer (c),
                                sizeof (float) * (size_t) direct.getNumSamples()),
                   0)
            << "channel " << c;
}

TEST_F (RenderNativeEffects, AnUnknownProgramIsRefusedWithTheModulesPrograms)
{
    const auto result = runRenderer (
        { "--slot", "amp-effect=Duzu Razedava ZA", "--program", "amp-effect=Twang", input.getFullPathName() });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_TRUE (result.err.contains ("has no program \"Twang\"; its programs are Natural, Harmonic, Feedback, Pluck"))
        << result.err;
}
