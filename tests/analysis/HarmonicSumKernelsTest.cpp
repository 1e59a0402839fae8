// Behaviour of the harmonic-sum kernels: their candidates, bands and visiting order, and the
// band winners they report.

#include "analysis/HarmonicSumKernels.h"
#include "analysis/SalienceWorkspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
using Kernel = void (*) (SalienceWorkspace&, const float*) noexcept;

// A candidate table together with the kernel that belongs to it, so that a test can work out from
// the table what the kernel should report. A mismatched pair would make those expectations
// meaningless.
struct Family
{
    const char* name;
    const HarmonicSumFamily& (*table)() noexcept;
    Kernel kernel;
};

const Family families[] = {
    { "48k", getHarmonicSumFamily48k, harmonicSumKernel48k },
    { "44k", getHarmonicSumFamily44k, harmonicSumKernel44k },
};

const HarmonicSumFamily& family48k()
{
    return getHarmonicSumFamily48k();
}
const HarmonicSumFamily& family44k()
{
    return getHarmonicSumFamily44k();
}

/** The fundamentals of one band in visiting order. */
std::vector<float> visitingOrderOfBand (const HarmonicSumFamily& family, int band)
{
    std::vector<float> order;
    for (int i = 0; i < family.numCandidates; ++i)
        if (family.candidates[i].band == band)
            order.push_back (family.candidates[i].f0Bins);
    return order;
}

// Exact comparison of floats is sound here because quarter steps have exact binary values. The
// result points into the family's own table and is null when no candidate has this fundamental.
const HarmonicSumCandidate* findCandidate (const HarmonicSumFamily& family, float f0)
{
    for (int i = 0; i < family.numCandidates; ++i)
        if (family.candidates[i].f0Bins == f0)
            return family.candidates + i;
    return nullptr;
}

// Every run gets a new workspace, so no winner of an earlier spectrum can remain in it.
std::unique_ptr<SalienceWorkspace> runKernel (Kernel kernel, const std::array<float, 1024>& spectrum)
{
    auto workspace = std::make_unique<SalienceWorkspace>();
    kernel (*workspace, spectrum.data());
    return workspace;
}
} // namespace

TEST (HarmonicSumKernels, FamiliesHoldEveryQuarterStepOfTheirRangeOnce)
{
    struct Case
    {
        const HarmonicSumFamily& family;
        int count;
        float lowest, highest, binWidthHz;
    };
    // The counts follow from the range in quarter steps, both ends included: (218.5 - 11) x 4 + 1
    // = 831 and (230 - 12) x 4 + 1 = 873.
    const Case cases[] = {
        { family48k(), 831, 11.0f, 218.5f, 48000.0f / 8192.0f },
        { family44k(), 873, 12.0f, 230.0f, 44100.0f / 8192.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.family.numCandidates, c.count);
        EXPECT_EQ (c.family.lowestF0Bins, c.lowest);
        EXPECT_EQ (c.family.highestF0Bins, c.highest);
        EXPECT_FLOAT_EQ (c.family.binWidthHz, c.binWidthHz);

        // No duplicates, all on the quarter grid, all within the range and as many as the range
        // has steps: together these prove that no step is missing.
        std::set<float> seen;
        for (int i = 0; i < c.family.numCandidates; ++i)
        {
            const auto& candidate = c.family.candidates[i];
            EXPECT_TRUE (seen.insert (candidate.f0Bins).second) << candidate.f0Bins << " visited twice";
            EXPECT_EQ (candidate.f0Bins * 4.0f, std::floor (candidate.f0Bins * 4.0f));
            EXPECT_GE (candidate.f0Bins, c.lowest);
            EXPECT_LE (candidate.f0Bins, c.highest);
            EXPECT_GE (candidate.band, 36);
            EXPECT_LE (candidate.band, 87);
        }
        EXPECT_EQ ((int) seen.size(), c.count);
        EXPECT_EQ (c.family.candidates[0].f0Bins, c.highest) << "the top root comes first";
    }
}

