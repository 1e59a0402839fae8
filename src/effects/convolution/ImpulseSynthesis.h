#pragma once

// Impulse responses made from a number instead of a file, so that a patch stores a cabinet or a
// reverb as one 64-bit id:
//  - a cabinet: a short noise burst with an optional rising bump, an exponential decay and a
//    slowly falling tail, low-passed at 5 kHz and normalised to a peak of 1;
//  - a reverb: a stereo tail whose envelope is a natural cubic spline through random points,
//    filled with noise through a darkening state-variable low-pass and a +12 dB low shelf, plus
//    a set of early reflections with a peak-hold envelope.
// Both draw from one 48-bit linear congruential generator seeded with the id's low 48 bits, so the
// same id gives the same samples, bit for bit, on every call and every machine.
//
// A reverb id packs its length (top byte T: 512 T samples at 44100 Hz, 512 for T = 0), decay
// (byte 6) and early-reflection count (byte 5) above the seed.
//
// Threads: any; the functions touch only their arguments. A reverb at T = 255 costs a few tens
// of milliseconds: make it off the render thread.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The generator: state' = (state x 0x5DEECE66D + 11) mod 2^48; a draw is bits 47..16 of the new
    state over 2^32, in [0, 1). */
class ImpulseNoise
{
public:
    explicit ImpulseNoise (uint64_t seed) noexcept
        : state (seed & mask)
    {
    }

    double next() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & mask;
        return (double) (uint32_t) (state >> 16) / 4294967296.0;
    }

    double nextBipolar() noexcept { return 2.0 * next() - 1.0; }

    uint64_t getState() const noexcept { return state; }

private:
    static constexpr uint64_t mask = (1ull << 48) - 1;
    uint64_t state;
};

/** The parts of a reverb id. */
struct ReverbIdFields
{
    int lengthByte = 0;     // T, bits 56..63
    int decayByte = 0;      // D, bits 48..55
    int earlyByte = 0;      // E, bits 40..47
    int numSamples = 0;     // 512 T, at least 512
    int envelopePoints = 0; // trunc (2 sqrt (T + 1)), single precision

    static ReverbIdFields of (uint64_t reverbId) noexcept;
};

/** Early reflections for an early byte E: floor ((E / 20)^2 + 0.5) + 1. */
int numEarlyReflections (int earlyByte) noexcept;

/** Synthesises a cabinet response into buffer. mode 1 low-passes it; seed is the cabinet id;
    channels C and rate R; t0 delay, t1 bump, t2 decay and t3 tail lengths in seconds; k the decay
    depth (1: -60 dB over t2). A buffer smaller than C x N samples is resized to exactly that;
    a larger one keeps its size and is cleared first. */
void synthesiseCabinetImpulse (int mode, uint64_t seed, int channels, int sampleRate, juce::AudioBuffer<float>& buffer,
                               double t0, double t1, double t2, double t3, double k);

/** The cabinet response every built-in and custom cabinet uses: mode 1, mono, 44100 Hz, no delay
    or bump, 2 ms decay and 9 ms tail at depth 0.95 (485 samples). */
void synthesiseStandardCabinet (uint64_t cabinetId, juce::AudioBuffer<float>& buffer);

/** Synthesises the stereo reverb response of reverbId into buffer (replaced: 2 channels of
    512 T samples). The responses are made at 44100 Hz; sampleRate is not used. */
void synthesiseReverbImpulse (uint64_t reverbId, int sampleRate, juce::AudioBuffer<float>& buffer);

/** Writes the early-reflection envelope into channel 0 of buffer (whose other samples should be
    0), drawing from noise. */
void writeEarlyReflectionEnvelope (ImpulseNoise& noise, int earlyByte, juce::AudioBuffer<float>& buffer, float offset,
                                   float spread);
