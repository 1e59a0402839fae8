#pragma once

// The two sample-rate families the recognisers analyse in, and the analysis sizes each
// recogniser uses. A rate within 200 Hz of 44100, 88200 or 176400 Hz belongs to the 44.1 kHz
// family; else a rate within 200 Hz of 48000, 96000 or 192000 Hz to the 48 kHz family; any other
// rate to none, and a recogniser built for it analyses nothing. In a family the sizes scale with
// K, the rate's multiple of the base rate; in the 48 kHz family windows are also stretched by
// 48000 / 44100 so that they cover the same time, while hops and transforms are not.
//
// Plain values and pure functions, safe on any thread.

#include <cstdint>

struct SampleRateFamily
{
    static constexpr int rate44k = 44100;
    static constexpr int rate48k = 48000;
    static constexpr int rateToleranceHz = 200;
    static constexpr double windowStretch48k = 1.08843537414966; // 48000 / 44100
    static constexpr int hopAtBaseRate = 256;                    // samples between two spectra

    /** Window and transform lengths at the base rate, before scaling by K. */
    static constexpr int bassShortWindow = 2304;
    static constexpr int bassLongWindow = 4096;
    static constexpr int bassTransform = 16384;
    static constexpr int guitarWindow = 2048;
    static constexpr int guitarSingleVoiceWindow = 1024; // polyphonic recogniser at polyphony 1
    static constexpr int guitarTransform = 8192;
    static constexpr int guitarMonoWindow = 1152;
    static constexpr int guitarMonoTransform = 8192;

    /** The family of a rate in Hz; isValid() is false when the rate belongs to none. */
    static SampleRateFamily forRate (int sampleRateHz) noexcept;

    bool isValid() const noexcept { return baseRate != 0; }

    /** A window of `samplesAtBaseRate` (at K = 1 in the 44.1 kHz family) for this family. */
    int windowLength (int samplesAtBaseRate) const noexcept;

    /** A transform of `pointsAtBaseRate` points (at K = 1) for this family: scaled by K only. */
    int transformLength (int pointsAtBaseRate) const noexcept { return pointsAtBaseRate * multiple; }

    /** Samples between two analysis frames: 256 K. */
    int hopSize() const noexcept { return hopAtBaseRate * multiple; }

    int baseRate = 0; // 44100, 48000, or 0 for no family
    int multiple = 0; // K: the rate divided by the base rate, rounded
};
