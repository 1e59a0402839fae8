#pragma once

// Synthetic plucked strings for recognition tests: a sum of slightly inharmonic partials whose
// levels follow the pluck position, each decaying exponentially (higher partials faster), started
// by a short burst of filtered noise, and optionally damped abruptly. Bass and guitar tests build
// notes, lines and chords from it; every note knows its onset sample, so latencies counted from
// it are exact.
//
//     fixtures::PluckedLine line (44100.0);
//     line.add ({ 40.0, 4410, 26460, -12.0 });   // E2 from 0.1 s, damped at 0.6 s, -12 dBFS
//     const auto& samples = line.render (48000);
//
// Deterministic for a seed. Plain test code: allocates freely.

#include "model/TrackedNote.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace fixtures
{
/** How a string sounds. */
struct PluckShape
{
    int numPartials = 12;            // partials above the Nyquist frequency are left out
    double decaySeconds = 1.2;       // time constant of the fundamental's amplitude
    double partialDecayGrowth = 0.3; // partial k decays (1 + growth (k - 1)) times faster
    double pluckPosition = 0.17;     // fraction of the string's length from the bridge
    double rolloff = 1.0;            // partial k at |sin (k pi position)| / k^rolloff
    double inharmonicity = 1.0e-4;   // partial k at k f0 sqrt (1 + B k^2)
    double attackMs = 1.0;           // raised-cosine fade-in of the partials
    double noiseMs = 6.0;            // time constant of the pluck's noise burst
    double noiseLevel = 0.25;        // burst peak relative to the note's level
    double dampMs = 6.0;             // time constant of an abrupt damp
};

/** One plucked note. The level is the sum of the partials' starting amplitudes, so the note
    never peaks above it. */
struct PluckedNote
{
    double pitch = 40.0;    // MIDI pitch, fractional allowed
    int64_t onset = 0;      // sample of the pluck
    int64_t damp = -1;      // sample where the string is damped; -1 rings on
    double levelDb = -12.0; // dBFS
};

/** Adds one note to a signal (which it does not grow). */
inline void addPluckedNote (std::vector<float>& signal, double sampleRate, const PluckedNote& note,
                            const PluckShape& shape = {}, unsigned seed = 1)
{
    const int64_t length = (int64_t) signal.size();
    if (note.onset >= length)
        return;

    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    const double f0 = TrackedNote::pitchToFrequency (note.pitch);
    const double level = std::pow (10.0, note.levelDb / 20.0);
    const double nyquist = 0.5 * sampleRate;
    constexpr double pi = 3.14159265358979323846;

    struct Partial
    {
        double increment, phase, amplitude, decayPerSample;
    };
    std::vector<Partial> partials;

    double total = 0.0;
    for (int k = 1; k <= shape.numPartials; ++k)
    {
        const double frequency = k * f0 * std::sqrt (1.0 + shape.inharmonicity * k * k);
        if (frequency >= nyquist * 0.95)
            break;

        const double amplitude =
            std::abs (std::sin (k * pi * shape.pluckPosition)) / std::pow ((double) k, shape.rolloff);
        const double tau = shape.decaySeconds / (1.0 + shape.partialDecayGrowth * (k - 1));
        partials.push_back ({ 2.0 * pi * frequency / sampleRate, pi * uniform (random), amplitude,
                              std::exp (-1.0 / (tau * sampleRate)) });
        total += amplitude;
    }

    if (total <= 0.0)
        return;

    for (auto& partial : partials)
        partial.amplitude *= level / total;

    const double attackSamples = std::max (1.0, shape.attackMs * 0.001 * sampleRate);
    const double noiseDecay = std::exp (-1.0 / (std::max (0.01, shape.noiseMs) * 0.001 * sampleRate));
    const double dampDecay = std::exp (-1.0 / (std::max (0.01, shape.dampMs) * 0.001 * sampleRate));
    const double noiseSmoothing = std::exp (-2.0 * pi * 4000.0 / sampleRate); // a soft one-pole low-pass

    double noiseEnvelope = shape.noiseLevel * level;
    double noiseState = 0.0;
    double dampEnvelope = 1.0;

    for (int64_t t = std::max<int64_t> (0, note.onset); t < length; ++t)
    {
        const int64_t age = t - note.onset;
        if (note.damp >= 0 && t >= note.damp)
        {
            dampEnvelope *= dampDecay;
            if (dampEnvelope < 1.0e-6)
                break;
        }

        const double fade = age < attackSamples ? 0.5 - 0.5 * std::cos (pi * (double) age / attackSamples) : 1.0;

        double value = 0.0;
        for (auto& partial : partials)
        {
            value += partial.amplitude * std::sin (partial.phase);
            partial.phase += partial.increment;
            partial.amplitude *= partial.decayPerSample;
        }

        noiseState = noiseSmoothing * noiseState + (1.0 - noiseSmoothing) * uniform (random);
        value = value * fade + noiseEnvelope * noiseState * 2.0;
        noiseEnvelope *= noiseDecay;

        signal[(size_t) t] += (float) (value * dampEnvelope);
    }
}

/** A line of plucked notes rendered into one signal. */
class PluckedLine
{
public:
    explicit PluckedLine (double rate, PluckShape stringShape = {})
        : sampleRate (rate),
          shape (stringShape)
    {
    }

    PluckedLine& add (const PluckedNote& note)
    {
        notes.push_back (note);
        return *this;
    }

    /** Successive notes, each plucked when the previous one is damped (a legato line). */
    PluckedLine& addLegato (const std::vector<double>& pitches, int64_t firstOnset, int64_t noteSamples,
                            double levelDb = -12.0, bool dampLast = true)
    {
        for (size_t i = 0; i < pitches.size(); ++i)
        {
            const int64_t onset = firstOnset + (int64_t) i * noteSamples;
            const bool last = i + 1 == pitches.size();
            add ({ pitches[i], onset, last && ! dampLast ? -1 : onset + noteSamples, levelDb });
        }
        return *this;
    }

    /** Renders every note into `length` samples; note i gets seed base + i. */
    std::vector<float> render (int64_t length, unsigned seedBase = 1) const
    {
        std::vector<float> signal ((size_t) std::max<int64_t> (0, length), 0.0f);
        for (size_t i = 0; i < notes.size(); ++i)
            addPluckedNote (signal, sampleRate, notes[i], shape, seedBase + (unsigned) i);
        return signal;
    }

    const std::vector<PluckedNote>& getNotes() const noexcept { return notes; }

    double sampleRate;
    PluckShape shape;

private:
    std::vector<PluckedNote> notes;
};

/** Gaussian white noise at an RMS level in dBFS. */
inline std::vector<float> whiteNoise (int64_t length, double rmsDb, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> normal (0.0, std::pow (10.0, rmsDb / 20.0));
    std::vector<float> signal ((size_t) std::max<int64_t> (0, length));
    for (auto& x : signal)
        x = (float) normal (random);
    return signal;
}

/** Seconds to samples, rounded. */
inline int64_t samplesOf (double seconds, double sampleRate)
{
    return (int64_t) std::llround (seconds * sampleRate);
}
} // namespace fixtures
