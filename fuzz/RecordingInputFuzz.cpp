// libFuzzer target for the renderer's input reading (InputRecording): a file that claims to be a
// WAV or FLAC recording, checked against its header, opened at the host's rate and read block by
// block, resampled where the rates differ. The first input byte chooses the host's rate (the
// file's own, 44.1, 48 or 96 kHz) and the file's name (".wav" or ".flac"; the readers go by
// content either way); the rest is the file.
//
// Checked on every input: no memory or undefined-behaviour fault, no hang (a WAV chunk JUCE's
// reader cannot survive is refused before the reader opens the file, a header no recording has
// before a sample is read), no runaway allocation (a WAV holds no more sample frames than its
// bytes, and reading keeps a few blocks in memory); an opened recording holds
// samples, plays at the rate asked for, gives exactly the samples it announced (the first
// reads' worth of them, for a long one) and nothing after its end.
//
// Run it through scripts/fuzz.sh (--target recording-input); fuzz/README.md says more.

#include "support/FuzzPlugin.h"
#include "tools/render/InputRecording.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double hostRates[] = { 0.0, 44100.0, 48000.0, 96000.0 };
constexpr int blockSamples = 4096;
constexpr juce::int64 mostSamplesRead = 1 << 19; // per input, so that a long recording stays quick

void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

const juce::File& folder()
{
    static const auto* made = [] {
        auto* file = new juce::File (
            fuzzing::getScratchFolder().getNonexistentChildFile ("pelvanore-fuzz-recording-", "", false));
        file->createDirectory();
        std::atexit ([] { folder().deleteRecursively(); });
        return file;
    }();

    return *made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto hostRate = hostRates[data[0] & 3];
    const auto file = folder().getChildFile ((data[0] & 4) != 0 ? "input.flac" : "input.wav");

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    InputRecording recording;

    if (recording.open (file, hostRate).failed())
        return 0;

    const auto length = recording.getLengthInSamples();
    require (length > 0, "an opened recording holds samples");
    require (hostRate == 0.0 ? recording.getHostRate() == recording.getFileRate() : recording.getHostRate() == hostRate,
             "the recording plays at the rate asked for");

    if (recording.getFormatName() == "WAV file")
        require (recording.getLengthSeconds() * recording.getFileRate() <= (double) size + 1.0,
                 "a WAV holds no more sample frames than its bytes");

    juce::AudioBuffer<float> block (InputRecording::hostChannels, blockSamples);
    juce::int64 read = 0;

    while (read < mostSamplesRead)
    {
        const auto got = recording.read (block, blockSamples);
        require (got >= 0 && got <= blockSamples, "a read stays within its block");

        if (got == 0)
            break;

        read += got;
    }

    if (length <= mostSamplesRead)
    {
        require (! recording.hasFailed(), "an opened recording reads to its end");
        require (read == length, "a recording gives exactly the samples it announced");
        require (recording.read (block, blockSamples) == 0, "nothing comes after the end");
    }

    return 0;
}
