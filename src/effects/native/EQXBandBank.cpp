#include "effects/native/EQXBandBank.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr float referenceFrequency = 55.0f; // band 5: A1
constexpr int referenceBand = 5;

/** The bell quality of a band: 10000 / (band + 200), in single precision. */
float qualityOf (int band) noexcept
{
    return 10000.0f / (float) (band + 200);
}
} // namespace

EQXBandBank::EQXBandBank()
{
    // Centres by repeated multiplication from 55 Hz / r^5, each stored in single precision.
    float ratioToTheFifth = 1.0f;
    for (int i = 0; i < referenceBand; ++i)
        ratioToTheFifth *= semitoneRatio;

    float centre = referenceFrequency / ratioToTheFifth;

    for (int j = 0; j < numBands; ++j)
    {
        centres[(size_t) j] = centre;
        centre *= semitoneRatio;

        // A pass-through section tuned for the initial rate with a small damping.
        const double g = std::tan (juce::MathConstants<double>::pi * (double) centres[(size_t) j] / initialRate);
        a1[(size_t) j] = 1.0 / (1.0 + g * (g + initialDamping));
        a2[(size_t) j] = a1[(size_t) j] * g;
        a3[(size_t) j] = a2[(size_t) j] * g;
        m1[(size_t) j] = 0.0;
        tuning[(size_t) j] = g;
    }

    targets.fill (1.0f);
    smoothed.fill (1.0f);
    appliedGains.fill (1.0f);
    named.fill (false);
    coefficientsCurrent.fill (false);
}

void EQXBandBank::setSampleRate (int rate) noexcept
{
    if (rate == sampleRate)
        return;

    sampleRate = rate;
    runningBands = 0;

    for (int j = 0; j < numBands; ++j)
    {
        // Centres ascend: the bands below half the rate come first.
        if (rate > 0 && 2.0 * (double) centres[(size_t) j] < (double) rate)
        {
            tuning[(size_t) j] =
                std::tan (juce::MathConstants<double>::pi * (double) centres[(size_t) j] / (double) rate);
            runningBands = j + 1;
        }

        coefficientsCurrent[(size_t) j] = false;
    }
}

int EQXBandBank::findNearestBand (float frequency) const noexcept
{
    float best = searchDistance;
    int band = 0;

    for (int j = 0; j < numBands; ++j)
    {
        const float distance = std::abs (centres[(size_t) j] - frequency);

        if (distance < best)
        {
            best = distance;
            band = j;
        }
    }

    return band;
}

void EQXBandBank::clearTargets() noexcept
{
    targets.fill (1.0f);
    named.fill (false);
}

void EQXBandBank::setTarget (int band, float gain) noexcept
{
    if (band < 0 || band >= numBands || ! std::isfinite (gain))
        return;

    targets[(size_t) band] = gain < minimumGain ? minimumGain : (gain > maximumGain ? maximumGain : gain);
    named[(size_t) band] = true;
}

//==============================================================================
void EQXBandBank::computeCoefficients (int band, float gain) noexcept
{
    const auto j = (size_t) band;
    const double A = (double) gain;
    const double k = 1.0 / ((double) qualityOf (band) * A);
    const double g = tuning[j];

    a1[j] = 1.0 / (1.0 + g * (g + k));
    a2[j] = a1[j] * g;
    a3[j] = a2[j] * g;
    m1[j] = k * (A * A - 1.0);

    appliedGains[j] = gain;
    coefficientsCurrent[j] = true;
}

void EQXBandBank::stepGains (double smoothing) noexcept
{
    numActiveBands = 0;

    for (int j = 0; j < numBands; ++j)
    {
        const auto index = (size_t) j;
        const double b = named[index] ? 1.0 - smoothing : returnStep;
        const float stepped = (float) ((1.0 - b) * (double) smoothed[index] + b * (double) targets[index]);

        // Near its target a step rounds back to the same single-precision value and the gain would
        // stay a few units of the last place away from it for ever (a band never quite back at 1
        // stays on the chain): such a gain takes its target.
        smoothed[index] = stepped == smoothed[index] ? targets[index] : stepped;

        if (j >= runningBands)
            continue;

        if (! coefficientsCurrent[index] || smoothed[index] != appliedGains[index])
            computeCoefficients (j, smoothed[index]);

        if (m1[index] != 0.0)
            activeBands[(size_t) numActiveBands++] = j;
    }
}

double EQXBandBank::runSample (double x) noexcept
{
    // One section: u3 = x - ic2; u1 = a1 ic1 + a2 u3; u2 = ic2 + a2 ic1 + a3 u3; the integrators
    // move to 2 u - ic; the output is x + m1 u1. Sections at gain 1 (m1 = 0) leave x as it is, so
    // each run of them only updates its states from the same x, independently of each other.
    const auto updateRun = [this] (int from, int to, double input) noexcept {
        for (int j = from; j < to; ++j)
        {
            const double u3 = input - ic2[(size_t) j];
            const double u1 = a1[(size_t) j] * ic1[(size_t) j] + a2[(size_t) j] * u3;
            const double u2 = ic2[(size_t) j] + a2[(size_t) j] * ic1[(size_t) j] + a3[(size_t) j] * u3;
            ic1[(size_t) j] = 2.0 * u1 - ic1[(size_t) j];
            ic2[(size_t) j] = 2.0 * u2 - ic2[(size_t) j];
        }
    };

    int next = 0;

    for (int a = 0; a < numActiveBands; ++a)
    {
        const int j = activeBands[(size_t) a];
        updateRun (next, j, x);

        const auto index = (size_t) j;
        const double u3 = x - ic2[index];
        const double u1 = a1[index] * ic1[index] + a2[index] * u3;
        const double u2 = ic2[index] + a2[index] * ic1[index] + a3[index] * u3;
        ic1[index] = 2.0 * u1 - ic1[index];
        ic2[index] = 2.0 * u2 - ic2[index];
        x = x + m1[index] * u1;

        next = j + 1;
    }

    updateRun (next, runningBands, x);
    return x;
}

void EQXBandBank::process (float* samples, int n, double smoothing) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (i % updateInterval == 0)
            stepGains (smoothing);

        samples[i] = (float) runSample ((double) samples[i]);
    }
}
