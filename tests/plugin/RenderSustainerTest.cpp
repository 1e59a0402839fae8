// "Varu Dorezizoz" as a user renders it, in the amp-effect slot of the plug-in linked into the
// renderer. The example bass line's last note (E1, held for a second and a half) keeps its
// fundamental longer with "Even compressed long" than the plain bass does, and loses it faster
// with "Odd dynamic short". With only the sub band sounding, quiet tones no recogniser names show
// the crossover at 40 Hz in the bass edition (80 Hz in the guitar edition): half-level below it,
// 3 dB down on it, about 48 dB down an octave above it.

#include "RenderRunner.h"

#include "model/Edition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
using namespace render;

constexpr const char* slotArgument = "amp-effect=Varu Dorezizoz";
constexpr int lastNotePitch = 28; // the line ends on a held E1

// The tones heard through the sub band alone.
constexpr double toneRate = 48000.0;
constexpr double toneSeconds = 6.0;
constexpr double quietToneAmplitude = 0.002; // each; well below what the recogniser takes for a note
constexpr double toneFrom = 2.0, toneTo = 5.0;
constexpr double crossoverHz = buildEdition == Edition::bass ? 40.0 : 80.0;

/** Tones at half, once and twice the crossover, and at four times it, summed. */
juce::File writeTones (const juce::File& folder)
{
    const int samples = (int) (toneSeconds * toneRate);
    juce::AudioBuffer<float> tones (1, samples);

    for (int i = 0; i < samples; ++i)
    {
        double x = 0.0;
        for (const double f : { 0.5 * crossoverHz, crossoverHz, 2.0 * crossoverHz, 4.0 * crossoverHz })
            x += std::sin (2.0 * juce::MathConstants<double>::pi * f * i / toneRate);
        tones.setSample (0, i, (float) (quietToneAmplitude * x));
    }

    const auto file = folder.getChildFile ("tones.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), toneRate, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (tones, 0, samples);
    return file;
}

/** The amplitude of one frequency in channel 0 between two times (Hann-windowed projection). */
double amplitudeAt (const juce::AudioBuffer<float>& audio, double rate, double frequency, double from, double to)
{
    const int start = (int) (from * rate), end = std::min ((int) (to * rate), audio.getNumSamples());
    const int n = end - start;
    double re = 0.0, im = 0.0, windowSum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (start + i) / rate;
        const double x = w * audio.getSample (0, start + i);
        re += x * std::cos (phase);
        im -= x * std::sin (phase);
        windowSum += w;
    }

    return windowSum > 0.0 ? 2.0 * std::sqrt (re * re + im * im) / windowSum : 0.0;
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

class RenderSustainer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        renders = std::make_unique<AudioRenders> ("render-sustainer");
        tones = writeTones (renders->getFolder());

        add ("direct", exampleRecording, { "--slot", "amp-effect=Direct" });
        add ("long", exampleRecording, { "--slot", slotArgument, "--program", "amp-effect=Even compressed long" });
        add ("short", exampleRecording, { "--slot", slotArgument, "--program", "amp-effect=Odd dynamic short" });

        // Only the sub band: "Attack" 1 leaves the upper band no weight, the harmonics are off, the
        // gate open and the sub band at 0 dB (mixed in at half level).
        juce::StringArray subOnly { "--slot", slotArgument };
        for (const auto* setting :
             { "Attack=1", "Subs=0 dB", "Noisegate=0", "1=0", "2=0", "3=0", "4=0", "5=0", "6=0", "7=0", "8=0" })
            subOnly.addArray ({ "--set", juce::String ("amp-effect:") + setting });

        add ("tones direct", tones, { "--slot", "amp-effect=Direct" });
        add ("tones sub band", tones, subOnly);
    }

    static void TearDownTestSuite() { renders.reset(); }

    static void add (const juce::String& name, const juce::File& input, const juce::StringArray& arguments)
    {
        renders->add (name, input, arguments);
    }

    static const AudioRender& get (const juce::String& name) { return renders->get (name); }

    static inline std::unique_ptr<AudioRenders> renders;
    static inline juce::File tones;
};
} // namespace

