#include "analysis/HarmonicSumKernels.h"

#include "analysis/SalienceWorkspace.h"

#include <cmath>

namespace
{
constexpr int quarterStepsPerBin = 4;
constexpr int highestSummedBin = 1022; // a harmonic on the last bin (1023) is never summed
constexpr double concertPitchHz = 440.0;
constexpr double concertPitchNumber = 69.0;

constexpr int lowestQuarter48k = 44;   // 11.00 bins
constexpr int highestQuarter48k = 874; // 218.50 bins
constexpr int lowestQuarter44k = 48;   // 12.00 bins
constexpr int highestQuarter44k = 920; // 230.00 bins

constexpr int numCandidates48k = highestQuarter48k - lowestQuarter48k + 1;
constexpr int numCandidates44k = highestQuarter44k - lowestQuarter44k + 1;

/** The MIDI pitch whose semitone holds a frequency (A4 = 440 Hz = pitch 69, halves go up). */
int bandOfFrequency (double frequencyHz)
{
    return (int) std::floor (concertPitchNumber + 12.0 * std::log2 (frequencyHz / concertPitchHz) + 0.5);
}

HarmonicSumCandidate makeCandidate (int quarter, double binWidthHz)
{
    HarmonicSumCandidate candidate;
    const double f0 = (double) quarter / quarterStepsPerBin;
    candidate.f0Bins = (float) f0;
    candidate.band = bandOfFrequency (f0 * binWidthHz);

    for (int k = 1; k <= SalienceWorkspace::numHarmonics; ++k)
    {
        // k * f0 is exact: f0 is a multiple of 0.25.
        const int bin = (int) std::floor ((double) k * f0 + 0.5);
        if (bin > highestSummedBin)
            break;
        candidate.bins[candidate.numHarmonics++] = (int16_t) bin;
    }

    return candidate;
}

/** Lays the candidates of [lowest, highest] (in quarter bins) out in visiting order: roots from
    the top down while above half the top, each followed by its lower octaves that are still
    whole quarter steps and not below the lowest. */
template <int capacity>
int buildFamily (HarmonicSumCandidate (&table)[capacity], int lowestQuarter, int highestQuarter, double binWidthHz)
{
    int count = 0;
    for (int root = highestQuarter; 2 * root > highestQuarter && count < capacity; --root)
    {
        int quarter = root;
        table[count++] = makeCandidate (quarter, binWidthHz);

        while (quarter % 2 == 0 && quarter / 2 >= lowestQuarter && count < capacity)
        {
            quarter /= 2;
            table[count++] = makeCandidate (quarter, binWidthHz);
        }
    }
    return count;
}

struct KernelTables
{
    KernelTables()
    {
        family48k.candidates = candidates48k;
        family48k.binWidthHz = 48000.0f / 8192.0f;
        family48k.lowestF0Bins = (float) lowestQuarter48k / quarterStepsPerBin;
        family48k.highestF0Bins = (float) highestQuarter48k / quarterStepsPerBin;
        family48k.numCandidates = buildFamily (candidates48k, lowestQuarter48k, highestQuarter48k, 48000.0 / 8192.0);

        family44k.candidates = candidates44k;
        family44k.binWidthHz = 44100.0f / 8192.0f;
        family44k.lowestF0Bins = (float) lowestQuarter44k / quarterStepsPerBin;
        family44k.highestF0Bins = (float) highestQuarter44k / quarterStepsPerBin;
        family44k.numCandidates = buildFamily (candidates44k, lowestQuarter44k, highestQuarter44k, 44100.0 / 8192.0);
    }

    HarmonicSumCandidate candidates48k[numCandidates48k];
    HarmonicSumCandidate candidates44k[numCandidates44k];
    HarmonicSumFamily family48k;
    HarmonicSumFamily family44k;
};

// Built before main(), so the render thread never pays for (or waits on) the construction.
const KernelTables kernelTables;

void runKernel (const HarmonicSumFamily& family, SalienceWorkspace& workspace, const float* spectrum) noexcept
{
    auto* salience = workspace.bandSalience;
    auto* f0 = workspace.bandF0;

    for (int p = 0; p < SalienceWorkspace::numPitches; ++p)
    {
        salience[p] = SalienceWorkspace::noBandSalience;
        f0[p] = 0.0f;
    }

    const auto* candidate = family.candidates;
    const auto* end = candidate + family.numCandidates;

    for (; candidate != end; ++candidate)
    {
        float sum = 0.0f;
        for (int k = 0; k < candidate->numHarmonics; ++k)
            sum += spectrum[candidate->bins[k]];

        if (sum > salience[candidate->band])
        {
            salience[candidate->band] = sum;
            f0[candidate->band] = candidate->f0Bins;
        }
    }
}
} // namespace

const HarmonicSumFamily& getHarmonicSumFamily48k() noexcept
{
    return kernelTables.family48k;
}
const HarmonicSumFamily& getHarmonicSumFamily44k() noexcept
{
    return kernelTables.family44k;
}

void harmonicSumKernel48k (SalienceWorkspace& workspace, const float* spectrum) noexcept
{
    runKernel (kernelTables.family48k, workspace, spectrum);
}

void harmonicSumKernel44k (SalienceWorkspace& workspace, const float* spectrum) noexcept
{
    runKernel (kernelTables.family44k, workspace, spectrum);
}
