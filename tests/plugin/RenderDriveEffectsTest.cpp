// The amps and pedals as a user renders them: a 110 Hz sine at -12 dBFS through the amp slot comes
// out finite and tuned, distorts more as Drive rises, gains in its 5 kHz band as High turns up;
// after a burst at ten times full scale and then NaN, the output comes back to silence. A 220 Hz
// sine at -20 dBFS through the stomp slot's "VS9 Screamer" loses crest factor and gains third harmonic as
// Drive rises, and the "VD1 Overdrive" plays it too.

#include "RenderRunner.h"

#include "../support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
using namespace render;

// Every input file is written at this rate, and the first test expects each render to come back at
// it, so driveRate samples stand for one second in all the window arithmetic below.
constexpr int driveRate = 48000;
constexpr double toneHz = 110.0;
constexpr double toneAmplitude = 0.2511886; // -12 dBFS
constexpr double pedalToneHz = 220.0;
constexpr double pedalToneAmplitude = 0.1; // -20 dBFS

/** Writes mono 32-bit float samples as a WAV file. */
juce::File writeWav (const juce::File& file, const std::vector<float>& samples)
{
    // JUCE's FileOutputStream opens an existing file at its end, so an old file has to go first or
    // the new WAV would be appended to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream and finishes the file when it is destroyed at the end of this
    // function, before the caller can render it. At 32 bits JUCE stores floats, so samples of 10.0
    // and NaN reach the renderer unclipped.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), driveRate, 1, 32, {}, 0));
    const float* channels[] = { samples.data() };
    writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    return file;
}

/** Renders of the test signals through the rack's effects, made once for the whole suite. */
class RenderDriveEffects : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // This comes first because the input files go into its folder and add() stores into it.
        renders = std::make_unique<AudioRenders> ("render-drive");
        const auto& work = renders->getFolder();

        // 5 * 48000 / 2 is 120000 samples, or 2.5 s, which leaves half a second beyond the window
        // that steadyPart() cuts out.
        const auto tone = writeWav (work.getChildFile ("tone.wav"),
                                    fixtures::sine (toneHz, toneAmplitude, (size_t) (5 * driveRate / 2), driveRate));

        std::vector<float> burst;
        // The sign flips every 100 samples, giving a 240 Hz square wave for 24000 samples. With
        // 12000 samples of NaN and 96000 of silence after it, the file has 132000 samples.
        for (int i = 0; i < driveRate / 2; ++i)
            burst.push_back ((i / 100) % 2 == 0 ? 10.0f : -10.0f);
        burst.insert (burst.end(), (size_t) driveRate / 4, std::numeric_limits<float>::quiet_NaN());
        burst.insert (burst.end(), (size_t) 2 * driveRate, 0.0f);
        const auto burstFile = writeWav (work.getChildFile ("burst.wav"), burst);

        for (const char* drive : { "25", "50", "75" })
            add ("tube drive " + juce::String (drive), tone,
                 { "--slot", "amp=Tube Amp", "--set", "amp:Drive=" + juce::String (drive) });
        // Drive stays at 50 in both renders, so High is their only difference and the amp has the
        // same distortion to shape.
        for (const char* high : { "0", "100" })
            add ("tube high " + juce::String (high), tone,
                 { "--slot", "amp=Tube Amp", "--set", "amp:Drive=50", "--set", "amp:High=" + juce::String (high) });
        add ("solid state", tone, { "--slot", "amp=Solid State Amp" });
        add ("tube burst", burstFile, { "--slot", "amp=Tube Amp", "--set", "amp:Drive=75" });

        const auto pedalTone =
            writeWav (work.getChildFile ("pedal-tone.wav"),
                      fixtures::sine (pedalToneHz, pedalToneAmplitude, (size_t) (5 * driveRate / 2), driveRate));
        for (const char* drive : { "0", "50", "75", "100" })
            add ("screamer drive " + juce::String (drive), pedalTone,
                 { "--slot", "stomp-effect=VS9 Screamer", "--set", "stomp-effect:Drive=" + juce::String (drive) });
        add ("overdrive", pedalTone, { "--slot", "stomp-effect=VD1 Overdrive", "--set", "stomp-effect:Tone=80" });
        add ("screamer burst", burstFile, { "--slot", "stomp-effect=VS9 Screamer", "--set", "stomp-effect:Drive=100" });
    }

    static void TearDownTestSuite() { renders.reset(); }

    static void add (const juce::String& name, const juce::File& input, const juce::StringArray& arguments)
    {
        renders->add (name, input, arguments);
    }

    static const AudioRender& get (const juce::String& name) { return renders->get (name); }

    /** Channel 0 of a render over its second second, when every gain has settled. */
    static std::vector<float> steadyPart (const juce::String& name)
    {
        // The window is samples 48000 to 95999. A shorter render gives an empty vector instead of
        // a read past the end of the buffer.
        const auto& audio = get (name).audio;
        if (audio.getNumSamples() < 2 * driveRate)
            return {};
        const float* samples = audio.getReadPointer (0);
        return std::vector<float> (samples + driveRate, samples + 2 * driveRate);
    }

    static double distortion (const juce::String& name)
    {
        // The fundamental is fixed at toneHz, so this suits only renders of the 110 Hz tone, not
        // those of the 220 Hz pedal tone.
        const auto part = steadyPart (name);
        return fixtures::totalHarmonicDistortion (part.data(), part.size(), toneHz, driveRate, 40);
    }

    static inline std::unique_ptr<AudioRenders> renders;
};
} // namespace

