// libFuzzer target for the impulse-response reader (readImpulseResponseData). The first input
// byte chooses the file name the rest goes by (WAV, AIFF, FLAC or Ogg Vorbis), so that every
// format's reader is reached; the rest is the file.
//
// Checked on every input: no memory or undefined-behaviour fault in the reader or in JUCE's
// readers beneath it; a read response has one or two channels, at least one and at most
// maxResponseSamples samples, a rate within the limits and only finite samples; a refused one
// leaves the caller's buffer and rate as they were and names the file.
//
// Build and run (clang 14 with libFuzzer; JUCE and the codecs of the program's build):
//   fuzz/build-impulse-response-fuzz.sh build-fuzz
//   mkdir -p build-fuzz/impulse-response-corpus && build-fuzz/impulse-response-fuzz \
//       -max_total_time=600 -max_len=65536 -rss_limit_mb=4096 \
//       build-fuzz/impulse-response-corpus fuzz/corpus/impulse-response
// (new inputs go to the first folder, so the seed corpus stays as it is). The seed corpus is
// written again by: build-fuzz/make-impulse-response-seeds fuzz/corpus/impulse-response

#include "effects/convolution/ImpulseResponseFile.h"
#include "effects/convolution/ImpulseResponseLimits.h"
#include "fuzz/FuzzRequire.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
const char* const fileNames[] = { "response.wav", "response.aiff", "response.flac", "response.ogg" };
constexpr std::size_t numFileNames = sizeof (fileNames) / sizeof (fileNames[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const char* fileName = fileNames[data[0] % numFileNames];

    juce::AudioBuffer<float> buffer (3, 5);
    buffer.clear();
    buffer.setSample (2, 4, 7.0f);
    int rate = 12345;

    const auto message = readImpulseResponseData (data + 1, size - 1, fileName, buffer, rate);

    if (message.isEmpty())
    {
        require (buffer.getNumChannels() >= 1 && buffer.getNumChannels() <= maxResponseChannels);
        require (buffer.getNumSamples() >= 1 && buffer.getNumSamples() <= maxResponseSamples);
        require (rate >= minResponseRate && rate <= maxResponseRate);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                require (std::isfinite (buffer.getSample (channel, i)));
    }
    else
    {
        require (message.contains (fileName));
        require (buffer.getNumChannels() == 3 && buffer.getNumSamples() == 5 && buffer.getSample (2, 4) == 7.0f);
        require (rate == 12345);
    }

    return 0;
}
