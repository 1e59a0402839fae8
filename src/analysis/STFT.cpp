/*
 * Turns a sliding buffer of samples into magnitude spectra on demand. The constructor checks the
 * sizes and makes every buffer, pushes shift new samples in at the end, and a spectrum request
 * windows the newest samples into a separate buffer for the FFT. The sample buffer itself is never
 * windowed, so successive spectra may overlap freely.
 */
#include "analysis/STFT.h"
#include "analysis/WindowFunctions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
std::unique_ptr<FFT> createCheckedFFT (uint32_t windowLength, uint32_t transformLength, bool useJuceFFT)
{
    if (windowLength < STFT::minWindowLength || windowLength > STFT::maxWindowLength)
        throw std::invalid_argument ("STFT: window length " + std::to_string (windowLength)
                                     + " is outside 2 to 65535 samples");

    // The windowed frame is written into a buffer of transformLength samples, so a longer window
    // would run past its end.
    if (windowLength > transformLength)
        throw std::invalid_argument ("STFT: window length " + std::to_string (windowLength)
                                     + " exceeds the transform length " + std::to_string (transformLength));

    auto transform = createFFT (transformLength, useJuceFFT);
    if (transform == nullptr)
        throw std::invalid_argument ("STFT: the " + std::string (useJuceFFT ? "JUCE" : "PFFFT")
                                     + " back-end cannot transform " + std::to_string (transformLength) + " points");
    return transform;
}
} // namespace

// The transform member is declared before the buffers, so its size checks run, and may throw,
// before any window or sample buffer is made. A window of 1024 samples gets a buffer of 2048; one
// of 2048 also gets 2048.
STFT::STFT (uint32_t windowLength, uint32_t transformLength, int32_t kind, bool useJuceFFT)
    : windowKind (kind),
      transform (createCheckedFFT (windowLength, transformLength, useJuceFFT)),
      window (createWindow ((uint32_t) kind, windowLength)),
      transformInput ((int) transformLength),
      sampleBuffer ((int) (windowLength < doubledBelowSamples ? 2 * windowLength : windowLength)),
      doubled (windowLength < doubledBelowSamples)
{
}

STFT::~STFT() = default;

float STFT::getRMS() const
{
    const int capacity = sampleBuffer.size();
    if (capacity == 0)
        return 0.0f;

    double sum = 0.0;
    for (const float x : sampleBuffer)
        sum += (double) (x * x);

    return (float) std::sqrt (sum / capacity);
}

void STFT::pushSamples (const float* samples, uint32_t count, float gain)
{
    const auto capacity = (uint32_t) sampleBuffer.size();
    if (count == 0 || count > capacity || samples == nullptr)
        return;

    float* buffer = sampleBuffer.getData();
    const uint32_t kept = capacity - count;

    // The ranges overlap, hence memmove. With 2048 samples held and 512 pushed, 1536 move down and
    // the new ones fill 1536 to 2047.
    std::memmove (buffer, buffer + count, kept * sizeof (float));

    for (uint32_t i = 0; i < count; ++i)
        buffer[kept + i] = samples[i] * gain;
}

void STFT::getMagnitudeSpectrum (float* out, int32_t binCount)
{
    if (out == nullptr || binCount <= 0)
        return;

    const int length = window.size();
    // The newest window is the second half of a doubled buffer, or else the whole buffer.
    const float* frame = sampleBuffer.getData() + (doubled ? length : 0);

    juce::FloatVectorOperations::multiply (transformInput.getData(), frame, window.getData(), length);
    transform->getMagnitudes (transformInput, out, binCount);
}
