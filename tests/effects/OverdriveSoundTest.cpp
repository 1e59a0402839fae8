// The overdrive pedals keep their sound: each kind played over a table of cases (excerpts of the
// example recording and a test tone, at several Drive, Tone, oversampling and rate settings) must
// match the output stored in tests/effects/fixtures/ within a residual of -60 dB (the difference's
// energy over the stored output's), with every Newton solve converging within its cap.
//
// The fixtures were written once from the pedals as they sounded before their clipping stage was
// made cheaper: run this suite with PELVANORE_WRITE_PEDAL_FIXTURES=1 to write them again (only on
// purpose, when the sound is meant to change). Each is raw little-endian 32-bit floats, the cases'
// outputs one after the other in table order.

#include "effects/SD1Effect.h"
#include "support/SoundReferences.h"
#include "support/ToneMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double residualLimitDecibels = -60.0;
constexpr int exampleRate = 44100;

struct PedalCase
{
    const char* name;
    int rate;
    int firstSample; // of the example recording; -1 plays the test tone instead
    int numSamples;
    double drive, tone, oversampling;
};

const PedalCase pedalCases[] = {
    { "the example at the defaults", exampleRate, 22050, 8192, 0.5, 0.5, 1.0 },
    { "the example at full drive and the brightest tone", exampleRate, 88200, 4096, 1.0, 1.0, 1.0 },
    { "the example without oversampling, darkest tone", exampleRate, 176400, 4096, 0.2, 0.0, 0.0 },
    { "a loud 220 Hz tone at 48 kHz", 48000, -1, 4096, 0.7, 0.3, 1.0 },
};

/** The case's output through channel 0 of stereo 512-sample host blocks, and the solver's work. */
std::vector<float> play (OverdriveKind kind, const PedalCase& c, ATK::SolverStatistics& statistics)
{
    std::vector<float> input;
    if (c.firstSample < 0)
        input = fixtures::sine (220.0, 0.8, (size_t) c.numSamples, c.rate);
    else
    {
        const auto& example = fixtures::exampleRecordingSamples();
        if (example.size() >= (size_t) (c.firstSample + c.numSamples))
            input.assign (example.begin() + c.firstSample, example.begin() + c.firstSample + c.numSamples);
    }

    SD1Effect effect (kind);
    effect.setParameter (SD1Effect::oversamplingParameter, c.oversampling);
    effect.prepare (c.rate, 512);
    effect.setParameter (SD1Effect::driveParameter, c.drive);
    effect.setParameter (SD1Effect::toneParameter, c.tone);

    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, 512);

    for (size_t start = 0; start < input.size(); start += 512)
    {
        const int n = (int) std::min<size_t> (512, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.data() + start, n);
        buffer.copyFrom (1, 0, input.data() + start, n);
        effect.process (buffer, nullptr);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
    }

    statistics = effect.getChain()->getStageStatistics();
    return output;
}

juce::File fixtureFor (OverdriveKind kind)
{
    return juce::File (PELVANORE_SOURCE_DIR)
        .getChildFile ("tests/effects/fixtures")
        .getChildFile (kind == OverdriveKind::ts9 ? "vs9-screamer.f32" : "vd1-overdrive.f32");
}

class OverdriveSound : public ::testing::TestWithParam<OverdriveKind>
{
};
} // namespace

TEST_P (OverdriveSound, MatchesTheStoredOutputWithinMinus60Decibels)
{
    const auto kind = GetParam();
    ASSERT_FALSE (fixtures::exampleRecordingSamples().empty()) << "examples/bass-line.flac could not be read";

    std::vector<std::vector<float>> outputs;
    for (const auto& c : pedalCases)
    {
        SCOPED_TRACE (c.name);
        ATK::SolverStatistics statistics;
        outputs.push_back (play (kind, c, statistics));
        ASSERT_EQ (outputs.back().size(), (size_t) c.numSamples);
        EXPECT_EQ (statistics.fallbacks, 0) << "every solve converges within its cap";
        RecordProperty (std::string ("newton_per_sample ") + c.name,
                        juce::String (statistics.meanIterations()).toStdString());
    }

    const auto file = fixtureFor (kind);

    if (std::getenv ("PELVANORE_WRITE_PEDAL_FIXTURES") != nullptr)
    {
        juce::MemoryOutputStream stream;
        for (const auto& output : outputs)
            for (const float sample : output)
                stream.writeFloat (sample);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (stream.getData(), stream.getDataSize()));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored)) << file.getFullPathName();
    juce::MemoryInputStream stream (stored, false);

    for (size_t k = 0; k < outputs.size(); ++k)
    {
        SCOPED_TRACE (pedalCases[k].name);
        fixtures::Residual sum;

        for (const float sample : outputs[k])
        {
            ASSERT_FALSE (stream.isExhausted()) << "the fixture is shorter than the cases";
            sum.add (sample, stream.readFloat());
        }

        ASSERT_GT (sum.reference, 0.0);
        const double residual = sum.decibels();
        RecordProperty (std::string ("residual_db ") + pedalCases[k].name, juce::String (residual, 1).toStdString());
        EXPECT_LE (residual, residualLimitDecibels);
    }

    EXPECT_TRUE (stream.isExhausted()) << "the fixture is longer than the cases";
}

INSTANTIATE_TEST_SUITE_P (BothKinds, OverdriveSound, ::testing::Values (OverdriveKind::sd1, OverdriveKind::ts9),
                          [] (const auto& info) { return info.param == OverdriveKind::ts9 ? "VS9" : "VD1"; });
