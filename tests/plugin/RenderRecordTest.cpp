// The renderer's --record: the plug-in's recorder hears the example, moving the transport back
// hands one recording over, and the file written is a mono 16-bit WAV of the input's length at
// the input's rate that holds the input.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace render;

TEST (RenderRecord, TheRecordingHandedOverHoldsTheWholeInput)
{
    const auto work = makeTemporaryFolder ("render-record");
    const auto file = work.getChildFile ("recorded.wav");

    const auto result = runRenderer ({ "--record", file.getFullPathName(), exampleRecording.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("recording: ")) << result.out;

    double inputRate = 0.0;
    const auto input = readAudioFile (exampleRecording, inputRate);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, inputRate);
    ASSERT_EQ (reader->lengthInSamples, input.getNumSamples());

    juce::AudioBuffer<float> recorded (1, input.getNumSamples());
    reader->read (&recorded, 0, input.getNumSamples(), 0, true, false);

    const auto inputRms = input.getRMSLevel (0, 0, input.getNumSamples());
    EXPECT_GT (inputRms, 0.0f);
    EXPECT_NEAR (recorded.getRMSLevel (0, 0, input.getNumSamples()), inputRms, inputRms * 0.1f);
}
