// The "Tube Amp" and the "Solid State Amp" keep their sound: each plays a table of cases (the
// example recording at three settings, a 110 Hz tone at -12 dBFS, a full-scale square wave at
// full drive) and its output must stay within -60 dB of the stored reference (the energy of the
// difference over the reference's), with every circuit solve converging (the square wave's edges
// may make a few samples repeat their predecessor's solution, as they always did: at most 1 %).
//
// The references in fixtures/ were written once by this test, before the circuit stages were
// made faster: run it with PELVANORE_WRITE_AMP_FIXTURES set to write them again (only when the
// sound is meant to change).

#include "effects/AmpEffect.h"
#include "support/SoundReferences.h"
#include "support/ToneMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
/** Samples of each case kept in a reference; the case runs `lead` samples before them. */
constexpr int referenceLength = 4096;
constexpr int ampHostBlock = 512;
constexpr double residualLimitDb = -60.0;

enum class Signal
{
    example, // the example recording, 44.1 kHz
    tone,    // 110 Hz at -12 dBFS
    square   // 200 Hz between -1 and 1
};

struct SoundCase
{
    const char* name;
    Signal signal;
    int rate;
    bool oversampling;
    float drive, low, middle, high;
    int lead;
};

const SoundCase soundCases[] = {
    { "example, Clean", Signal::example, 44100, false, 0.25f, 0.5f, 0.5f, 0.5f, 44100 },
    { "example, full drive, tone turned", Signal::example, 44100, false, 1.0f, 0.2f, 0.8f, 0.7f, 22050 },
    { "example, Crunch, oversampled", Signal::example, 44100, true, 0.5f, 0.5f, 0.5f, 0.5f, 44100 },
    { "110 Hz tone, Crunch, 48 kHz", Signal::tone, 48000, false, 0.5f, 0.5f, 0.5f, 0.5f, 12000 },
    { "square wave, full drive", Signal::square, 44100, false, 1.0f, 0.5f, 0.5f, 0.5f, 4410 },
};
constexpr int numSoundCases = (int) (sizeof (soundCases) / sizeof (soundCases[0]));

std::vector<float> inputFor (const SoundCase& c)
{
    const auto length = (size_t) (c.lead + referenceLength);

    switch (c.signal)
    {
        case Signal::example:
        {
            const auto& recording = fixtures::exampleRecordingSamples();
            return { recording.begin(), recording.begin() + (long) std::min (length, recording.size()) };
        }
        case Signal::tone:
            return fixtures::sine (110.0, 0.25, length, c.rate);
        case Signal::square:
        default:
        {
            std::vector<float> samples (length);
            const int half = c.rate / 400;
            for (size_t i = 0; i < length; ++i)
                samples[i] = (i / (size_t) half) % 2 == 0 ? 1.0f : -1.0f;
            return samples;
        }
    }
}

struct Played
{
    std::vector<float> tail; // the last referenceLength samples of channel 0
    ATK::SolverStatistics statistics;
};

Played play (AmpKind kind, const SoundCase& c)
{
    AmpEffect effect (kind);
    effect.prepare (c.rate, ampHostBlock);
    effect.setParameter (AmpEffect::oversamplingParameter, c.oversampling ? 1.0 : 0.0);
    effect.setParameter (AmpEffect::driveParameter, c.drive);
    effect.setParameter (AmpEffect::lowParameter, c.low);
    effect.setParameter (AmpEffect::midParameter, c.middle);
    effect.setParameter (AmpEffect::highParameter, c.high);

    const auto input = inputFor (c);
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, ampHostBlock);

    for (size_t start = 0; start < input.size(); start += ampHostBlock)
    {
        const int n = (int) std::min<size_t> (ampHostBlock, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, input.data() + start, n);
        buffer.copyFrom (1, 0, input.data() + start, n);
        effect.process (buffer, nullptr);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
    }

    return { { output.end() - referenceLength, output.end() }, effect.getChain()->getStageStatistics() };
}

juce::File referenceFile (AmpKind kind)
{
    return juce::File (PELVANORE_SOURCE_DIR "/tests/effects/fixtures")
        .getChildFile (kind == AmpKind::tube ? "tube-amp-sound.wav" : "solid-state-amp-sound.wav");
}

/** One channel per case. */
void writeReference (AmpKind kind, const juce::AudioBuffer<float>& cases)
{
    const auto file = referenceFile (kind);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        file.createOutputStream().release(), 44100.0, (unsigned int) cases.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (cases, 0, cases.getNumSamples()));
}

juce::AudioBuffer<float> readReference (AmpKind kind)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (referenceFile (kind).createInputStream().release(), true));
    juce::AudioBuffer<float> cases;

    if (reader != nullptr)
    {
        cases.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&cases, 0, cases.getNumSamples(), 0, true, true);
    }
    return cases;
}

class AmpSound : public testing::TestWithParam<AmpKind>
{
};
} // namespace

TEST_P (AmpSound, EveryCaseStaysWithinSixtyDecibelsOfTheStoredReference)
{
    const auto kind = GetParam();

    if (std::getenv ("PELVANORE_WRITE_AMP_FIXTURES") != nullptr)
    {
        juce::AudioBuffer<float> cases (numSoundCases, referenceLength);
        for (int i = 0; i < numSoundCases; ++i)
            cases.copyFrom (i, 0, play (kind, soundCases[i]).tail.data(), referenceLength);
        writeReference (kind, cases);
        GTEST_SKIP() << "wrote " << referenceFile (kind).getFullPathName();
    }

    ASSERT_FALSE (fixtures::exampleRecordingSamples().empty());
    const auto reference = readReference (kind);
    ASSERT_EQ (reference.getNumChannels(), numSoundCases);
    ASSERT_EQ (reference.getNumSamples(), referenceLength);

    for (int i = 0; i < numSoundCases; ++i)
    {
        const auto& c = soundCases[i];
        SCOPED_TRACE (c.name);
        const auto played = play (kind, c);

        EXPECT_LE (fixtures::residualDecibels (played.tail.data(), reference.getReadPointer (i), played.tail.size()),
                   residualLimitDb);
        const auto samples = (int64_t) (c.oversampling ? 2 : 1) * (c.lead + referenceLength);
        EXPECT_LE (played.statistics.fallbacks, c.signal == Signal::square ? samples / 100 : 0);
        std::cout << "[ " << AmpEffect::nameOf (kind) << ", " << c.name << " ] residual "
                  << fixtures::residualDecibels (played.tail.data(), reference.getReadPointer (i), played.tail.size())
                  << " dB, " << played.statistics.meanIterations() << " Newton iterations per sample, "
                  << played.statistics.fallbacks << " repeated\n";
    }
}

INSTANTIATE_TEST_SUITE_P (CircuitAmps, AmpSound, testing::Values (AmpKind::tube, AmpKind::solidState),
                          [] (const auto& info) { return info.param == AmpKind::tube ? "Tube" : "SolidState"; });