TEST_F (RenderSustainer, EveryRenderSucceedsAndTheSustainerLeavesTheRecognisedLineAsItIs)
{
    for (const auto& [name, result] : *renders)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (result.render.exitCode, 0) << result.render.err;
        EXPECT_GT (result.audio.getNumSamples(), 0);

        for (int c = 0; c < result.audio.getNumChannels(); ++c)
            for (int i = 0; i < result.audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (result.audio.getSample (c, i))) << "channel " << c << " sample " << i;
    }

    // The effect shapes the sound, not what the player recognises.
    const auto line = pitchesOf (get ("direct").render);
    ASSERT_FALSE (line.empty());
    EXPECT_EQ (line.back(), lastNotePitch);
    EXPECT_EQ (pitchesOf (get ("long").render), line);
    EXPECT_EQ (pitchesOf (get ("short").render), line);

    EXPECT_TRUE (get ("long").render.out.contains ("rack: amp-effect program = Even compressed long"))
        << get ("long").render.out;
    EXPECT_TRUE (get ("tones sub band").render.out.contains ("rack: amp-effect Subs = 0 dB"))
        << get ("tones sub band").render.out;
}

TEST_F (RenderSustainer, EvenCompressedLongDecaysMeasurablySlowerThanOddDynamicShort)
{
    // The last note as the player recognised it.
    const auto midi = readMidiFile (get ("direct").render.midiFile);
    ASSERT_NE (midi, nullptr);
    const auto notes = notesOf (*midi);
    ASSERT_FALSE (notes.empty());
    const auto last = notes.back();
    ASSERT_EQ (last.pitch, lastNotePitch);
    ASSERT_GT (last.lengthMs(), 1400.0);

    // How far the fundamental falls from early in the note to late in it. Odd dynamic short
    // keeps harmonic 1 as Even compressed long does, so the same partial is compared.
    const double f0 = 6.875 * std::pow (2.0, (lastNotePitch + 3) / 12.0);
    const double start = last.startMs / 1000.0;
    const auto fallOf = [&] (const juce::String& name) {
        const auto& result = get (name);
        const double early = amplitudeAt (result.audio, result.rate, f0, start + 0.1, start + 0.4);
        const double late = amplitudeAt (result.audio, result.rate, f0, start + 1.0, start + 1.3);
        EXPECT_GT (early, 1.0e-4) << name;
        return decibels (early / late);
    };

    const double plain = fallOf ("direct");
    const double longFall = fallOf ("long");
    const double shortFall = fallOf ("short");
    SCOPED_TRACE ("falls over 0.9 s: plain " + juce::String (plain, 1) + " dB, long " + juce::String (longFall, 1)
                  + " dB, short " + juce::String (shortFall, 1) + " dB");

    EXPECT_GT (plain, 3.0) << "the bass itself decays";
    EXPECT_LT (longFall, shortFall - 4.0);
    EXPECT_LT (longFall, plain - 2.0) << "the long program sustains the note";
    EXPECT_GT (shortFall, plain + 1.0) << "the short program shortens it";
}

TEST_F (RenderSustainer, TheCrossoverSitsAtFortyHertzInTheBassEdition)
{
    // The tones are too quiet for the recogniser: no voice takes anything out of them.
    EXPECT_TRUE (pitchesOf (get ("tones sub band").render).empty()) << get ("tones sub band").render.out;

    const auto& direct = get ("tones direct");
    const auto& sub = get ("tones sub band");
    const auto gainAt = [&] (double f) {
        return decibels (amplitudeAt (sub.audio, sub.rate, f, toneFrom, toneTo)
                         / amplitudeAt (direct.audio, direct.rate, f, toneFrom, toneTo));
    };

    // An eight-pole Butterworth low-pass: flat an octave below, 3 dB down at the crossover, 48 dB
    // an octave above; the sub band at 0 dB is mixed in at half level (-6 dB).
    struct Case
    {
        double frequency, lowest, highest; // dB against the plain signal
    };
    const Case cases[] = { { 0.5 * crossoverHz, -6.6, -5.4 },
                           { crossoverHz, -9.5, -8.5 },
                           { 2.0 * crossoverHz, -60.0, -50.0 },
                           { 4.0 * crossoverHz, -200.0, -80.0 } };

    for (const auto& c : cases)
    {
        const double gain = gainAt (c.frequency);
        EXPECT_GE (gain, c.lowest) << c.frequency << " Hz";
        EXPECT_LE (gain, c.highest) << c.frequency << " Hz";
    }
}
