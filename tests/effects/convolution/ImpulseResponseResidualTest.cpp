// The cabinet and the reverb keep their sound: each plays an impulse and an excerpt of the
// example recording, and its output must stay within -60 dB residual (the energy of the
// difference over the reference's energy) of a reference stored from an earlier build, so that
// work on the convolution engine's speed cannot change what users hear.
//
// The references are 24-bit FLAC files in fixtures/ beside this test. They were written once,
// before the engine was reworked; running the test with PELVANORE_WRITE_RESIDUAL_FIXTURES=1 writes
// them again from the current build (only do that for a change of sound that is meant).

#include "ImpulseResponseEffectsFixtures.h"
#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "support/SoundReferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
constexpr double maxResidualDb = -60.0;
constexpr int fixtureBits = 24;
constexpr int excerptStart = 44100; // a second into the recording: notes are playing
constexpr float impulseLevel = 0.5f;
constexpr const char* writeVariable = "PELVANORE_WRITE_RESIDUAL_FIXTURES";

struct ResidualCase
{
    const char* name; // the fixture's file name without extension
    std::function<std::unique_ptr<VSTHostProcessor> (int rate, int block)> make;
    int rate;
    int block;
    int length;        // samples stored
    int excerptLength; // samples of the recording after the impulse
};

std::unique_ptr<VSTHostProcessor> cabinet (int index, int rate, int block)
{
    const auto& builtIn = ConvolverEffect::builtInCabinets[(size_t) index];
    auto module =
        std::make_unique<ConvolverEffect> (builtIn.name, ConvolverEffect::cabinetKind, builtIn.id, false, rate, block);
    return module;
}

std::unique_ptr<VSTHostProcessor> wetReverb (int rate, int block)
{
    auto reverb = std::make_unique<ReverbEffect> (ReverbEffect::defaultReverbId, 1.0f, rate, block);

    // Exact output first: the far tail is waited for, as in an offline render.
    if (auto* processor = reverb->getProcessor())
    {
        processor->setNonRealtime (true);
        processor->prepareToPlay (rate, block);
    }

    return reverb;
}

const ResidualCase residualCases[] = {
    { "cabinet-1-44100-512", [] (int r, int b) { return cabinet (0, r, b); }, 44100, 512, 8192, 6000 },
    { "cabinet-4-48000-64", [] (int r, int b) { return cabinet (3, r, b); }, 48000, 64, 6144, 4000 },
    { "reverb-44100-512", wetReverb, 44100, 512, 20480, 4000 },
};

/** An impulse, then an excerpt of the example recording, then silence. The right channel follows
    the left for the first half and is the left's negative half after it, so both the mono and
    the stereo ways through the processor are heard. */
juce::AudioBuffer<float> residualInput (int length, int excerptLength)
{
    const auto& recording = fixtures::exampleRecordingSamples();

    juce::AudioBuffer<float> input (2, length);
    input.clear();

    if (recording.empty())
        return input;

    const int offset = 64; // the excerpt starts after the impulse's first samples
    const int count = std::min ({ excerptLength, length - offset, (int) recording.size() - excerptStart });
    if (count > 0)
        input.copyFrom (0, offset, recording.data() + excerptStart, count);
    input.setSample (0, 0, impulseLevel);

    for (int i = 0; i < length; ++i)
        input.setSample (1, i, i < length / 2 ? input.getSample (0, i) : -0.5f * input.getSample (0, i));

    return input;
}

juce::File fixtureFile (const char* name)
{
    return juce::File (PELVANORE_SOURCE_DIR)
        .getChildFile ("tests/effects/convolution/fixtures")
        .getChildFile (juce::String (name) + ".flac");
}

bool writeFixture (const juce::File& file, const juce::AudioBuffer<float>& output, int rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (
        file.createOutputStream().release(), rate, (unsigned) output.getNumChannels(), fixtureBits, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
}

juce::AudioBuffer<float> readFixture (const juce::File& file)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> samples;

    if (reader != nullptr)
    {
        samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    }

    return samples;
}

/** The residual over every channel, in dB. */
double residualDb (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
{
    fixtures::Residual residual;

    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            residual.add (output.getSample (c, i), reference.getSample (c, i));

    return residual.decibels();
}
} // namespace

TEST (ImpulseResponseResidual, CabinetsAndTheReverbSoundAsTheyDid)
{
    const bool writing = std::getenv (writeVariable) != nullptr;

    for (const auto& c : residualCases)
    {
        SCOPED_TRACE (c.name);
        const auto input = residualInput (c.length, c.excerptLength);
        ASSERT_GT (input.getMagnitude (0, 64, c.excerptLength), 0.01f) << "the example recording was not read";

        const auto module = c.make (c.rate, c.block);
        const auto output = impulse_fixtures::run (*module, input, c.block);

        if (writing)
        {
            // 24-bit samples hold -1 to 1: a reference louder than that would be clipped.
            ASSERT_LT (output.getMagnitude (0, c.length), 1.0f);
            ASSERT_TRUE (writeFixture (fixtureFile (c.name), output, c.rate));
            continue;
        }

        const auto reference = readFixture (fixtureFile (c.name));
        ASSERT_EQ (reference.getNumChannels(), 2);
        ASSERT_EQ (reference.getNumSamples(), c.length);
        ASSERT_GT (reference.getMagnitude (0, c.length), 0.01f);

        const double residual = residualDb (output, reference);
        RecordProperty (c.name, juce::String (residual, 1).toStdString());
        EXPECT_LE (residual, maxResidualDb);
    }
}