// A band is a MIDI note with half a semitone to either side. Band 69 is 440 Hz, about 427.5 to
// 452.9 Hz; at 5.859 Hz per bin that is 72.96 to 77.29, whose quarter steps run from 73.00 to
// 77.25, 18 of them. The harmonic count falls with rising pitch because harmonics past the end of
// the spectrum are dropped.
TEST (HarmonicSumKernels, BandsHoldTheFundamentalsOfTheirSemitone)
{
    // band: f0 range in bins, number of candidates, harmonics summed per candidate (smallest, largest)
    struct Row
    {
        int band;
        float lowest, highest;
        int count, fewestHarmonics, mostHarmonics;
    };
    struct Case
    {
        const HarmonicSumFamily& family;
        std::vector<Row> rows;
    };
    // Band 87 of the 44.1 kHz family has just 22 candidates, against 51 in band 86, because the
    // family's range ends at 230 bins, inside that semitone.
    const Case cases[] = {
        { family48k(),
          { { 36, 11.00f, 11.25f, 2, 11, 11 },
            { 45, 18.25f, 19.25f, 5, 11, 11 },
            { 57, 36.50f, 38.50f, 9, 11, 11 },
            { 69, 73.00f, 77.25f, 18, 11, 11 },
            { 73, 92.00f, 97.25f, 22, 10, 11 },
            { 75, 103.25f, 109.25f, 25, 9, 9 },
            { 81, 146.00f, 154.50f, 35, 6, 7 },
            { 86, 195.00f, 206.25f, 46, 4, 5 },
            { 87, 206.50f, 218.50f, 49, 4, 4 } } },
        { family44k(),
          { { 36, 12.00f, 12.50f, 3, 11, 11 },
            { 45, 20.00f, 21.00f, 5, 11, 11 },
            { 57, 39.75f, 42.00f, 10, 11, 11 },
            { 69, 79.50f, 84.00f, 19, 11, 11 },
            { 73, 100.25f, 105.75f, 23, 9, 10 },
            { 75, 112.50f, 118.75f, 26, 8, 9 },
            { 81, 159.00f, 168.25f, 38, 6, 6 },
            { 86, 212.00f, 224.50f, 51, 4, 4 },
            { 87, 224.75f, 230.00f, 22, 4, 4 } } },
    };

    for (const auto& c : cases)
    {
        for (const auto& row : c.rows)
        {
            // The starting values lie outside anything a candidate can have, 12 being one above
            // the eleven harmonics at most. A band without candidates therefore fails each
            // comparison instead of passing by chance.
            int count = 0, fewest = 12, most = 0;
            float lowest = 1.0e9f, highest = 0.0f;
            for (int i = 0; i < c.family.numCandidates; ++i)
            {
                const auto& candidate = c.family.candidates[i];
                if (candidate.band != row.band)
                    continue;
                ++count;
                lowest = std::min (lowest, candidate.f0Bins);
                highest = std::max (highest, candidate.f0Bins);
                fewest = std::min (fewest, candidate.numHarmonics);
                most = std::max (most, candidate.numHarmonics);
            }

            EXPECT_EQ (count, row.count) << "band " << row.band;
            EXPECT_EQ (lowest, row.lowest) << "band " << row.band;
            EXPECT_EQ (highest, row.highest) << "band " << row.band;
            EXPECT_EQ (fewest, row.fewestHarmonics) << "band " << row.band;
            EXPECT_EQ (most, row.mostHarmonics) << "band " << row.band;
        }
    }
}

TEST (HarmonicSumKernels, CandidatesNearTheEdgesOfBandsAndSpectrum)
{
    struct Case
    {
        const char* what;
        const HarmonicSumFamily& family;
        float f0;
        int band, numHarmonics, lastBin;
    };
    // A harmonic's bin is its multiple of the fundamental rounded to the nearest: 11 x 16.25 =
    // 178.75 gives 179, 11 x 92.75 = 1020.25 gives 1020. One quarter step higher, 11 x 93 = 1023
    // meets the last bin, which is not used, so that candidate ends with its tenth harmonic on
    // 930.
    const Case cases[] = {
        { "just above the edge of band 43", family48k(), 16.25f, 43, 11, 179 },
        { "just above the edge of band 86", family44k(), 212.00f, 86, 4, 848 },
        { "eleventh harmonic on bin 1020", family48k(), 92.75f, 73, 11, 1020 },
        { "eleventh harmonic on bin 1023 is left out", family48k(), 93.00f, 73, 10, 930 },
        { "lowest of the 44.1 kHz family", family44k(), 12.00f, 36, 11, 132 },
        { "highest of the 48 kHz family", family48k(), 218.50f, 87, 4, 874 },
    };

    for (const auto& c : cases)
    {
        const auto* candidate = findCandidate (c.family, c.f0);
        ASSERT_NE (candidate, nullptr) << c.what;
        EXPECT_EQ (candidate->band, c.band) << c.what;
        EXPECT_EQ (candidate->numHarmonics, c.numHarmonics) << c.what;
        // The last harmonic kept is the one to check, as it shows both the rounding and where the
        // sum was cut off.
        EXPECT_EQ (candidate->bins[candidate->numHarmonics - 1], c.lastBin) << c.what;
    }
}

