// The renderer's --record: the plug-in's recorder hears the example, moving the transport back
// hands one recording over, and the file written is a mono 16-bit WAV that holds the input as the
// plug-in heard it: as many samples as the render played (the audio file's length), with a header
// stating the rate they were taken at, at the input's own rate and at a rate it was resampled to.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace render;

namespace
{
struct RecordCase
{
    const char* what;
    juce::StringArray options;
    double hostRate;
};

/** The WAV file's samples (first channel) with its header's rate, channels and bits. */
struct WavContent
{
    double rate = 0.0;
    unsigned int channels = 0, bits = 0;
    juce::AudioBuffer<float> samples;
};

WavContent readWav (const juce::File& file)
{
    WavContent content;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return content;

    content.rate = reader->sampleRate;
    content.channels = reader->numChannels;
    content.bits = reader->bitsPerSample;
    content.samples.setSize (1, (int) reader->lengthInSamples);
    reader->read (&content.samples, 0, (int) reader->lengthInSamples, 0, true, false);
    return content;
}
} // namespace

TEST (RenderRecord, TheRecordingHandedOverHoldsTheWholeInputAtTheRateItWasTakenAt)
{
    const RecordCase cases[] = {
        { "at the input's rate", {}, 44100.0 },
        { "resampled to 48 kHz, blocks of 333", { "--rate", "48000", "--block", "333" }, 48000.0 },
    };

    double inputRate = 0.0;
    const auto input = readAudioFile (exampleRecording, inputRate);
    ASSERT_EQ (inputRate, 44100.0);
    const auto inputRms = input.getRMSLevel (0, 0, input.getNumSamples());
    ASSERT_GT (inputRms, 0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto work = makeTemporaryFolder ("render-record");
        const auto recorded = work.getChildFile ("recorded.wav");
        const auto played = work.getChildFile ("played.wav");

        auto arguments = c.options;
        arguments.addArray ({ "--record", recorded.getFullPathName(), "--audio", played.getFullPathName(),
                              exampleRecording.getFullPathName() });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.out.contains ("recording: " + recorded.getFullPathName())) << result.out;

        const auto recording = readWav (recorded);
        const auto output = readWav (played);
        ASSERT_EQ (recording.channels, 1u);
        EXPECT_EQ (recording.bits, 16u);
        EXPECT_EQ (recording.rate, c.hostRate);
        EXPECT_EQ (output.rate, c.hostRate);

        // Every sample the render played, and no more.
        const int length = recording.samples.getNumSamples();
        ASSERT_EQ (length, output.samples.getNumSamples());
        EXPECT_EQ (length, (int) std::lround (input.getNumSamples() * c.hostRate / inputRate));
        EXPECT_NEAR (recording.samples.getRMSLevel (0, 0, length), inputRms, inputRms * 0.1f);

        // At the input's own rate the recording is the input, to 16 bits.
        if (c.hostRate == inputRate)
        {
            float largestDifference = 0.0f;

            for (int i = 0; i < length; ++i)
                largestDifference = juce::jmax (largestDifference,
                                                std::abs (recording.samples.getSample (0, i) - input.getSample (0, i)));

            EXPECT_LE (largestDifference, 1.0f / 32767.0f);
        }
    }
}

TEST (RenderRecord, ARecordingThatWouldReplaceAnotherFileIsRefused)
{
    const auto work = makeTemporaryFolder ("render-record-same");
    const auto audio = work.getChildFile ("played.wav");
    const auto result = runRenderer ({ "--audio", audio.getFullPathName(), "--record", audio.getFullPathName(),
                                       exampleRecording.getFullPathName() });
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.err.contains ("the recording would replace")) << result.err;
    EXPECT_FALSE (audio.exists());
}