TEST_F (RenderDriveEffects, EachRenderSucceedsWithFiniteAudioOfTheWholeInput)
{
    // The burst renders are in this loop too, so NaN in the input must not show up as NaN in the
    // output.
    for (const auto& [name, result] : *renders)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (result.render.exitCode, 0) << result.render.err;
        EXPECT_EQ (result.rate, (double) driveRate);
        // An assertion rather than an expectation, because the sample loop below reads channels 0
        // and 1.
        ASSERT_EQ (result.audio.getNumChannels(), 2);
        EXPECT_GE (result.audio.getNumSamples(), 2 * driveRate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < result.audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (result.audio.getSample (c, i))) << "channel " << c << ", sample " << i;
    }

    // The renderer's listing shows that the option reached the rack; without this, an ignored
    // setting would only show up as a puzzling measurement.
    EXPECT_TRUE (get ("tube drive 25").render.out.contains ("rack: amp Drive = 25"));
    EXPECT_TRUE (get ("tube high 100").render.out.contains ("rack: amp High = 100"));
}

TEST_F (RenderDriveEffects, TheTubeAmpPlaysTheToneAndDistortsMoreAsDriveRises)
{
    for (const char* name : { "tube drive 25", "tube drive 50", "tube drive 75", "solid state" })
    {
        const auto part = steadyPart (name);
        // The floor is 0.01 against an input amplitude of about 0.25, so this asks for an audible
        // tone at the right pitch, not for a particular level.
        EXPECT_GT (fixtures::amplitudeAt (part.data(), part.size(), toneHz, driveRate), 0.01) << name;
    }

    const double clean = distortion ("tube drive 25");
    const double crunch = distortion ("tube drive 50");
    const double overdrive = distortion ("tube drive 75");
    std::cout << "total harmonic distortion at Drive 25, 50, 75: " << clean << ", " << crunch << ", " << overdrive
              << "\n";

    EXPECT_LT (clean, crunch);
    EXPECT_LT (crunch, overdrive);
}