TEST (HarmonicSumKernels, BandsStraddlingAnOctavePointAreVisitedInTwoRuns)
{
    struct Case
    {
        int band;
        std::vector<float> order;
    };
    // The top fundamental, 230, halves to 115, 57.5, 28.75 and 14.375, and each of these points
    // falls inside one band. The fundamentals up to the point come first, descending, then those
    // above it, descending again: in band 39 that is 14.25, then 14.75 and 14.50. The order
    // matters because it decides which candidate wins a tie.
    const Case cases[] = {
        { 39, { 14.25f, 14.75f, 14.50f } },
        { 51, { 28.75f, 28.50f, 28.25f, 29.50f, 29.25f, 29.00f } },
        { 63,
          { 57.50f, 57.25f, 57.00f, 56.75f, 56.50f, 56.25f, 59.25f, 59.00f, 58.75f, 58.50f, 58.25f, 58.00f, 57.75f } },
        { 75, { 115.00f, 114.75f, 114.50f, 114.25f, 114.00f, 113.75f, 113.50f, 113.25f, 113.00f,
                112.75f, 112.50f, 118.75f, 118.50f, 118.25f, 118.00f, 117.75f, 117.50f, 117.25f,
                117.00f, 116.75f, 116.50f, 116.25f, 116.00f, 115.75f, 115.50f, 115.25f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (visitingOrderOfBand (family44k(), c.band), c.order) << "band " << c.band;
}

TEST (HarmonicSumKernels, OtherBandsAreVisitedInDescendingOrder)
{
    for (const auto& family : families)
    {
        for (int band = 36; band <= 87; ++band)
        {
            // These four are the split bands of the 44.1 kHz family. At 48 kHz the top, 218.5,
            // halves to 109.25, which is itself the highest fundamental of band 75, so that band
            // is not split and none is skipped.
            if (family.kernel == harmonicSumKernel44k && (band == 39 || band == 51 || band == 63 || band == 75))
                continue;
            const auto order = visitingOrderOfBand (family.table(), band);
            EXPECT_FALSE (order.empty()) << family.name << " band " << band;
            // Ascending when read from the back means descending in visiting order.
            EXPECT_TRUE (std::is_sorted (order.rbegin(), order.rend())) << family.name << " band " << band;
        }
    }
}

// With every sum at zero all candidates of a band tie, and the first one visited must stay. This
// pins the comparison in the kernel to "greater than": with "greater or equal" the last one
// visited would win.
TEST (HarmonicSumKernels, ZeroSpectrumLeavesTheFirstVisitedCandidateOfEveryBand)
{
    const std::map<int, float> straddling44k { { 39, 14.25f }, { 51, 28.75f }, { 63, 57.50f }, { 75, 115.00f } };

    for (const auto& family : families)
    {
        const auto ws = runKernel (family.kernel, {});
        for (int band = 0; band < SalienceWorkspace::numPitches; ++band)
        {
            // No candidate belongs to these bands, so they keep their starting values: a salience
            // far below any real sum and a fundamental of 0.
            if (band < 36 || band > 87)
            {
                EXPECT_EQ (ws->bandSalience[band], -10000.0f) << family.name << " band " << band;
                EXPECT_EQ (ws->bandF0[band], 0.0f) << family.name << " band " << band;
                continue;
            }

            const auto order = visitingOrderOfBand (family.table(), band);
            // The expected winner is taken as the highest fundamental, not as the front of the
            // list, so a table in the wrong order can't confirm itself. For the split bands it is
            // the upper end of their first run, as in 57.50 for band 63.
            float expected = *std::max_element (order.begin(), order.end());
            if (family.kernel == harmonicSumKernel44k && straddling44k.count (band) != 0)
                expected = straddling44k.at (band);

            EXPECT_EQ (ws->bandSalience[band], 0.0f) << family.name << " band " << band;
            EXPECT_EQ (ws->bandF0[band], expected) << family.name << " band " << band;
        }
    }
}

// With one bin set, a candidate's sum is 2.5 if one of its harmonics lies there and 0 if not. All
// that reach the bin tie, so the first visited wins; in a band where none does, all tie at 0 and
// its first candidate stays.
TEST (HarmonicSumKernels, SingleBinIsCreditedToTheFirstVisitedCandidateReachingIt)
{
    for (const auto& family : families)
    {
        for (const int bin : { 11, 150, 600, 1022 })
        {
            std::array<float, 1024> spectrum {};
            spectrum[(size_t) bin] = 2.5f;
            const auto ws = runKernel (family.kernel, spectrum);

            for (int band = 36; band <= 87; ++band)
            {
                const HarmonicSumCandidate* first = nullptr;
                const HarmonicSumCandidate* firstOfBand = nullptr;
                const auto& table = family.table();
                // The search stops at the first candidate that reaches the bin. firstOfBand is set
                // on the way and is the fallback when the whole table holds none.
                for (int i = 0; i < table.numCandidates && first == nullptr; ++i)
                {
                    const auto& candidate = table.candidates[i];
                    if (candidate.band != band)
                        continue;
                    if (firstOfBand == nullptr)
                        firstOfBand = &candidate;
                    for (int k = 0; k < candidate.numHarmonics; ++k)
                        if (candidate.bins[k] == bin)
                            first = &candidate;
                }

                const auto* expected = first != nullptr ? first : firstOfBand;
                // Exact equality holds, as adding zeros to 2.5 does not round.
                EXPECT_EQ (ws->bandSalience[band], first != nullptr ? 2.5f : 0.0f)
                    << family.name << " bin " << bin << " band " << band;
                EXPECT_EQ (ws->bandF0[band], expected->f0Bins) << family.name << " bin " << bin << " band " << band;
            }
        }
    }
}

TEST (HarmonicSumKernels, SumsTheElevenHarmonicsAndNeverTheLastBin)
{
    for (const auto& family : families)
    {
        std::array<float, 1024> spectrum {};
        // A large value in the last bin alone: a single candidate reading it would lift its band
        // from 0 to 100.
        spectrum[1023] = 100.0f;
        auto ws = runKernel (family.kernel, spectrum);
        for (int band = 36; band <= 87; ++band)
            EXPECT_EQ (ws->bandSalience[band], 0.0f) << family.name << " band " << band;

        // A comb at every multiple of 20 bins: f0 = 20 sums eleven ones.
        spectrum.fill (0.0f);
        // The comb runs far past the eleventh harmonic at 220, so a kernel that also summed a
        // twelfth, at 240, would report 12. Neighbouring fundamentals drift off the teeth: the
        // third harmonic of 20.25 is 60.75 and lands on 61, so their sums stay below 11.
        for (int b = 20; b <= 1020; b += 20)
            spectrum[(size_t) b] = 1.0f;
        ws = runKernel (family.kernel, spectrum);
        // The band is looked up because 20 bins are about 117 Hz in one family and 108 Hz in the
        // other, which are different semitones.
        const auto* candidate = findCandidate (family.table(), 20.0f);
        ASSERT_NE (candidate, nullptr);
        EXPECT_EQ (ws->bandSalience[candidate->band], 11.0f) << family.name;
        EXPECT_EQ (ws->bandF0[candidate->band], 20.0f) << family.name;
    }
}

TEST (HarmonicSumKernels, SumThatIsNotANumberNeverWins)
{
    std::array<float, 1024> spectrum {};
    // Every candidate with a harmonic on this bin gets a sum that is NaN. Comparisons with NaN are
    // false, so a "greater than" test passes over it, whereas a negated "less or equal" would let
    // it in, and nothing after it could be compared.
    spectrum[500] = std::numeric_limits<float>::quiet_NaN();
    const auto ws = runKernel (harmonicSumKernel48k, spectrum);
    for (int band = 36; band <= 87; ++band)
    {
        EXPECT_EQ (ws->bandSalience[band], 0.0f) << "band " << band;
        // A salience of 0 with a real fundamental shows that an ordinary candidate, one that
        // misses bin 500, won the band, and that the starting value was replaced.
        EXPECT_NE (ws->bandF0[band], 0.0f) << "band " << band;
    }
}
