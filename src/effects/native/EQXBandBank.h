#pragma once

// The harmonic equaliser's filter bank: 102 narrow bells in series, one per semitone from MIDI
// pitch 28 (41.2 Hz, band 0) upwards, each a state-variable section in double precision whose
// peak gain at its centre is the square of its smoothed gain A (Q = 10000 / (band + 200), so 50
// for band 0). Each block names some bands' target gains; every 16 samples each band's gain moves
// towards its target (a named band by 1 - c, the effect's smoothing coefficient, an unnamed one
// back towards 1 by 0.01) and its coefficients follow. A gain whose step no longer changes its
// single-precision value takes its target, so a band left alone comes back to exactly 1.
//
// Bands whose centre lies at or above half the sample rate are not run: their bell would be
// unstable (band 101, 14 080 Hz, at any rate up to 28.16 kHz).
//
// Costs: a band at gain 1 passes its input unchanged, so its section only keeps its state and
// stays off the chain that carries the sample from band to band; a band's coefficients are worked
// out again only when its gain changed, and its tuning (one tangent) only when the rate changes.
// The result is the same as running all 102 sections on the chain.
//
// Threads: render thread only (setSampleRate() also on the message thread before the effect is in
// a slot). Nothing allocates.

#include <array>
#include <cstddef>

class EQXBandBank
{
public:
    static constexpr int numBands = 102;
    static constexpr int lowestPitch = 28;    // band 0
    static constexpr int updateInterval = 16; // samples between gain steps
    static constexpr float semitoneRatio = 1.0594631f;
    static constexpr float minimumGain = 0.01f;
    static constexpr float maximumGain = 30.0f;
    static constexpr double returnStep = 0.01; // an unnamed band's step back towards 1

    /** Search distance of findNearestBand(), in Hz. */
    static constexpr float searchDistance = 10000.0f;

    /** Every band at gain 1, tuned as pass-through sections for initialRate. */
    EQXBandBank();

    /** Tunes the bands for a rate in Hz; bands at or above half of it are left out. */
    void setSampleRate (int rate) noexcept;
    int getSampleRate() const noexcept { return sampleRate; }

    /** Bands 0 .. getNumRunningBands() - 1 lie below half the rate. */
    int getNumRunningBands() const noexcept { return runningBands; }

    float getCentre (int band) const noexcept { return centres[(std::size_t) band]; }
    float getSmoothedGain (int band) const noexcept { return smoothed[(std::size_t) band]; }
    float getTargetGain (int band) const noexcept { return targets[(std::size_t) band]; }

    /** The band whose centre is nearest, scanning upwards and keeping the first of equals; band 0
        when no centre lies within searchDistance. */
    int findNearestBand (float frequency) const noexcept;

    /** Every target back to 1, no band named. */
    void clearTargets() noexcept;

    /** Names a band for this block with a target gain, kept within minimumGain .. maximumGain. */
    void setTarget (int band, float gain) noexcept;

    /** Runs n samples in place; `smoothing` is the named bands' retention per gain step. */
    void process (float* samples, int n, double smoothing) noexcept;

    /** The rate the constructor tunes for. */
    static constexpr double initialRate = 44100.0;
    static constexpr double initialDamping = 0.01;

private:
    void stepGains (double smoothing) noexcept;
    void computeCoefficients (int band, float gain) noexcept;
    double runSample (double x) noexcept;

    // One state-variable section per band, kept as arrays so that sections at gain 1 run side by
    // side: integrator states, the coefficients a1..a3 and the bell's mix m1 (m0 is 1, m2 is 0).
    std::array<double, numBands> ic1 {}, ic2 {}, a1 {}, a2 {}, a3 {}, m1 {};
    std::array<double, numBands> tuning {}; // tan (pi centre / rate)
    std::array<float, numBands> centres {}, targets {}, smoothed {}, appliedGains {};
    std::array<bool, numBands> named {}, coefficientsCurrent {};

    /** The bands whose mix is not 0, in ascending order: the only ones on the sample's chain. */
    std::array<int, numBands> activeBands {};
    int numActiveBands = 0;

    int sampleRate = 0;
    int runningBands = 0;
};