TEST_F (RenderDriveEffects, TurningHighUpRaisesTheFiveKilohertzBand)
{
    const auto dull = steadyPart ("tube high 0");
    const auto bright = steadyPart ("tube high 100");
    // A 110 Hz sine has nothing of its own up here. The band holds harmonics the amp has added,
    // from the 41st at 4510 Hz up to the 50th at the 5500 Hz edge.
    const double dullBand = fixtures::harmonicsInBand (dull.data(), dull.size(), toneHz, driveRate, 4500.0, 5500.0);
    const double brightBand =
        fixtures::harmonicsInBand (bright.data(), bright.size(), toneHz, driveRate, 4500.0, 5500.0);
    std::cout << "5 kHz band at High 0 and 100: " << 20.0 * std::log10 (dullBand) << " dB, "
              << 20.0 * std::log10 (brightBand) << " dB\n";

    // Twice the amplitude is a rise of about 6 dB.
    EXPECT_GT (brightBand, 2.0 * dullBand);
    // The fundamental hardly moves: High shapes the top of the spectrum.
    const double dullTone = fixtures::amplitudeAt (dull.data(), dull.size(), toneHz, driveRate);
    const double brightTone = fixtures::amplitudeAt (bright.data(), bright.size(), toneHz, driveRate);
    // A factor of 1.5 is about 3.5 dB. Together with the check above, it tells a treble control
    // from a plain volume control.
    EXPECT_LT (brightTone / dullTone, 1.5);
}

TEST_F (RenderDriveEffects, AfterTenTimesFullScaleAndNaNTheOutputComesBackToSilence)
{
    for (const char* name : { "tube burst", "screamer burst" })
    {
        SCOPED_TRACE (name);
        const auto& audio = get (name).audio;
        ASSERT_GT (audio.getNumSamples(), driveRate);

        const float* left = audio.getReadPointer (0);
        // The last half second. For a render as long as its 132000-sample input it starts at
        // sample 108000, 1.5 s after the last NaN, which is the time the effect has to recover.
        const int tailStart = audio.getNumSamples() - driveRate / 2;
        float loudest = 0.0f;
        // std::max keeps loudest when the sample is NaN, so this loop measures level only; the
        // first test is the one that checks for finite samples.
        for (int i = tailStart; i < audio.getNumSamples(); ++i)
            loudest = std::max (loudest, std::abs (left[i]));

        // 1e-4 is -80 dBFS.
        EXPECT_LT (loudest, 1e-4f);
        // Covers the 24000 samples of the square wave. Without it, a render that was silent
        // throughout would pass.
        EXPECT_GT (audio.getMagnitude (0, 0, driveRate / 2), 0.1f) << "the burst itself was heard";
    }
}

TEST_F (RenderDriveEffects, TheScreamerClipsHarderAsDriveRises)
{
    EXPECT_TRUE (get ("screamer drive 50").render.out.contains ("rack: stomp-effect Drive = 50"));

    // Starting values that let the first Drive setting pass: a pure sine has a crest factor of
    // about 1.41, well below 10, and any third harmonic at all exceeds 0. From then on each
    // setting is compared with the one before, so the list must stay in rising order.
    double lastCrest = 10.0, lastThird = 0.0;
    for (const char* drive : { "0", "50", "75", "100" })
    {
        const auto part = steadyPart ("screamer drive " + juce::String (drive));
        ASSERT_FALSE (part.empty()) << drive;
        const double crest = fixtures::crestFactor (part.data(), part.size());
        // The 660 Hz harmonic is divided by the 220 Hz fundamental, so a pedal that merely gets
        // louder with Drive does not count as clipping harder.
        const double third = fixtures::amplitudeAt (part.data(), part.size(), 3.0 * pedalToneHz, driveRate)
                             / fixtures::amplitudeAt (part.data(), part.size(), pedalToneHz, driveRate);
        std::cout << "VS9 Screamer at Drive " << drive << ": crest factor " << crest << ", third harmonic "
                  << 20.0 * std::log10 (third) << " dB\n";

        EXPECT_LT (crest, lastCrest) << drive;
        EXPECT_GT (third, lastThird) << drive;
        lastCrest = crest;
        lastThird = third;
    }

    const auto overdrive = steadyPart ("overdrive");
    // Only asks that the tone comes through, at no less than a tenth of its input amplitude of
    // 0.1.
    EXPECT_GT (fixtures::amplitudeAt (overdrive.data(), overdrive.size(), pedalToneHz, driveRate), 0.01);
}
