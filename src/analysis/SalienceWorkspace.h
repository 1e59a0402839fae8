#pragma once

// The per-frame record of the harmonic salience of one 1024-bin magnitude spectrum, and the
// computation that fills it: square-root compression, a smooth spectral envelope, peak regions,
// leakage masking, per-region whitening and sharpening, the harmonic-sum kernel of the sample-rate
// family, per-pitch harmonic tables, a salience per MIDI pitch 28..91 and the sorted and accepted
// candidate lists. The recognition reads the filled record during its pitch-set search.
//
// A recogniser owns its workspaces: the constructor reserves every list, and each frame calls
// resetSalienceWorkspace() and then computeHarmonicSalience() on the same object, neither of which
// allocates. Runs on the render thread inside the recognition; a workspace is never shared
// between threads.

#include "model/RecognitionMode.h"

#include <cmath>
#include <cstdint>
#include <vector>

/** One entry of the candidate lists: a pitch and its salience. */
struct SalienceCandidate
{
    float salience = 0.0f;
    int32_t pitch = 0;

    bool operator== (const SalienceCandidate& other) const noexcept
    {
        return salience == other.salience && pitch == other.pitch;
    }
};

struct SalienceWorkspace
{
    static constexpr int numBins = 1024; // spectrum bins handed in and kept
    static constexpr int lastBin = numBins - 1;
    static constexpr int numPitches = 92;  // per-pitch tables: MIDI pitch 0..91
    static constexpr int lowestPitch = 28; // first pitch that is computed (bit 0 of a set)
    static constexpr int highestPitch = 91;
    static constexpr int numHarmonics = 11; // harmonic entries 1..11; entry 0 stays 0
    static constexpr int harmonicEntries = numHarmonics + 1;
    static constexpr int maxRegions = 200;          // scratch tables over peak regions
    static constexpr int maxPeaks = maxRegions - 1; // peak lists are cut to this many entries
    static constexpr int maxCandidatesExamined = 11;
    static constexpr int numPlausibilityRows = 3;
    static constexpr float noBandSalience = -10000.0f;

    /** floor(x + 0.5) of a position in bins, computed in single precision. Positions stay far
        inside the int range. */
    static int nearestBin (float x) noexcept { return (int) std::floor (x + 0.5f); }

    /** Zeroes every table and reserves every list; the only allocating step of the workspace's
        life. */
    SalienceWorkspace();

    float bandSalience[numPitches] {}; // best harmonic sum of each band
    float bandF0[numPitches] {};       // fundamental of that sum, in bins
    float binWidthHz = 0.0f;           // bin width of the family used, 0 before a run
    int32_t harmonicBins[numPitches][harmonicEntries] {};
    float harmonicLevels[numPitches][harmonicEntries] {}; // sharpened spectrum at the harmonic bins
    float limitedLevels[numPitches][harmonicEntries] {};  // ... limited by the low harmonics
    float regionLevels[numPitches][harmonicEntries] {};   // ... merged per peak region
    float pitchSalience[numPitches] {};
    float sharpenedSpectrum[numBins] {}; // whitened per region, raised to the exponent
    float rootSpectrum[numBins] {};      // square root of the input spectrum
    int32_t peakOfBin[numBins] {};       // peak region of each bin (0 outside every one)
    float maskedBins[numBins] {};        // 1 in regions judged to be leakage
    float envelope[numBins] {};          // smooth spectral envelope of rootSpectrum
    float candidateSalience[numPitches] {};
    float rawHarmonicSum[numPitches] {};               // sharpened spectrum summed over harmonics 1..11
    float pitchFactor[numPitches] {};                  // set and read by the recognition only
    float pitchPeakEnergy[numPitches] {};              // per region the largest limited harmonic level, summed
    std::vector<SalienceCandidate> sortedCandidates;   // pitches 28..91, most salient first
    std::vector<SalienceCandidate> acceptedCandidates; // passed the threshold and candidate test
    std::vector<int32_t> peakBins;                     // bin of every peak, ascending, at most 199
    std::vector<int32_t> peakStart;                    // first bin of each peak's region
    std::vector<int32_t> peakEnd;                      // end of each peak's region (exclusive)
    int32_t firstPlausiblePitch = 0;                   // first of the three strongest that passed, or 0
    float peakEnergy = 0.0f;                           // per region the largest unmasked value, summed
    int32_t plausibilityCache[numPlausibilityRows][numPitches] {};

    /** Whether a pitch has a row in the per-pitch tables (0..91). */
    static constexpr bool isTablePitch (int pitch) noexcept { return pitch >= 0 && pitch < numPitches; }

    /** Whether a pitch is on the accepted candidate list. */
    bool isAcceptedCandidate (int pitch) const noexcept;

    /** Number of peak regions (the length of the three peak lists). */
    int getNumRegions() const noexcept { return (int) peakBins.size(); }

    /** The peak region that holds a bin, as peakOfBin says, kept within the regions in use (0
        when there are none). Safe for any bin number. */
    int getRegionOfBin (int bin) const noexcept;

    /** The bins of a region, start inclusive, end exclusive, inside the spectrum; an empty range
        for a region that does not exist. */
    void getRegionBins (int region, int& start, int& end) const noexcept;
};

/** Prepares a workspace for one frame: bin width 0, candidate saliences, raw sums and pitch
    factors cleared, the lists emptied (keeping their storage) with room for 200 peaks, no
    plausible pitch and no peak energy. Nothing else is initialised. Does not allocate on a
    workspace that was constructed normally. */
void resetSalienceWorkspace (SalienceWorkspace& workspace);

/** Fills the workspace from one magnitude spectrum of 1024 bins and returns its
    sharpenedSpectrum.

    mode       RecognitionMode::bass selects the bass rules, any other mode the guitar rules
    spectrum   1024 magnitudes; a bin that is negative, infinite or not a number counts as 0
    rateHz     the sample-rate family's base rate; within 199 Hz of 48000 selects the 48 kHz
               kernel, anything else the 44.1 kHz kernel
    exponent   the sharpening power; 0 or below leaves the root spectrum unsharpened
    threshold  the weighted salience a candidate needs to be accepted

    The candidate and peak lists are emptied first, so running it twice on one workspace gives
    the same result as running it once. Never allocates on a constructed workspace. */
const float* computeHarmonicSalience (SalienceWorkspace& workspace, RecognitionMode mode, const float* spectrum,
                                      unsigned int rateHz, int exponent, float threshold);
