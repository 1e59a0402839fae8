#include "engine/RecognitionResampler.h"

#include "recognition/SampleRateFamily.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
double sinc (double x) noexcept
{
    if (std::abs (x) < 1.0e-12)
        return 1.0;

    const double a = M_PI * x;
    return std::sin (a) / a;
}

/** The Blackman window over -1 to 1. */
double blackman (double x) noexcept
{
    if (std::abs (x) >= 1.0)
        return 0.0;

    return 0.42 + 0.5 * std::cos (M_PI * x) + 0.08 * std::cos (2.0 * M_PI * x);
}
} // namespace

int RecognitionResampler::chooseRecognitionRate (int hostRate) noexcept
{
    if (SampleRateFamily::forRate (hostRate).isValid())
        return hostRate;

    if (hostRate < lowestHostRate || hostRate > highestHostRate)
        return 0;

    const int shared44 = std::gcd (hostRate, SampleRateFamily::rate44k);
    const int shared48 = std::gcd (hostRate, SampleRateFamily::rate48k);
    return shared44 > shared48 ? SampleRateFamily::rate44k : SampleRateFamily::rate48k;
}

void RecognitionResampler::prepare (int newInputRate, int newOutputRate, int newMaxInputSamples)
{
    inputRate = newInputRate;
    outputRate = newOutputRate;
    active = inputRate > 0 && outputRate > 0 && inputRate != outputRate;

    if (! active)
    {
        taps.clear();
        history.clear();
        maxInputSamples = maxOutputSamples = 0;
        return;
    }

    const int common = std::gcd (inputRate, outputRate);
    upsampling = outputRate / common;
    step = inputRate / common;
    numPhases = std::min (upsampling, maxPhases);

    // The cut-off lies below the lower rate's Nyquist frequency; its zero crossings are spaced by
    // 1/bandwidth input samples.
    const double bandwidth = passBand * std::min (1.0, (double) outputRate / (double) inputRate);
    halfLength = (int) std::ceil ((double) zeroCrossings / bandwidth);
    numTaps = 2 * halfLength;

    taps.assign ((size_t) (numPhases * numTaps), 0.0f);

    for (int phase = 0; phase < numPhases; ++phase)
    {
        // Tap k weighs input sample (position - halfLength + 1 + k) for an output at position +
        // phase / numPhases.
        const double offset = (double) phase / (double) numPhases;
        auto* row = taps.data() + phase * numTaps;
        double sum = 0.0;

        for (int k = 0; k < numTaps; ++k)
        {
            const double distance = offset + (double) (halfLength - 1 - k);
            const double weight = sinc (bandwidth * distance) * blackman (distance / (double) halfLength);
            row[k] = (float) weight;
            sum += weight;
        }

        // Every phase passes a constant unchanged.
        for (int k = 0; k < numTaps; ++k)
            row[k] = (float) ((double) row[k] / sum);
    }

    maxInputSamples = newMaxInputSamples;
    maxOutputSamples = (int) (((long long) maxInputSamples * upsampling + step - 1) / step) + 1;
    history.assign ((size_t) (numTaps + maxInputSamples), 0.0f);
    reset();
}

void RecognitionResampler::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);

    // The first output stands on the first input sample, with silence before it.
    historyLength = halfLength - 1;
    position = halfLength - 1;
    fraction = 0;
}

float RecognitionResampler::convolve (const float* samples, const float* phaseTaps) const noexcept
{
    float sum = 0.0f;

    for (int k = 0; k < numTaps; ++k)
        sum += samples[k] * phaseTaps[k];

    return sum;
}

int RecognitionResampler::process (const float* input, int numInput, float* output) noexcept
{
    if (! active || numInput <= 0)
        return 0;

    numInput = std::min (numInput, maxInputSamples);
    std::copy (input, input + numInput, history.begin() + historyLength);
    historyLength += numInput;

    int written = 0;

    // An output needs the input up to halfLength samples past its position.
    while (position + halfLength < historyLength && written < maxOutputSamples)
    {
        const int phase = numPhases == upsampling ? fraction : (int) (((long long) fraction * numPhases) / upsampling);
        output[written++] = convolve (history.data() + position - halfLength + 1, taps.data() + phase * numTaps);

        fraction += step;
        position += fraction / upsampling;
        fraction %= upsampling;
    }

    // Keep what the next outputs still need at the front.
    const int keepFrom = std::min (position - halfLength + 1, historyLength);

    if (keepFrom > 0)
    {
        std::copy (history.begin() + keepFrom, history.begin() + historyLength, history.begin());
        historyLength -= keepFrom;
        position -= keepFrom;
    }

    return written;
}
