#pragma once

// What a cabinet sounds like as 256 numbers, and the search for a new cabinet that sounds like a
// reference. A profile is the magnitude spectrum of a response's first 512 samples (rectangular
// window, 512-point FFT; value 0 combines DC and Nyquist, the last value is 0), normalised to a
// sum of 1. The search synthesises random cabinet ids in batches of 100 until its time is up and
// keeps the one whose profile is nearest the reference's, the low bins weighing most.
//
// Threads: any thread; a search blocks its caller for its time, or until its stop flag is set.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>

class CabinetSearch
{
public:
    static constexpr int profileSize = 256;
    static constexpr int profileSamples = 512;
    static constexpr int comparedBins = 128;
    static constexpr int candidatesPerBatch = 100;

    using Profile = std::array<float, profileSize>;

    /** The profile of channel 0 of a response (zeros beyond its end; all zeros for no channels). */
    static Profile profileOf (const juce::AudioBuffer<float>& response);

    /** Divides every value by the sum of their magnitudes, when that is above 0. */
    static void normaliseProfile (Profile& profile) noexcept;

    /** The profile of a reference: the cabinet of that id when the text is only digits, else the
        WAV file it names (its first 512 samples); all zeros when neither can be read. */
    static Profile referenceProfile (const juce::String& reference);

    /** Weighted squared distance over the first 128 bins, summed in single precision. */
    static float distance (const Profile& candidate, const Profile& reference) noexcept;

    /** Tries random positive cabinet ids in batches of 100 until `seconds` have passed (at least
        one batch, so the result is always a cabinet that can be made again) and returns the id
        nearest the reference. */
    static int64_t findNearest (const Profile& reference, double seconds);

    /** The same, stopping early when another thread sets stop: the flag is read before every
        batch, so a stop ends the search within one batch. A search stopped before its first batch
        answers 0 (no cabinet). */
    static int64_t findNearest (const Profile& reference, double seconds, const std::atomic<bool>& stop);

    /** The spectrum picture: 128 rows, bin 0 at the bottom, grey brightness sqrt (30 x value). */
    static juce::Image imageOf (const juce::AudioBuffer<float>& response);
};
