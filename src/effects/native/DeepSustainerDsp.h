#pragma once

// The sound of the "Varu Dorezizoz" sustainer, one instance per effect: per MIDI pitch it rebuilds
// the eight harmonic bands a voice hands it with an adjustable sustain (how fast the note decays),
// dynamics (compression or expansion between notes), per-harmonic levels, drive ("edge") and
// voice release; what the voices leave goes through a crossover at 80 Hz (40 Hz in the bass
// edition) into a sub band and an upper band, each gated, shaped and low-passed by the pluck
// tone. Eleven meters average the levels over 4410 samples.
//
// Guards where the plain formulas fail: a note whose summed envelope is 0 gets a normaliser of 0
// (silence until it sounds) instead of 1.1 / 0; low-passes whose cutoff would reach half the rate
// are tuned just below it; the approximate power of a value that is not positive is 0.
//
// Threads: prepare() and setSettings() before the effect reaches a slot, or on the render thread;
// processVoice() and processTransient() on the render thread; getMeter() from any thread.

#include <array>
#include <atomic>
#include <cstddef>

/** The values the sound derives from the parameters. */
struct SustainerSettings
{
    double sustain = 0.5, attack = 0.5, dynamics = 0.5, edge = 0.0, plucktone = 1.0;
    std::array<double, 8> harmonicLevels { 1, 1, 1, 1, 1, 1, 1, 1 };
    double subs = 0.5, noisegate = 0.5;
    double outputGain = 0.5;
};

class DeepSustainerDsp
{
public:
    static constexpr int numPitches = 128;
    static constexpr int numHarmonics = 8;
    static constexpr int meterPeriod = 4410;

    /** Meters: the upper band, the total, harmonics 1 .. 8, the sub band (not shown). */
    enum Meter
    {
        upperMeter = 0,
        totalMeter = 1,
        firstHarmonicMeter = 2,
        subMeter = 10,
        numMeters = 11
    };

    /** The crossover's frequency in the guitar and the bass edition (Hz). */
    static constexpr double crossoverHz = 80.0;
    static constexpr double bassCrossoverHz = 40.0;
    static constexpr int bassInstrumentMode = 20;

    /** a^e by the exponent bits of a (the sound is tuned to this approximation). 0 when a is
        negative or not a number. */
    static double approxPow (double a, double e) noexcept;

    /** The one-pole coefficient of a corner frequency at a rate. */
    static double onePole (double frequency, double sampleRate) noexcept;

    DeepSustainerDsp();

    /** Tunes every per-pitch follower and edge low-pass and the crossover for the rate and mode,
        clears the crossover and the meters. Per-pitch states are kept. */
    void prepare (int instrumentMode, double sampleRate, int releaseMs) noexcept;

    /** Takes new parameter values (derives exponents, weights, gate, gains, pluck-tone low-pass). */
    void setSettings (const SustainerSettings& settings) noexcept;

    /** Rebuilds the bands of a voice into bands[0] (the other seven become 0). */
    void processVoice (int pitch, int stage, double* bands, const double* envelopes) noexcept;

    /** Shapes what the voices left. */
    double processTransient (double x) noexcept;

    /** A meter's shown level. Any thread. */
    float getMeter (int meter) const noexcept;

    double getCrossoverFrequency() const noexcept { return crossoverFrequency; }

private:
    struct Follower
    {
        double release = 0.0, smoothing = 0.0, s = 0.0, t = 0.0;

        double process (double v) noexcept
        {
            s = v > s ? v : s - (s - v) * release;
            t += (s - t) * smoothing;
            return t;
        }
    };

    struct LowPass
    {
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, z1 = 0.0, z2 = 0.0;

        void design (double cutoff, double sampleRate) noexcept;
        double process (double x) noexcept;
    };

    struct Section
    {
        double k = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, ic1 = 0.0, ic2 = 0.0;
    };

    struct Voice
    {
        std::array<Follower, numHarmonics> harmonics;
        Follower total;
        double peak = 0.0, normaliser = 0.0, gain = 0.0;
        LowPass edge;
    };

    struct MeterState
    {
        double sum = 0.0;
        int count = 0;
    };

    void accumulate (int meter, double value) noexcept;

    double sampleRate = 44100.0;
    double crossoverFrequency = crossoverHz;
    double releaseStep = 0.0;

    // Derived from the settings.
    SustainerSettings settings;
    double sustainExponent = 0.0, dynamicsExponent = 0.0, dynamicsNormaliser = 1.0;
    double harmonicWeight = 1.0, transientWeight = 1.0, gateThreshold = 0.0, subGain = 1.0;

    std::array<Voice, numPitches> voices {};
    std::array<Section, 4> crossover {};
    std::array<Follower, 5> transientFollowers {};
    LowPass subLowPass, upperLowPass;
    std::array<double, numHarmonics> harmonicPeaks {};
    std::array<MeterState, numMeters> meters {};
    std::array<std::atomic<float>, numMeters> shownMeters;
};
