#pragma once

// Converts the instrument's mono mix from the host's sample rate to the rate the recogniser runs
// at, when the host runs at a rate no recogniser supports (22.05, 32 or 384 kHz, say). The
// recognisers analyse in two sample-rate families (recognition/SampleRateFamily.h); any host rate
// from lowestHostRate to highestHostRate is heard through one of their base rates instead
// (chooseRecognitionRate()).
//
// A streaming polyphase converter: a Blackman-windowed sinc low-pass at the lower of the two
// rates (zeroCrossings zero crossings each side), whose phases are tabled when the converter is
// prepared. The step from one output sample to the next is the exact ratio of the two rates, so
// the output never drifts from the input, whatever the block lengths. Where the ratio needs more
// than maxPhases phases (rates with no common factor of note), the phase is rounded down to one of
// maxPhases, a timing error below 1/512 of an input sample.
//
// Threads: prepare() allocates everything and runs on the message thread while the render thread
// does not use the converter (the player's prepare); reset() and process() run on the render
// thread, allocation-free.

#include <vector>

class RecognitionResampler
{
public:
    static constexpr int lowestHostRate = 8000;    // Hz; below it nothing is recognised
    static constexpr int highestHostRate = 768000; // Hz
    static constexpr int zeroCrossings = 12;
    static constexpr int maxPhases = 512;
    static constexpr double passBand = 0.9; // of the lower rate's Nyquist frequency

    /** The rate the recogniser runs at for a host rate: the host rate itself when a recogniser
        supports it; else the base rate of the family (44100 or 48000 Hz) that shares the larger
        factor with it (22050 gives 44100, 32000 and 384000 give 48000); 0 when the host rate is
        outside lowestHostRate to highestHostRate. */
    static int chooseRecognitionRate (int hostRate) noexcept;

    /** Builds the filter for converting inputRate to outputRate in calls of at most
        maxInputSamples samples, and clears the history. Equal rates make a converter that is not
        active. Allocates: message thread. */
    void prepare (int inputRate, int outputRate, int maxInputSamples);

    /** True when prepared for two different rates. */
    bool isActive() const noexcept { return active; }

    int getInputRate() const noexcept { return inputRate; }
    int getOutputRate() const noexcept { return outputRate; }

    /** The most samples one call of process() writes. */
    int getMaxOutputSamples() const noexcept { return maxOutputSamples; }

    /** Delay of the output behind the input, in input samples. */
    int getLatencySamples() const noexcept { return halfLength; }

    /** Forgets the history (silence before the next input). Render thread; no allocation. */
    void reset() noexcept;

    /** Converts numInput samples (at most the prepared maximum) and writes what they complete
        into output (room for getMaxOutputSamples()); answers how many were written. Render
        thread; no allocation. */
    int process (const float* input, int numInput, float* output) noexcept;

private:
    float convolve (const float* samples, const float* phaseTaps) const noexcept;

    bool active = false;
    int inputRate = 0, outputRate = 0;
    int step = 0;       // input samples per output sample, times upsampling
    int upsampling = 0; // output positions per input sample (the reduced ratio's numerator)
    int numPhases = 0;
    int halfLength = 0; // taps each side of an output position, in input samples
    int numTaps = 0;
    int maxInputSamples = 0;
    int maxOutputSamples = 0;

    std::vector<float> taps;    // numPhases rows of numTaps
    std::vector<float> history; // the input samples the next outputs still need, then new input
    int historyLength = 0;      // samples held in history
    int position = 0;           // the next output's input sample (before its fraction), in history
    int fraction = 0;           // its fraction, in 1/upsampling of an input sample
};
