/*
 * Runs one note's filter bank a sample at a time and mixes the reshaped bands by a level between 0
 * and 1. start() must come first for a new note; updateFromNote() then gives the bands their
 * coefficients, and until it has run each band reads 0 and the input passes through whole.
 * renderSamples() moves the level, filters, calls the module and sums. release() only sets a flag,
 * which the next sample acts on.
 */
#include "effects/native/ScriptedVoiceRenderer.h"

#include "model/TrackedNote.h"

#include <cmath>

namespace
{
constexpr double lnOf10001 = 9.210440366976517;       // the level falls by 10001 over the release
constexpr double envelopeLnOf100 = 4.605170185988091; // an envelope falls by 100 over its time
// Equals the exponent worked out in updateFromNote() at 44100 Hz: 4.60517 / (44100 * 0.3).
constexpr float fallbackEnvelopeExponent = 0.00034808542600061156f;
constexpr int pitchMeanEntries = 7;
} // namespace

double ScriptedVoiceRenderer::releaseFactorFor (int releaseMs, double sampleRate) noexcept
{
    const double samples = (double) releaseMs * sampleRate / 1000.0;

    // No release time (or none that makes sense) ends the voice at once.
    if (! (samples > 0.0) || ! std::isfinite (samples))
        return 0.0;

    // Multiplying by this once per sample gives the whole fall: 100 ms at 44100 Hz is 4410
    // samples, a factor of about 0.997914, and its 4410th power is 1/10001.
    return std::exp (-lnOf10001 / samples);
}

// Only a reference is kept, so the settings must outlive the renderer; a change to them shows at
// the next sample or retuning.
ScriptedVoiceRenderer::ScriptedVoiceRenderer (const VoiceSettings& voiceSettings)
    : settings (voiceSettings)
{
}

void ScriptedVoiceRenderer::start (int notePitch, double factor) noexcept
{
    pitch = notePitch;
    sampleCount = 0;
    releasePosition = 0;
    releasedFlag = false;
    finished = false;
    bands.fill ({});
    followers.fill ({});
    bandValues.fill (0.0);
    envelopes.fill (0.0);
    level = 0.0;
    // Fixed for the whole note: a release time changed later counts from the next start().
    releaseFactor = factor;
}

// Because the level stays while the release flag is cleared, a note restarted during its release
// climbs again from the level it had fallen to, without a jump.
void ScriptedVoiceRenderer::restart() noexcept
{
    sampleCount = 0;
    releasePosition = 0;
    releasedFlag = false;
    finished = false;
}

void ScriptedVoiceRenderer::release()
{
    if (releasedFlag)
        return;

    releasedFlag = true;
    releasePosition = sampleCount;
}

void ScriptedVoiceRenderer::updateFromNote (const TrackedNote& note)
{
    const double rate = settings.sampleRate;
    const double p = (double) note.pitchHistory.meanOfNewest (pitchMeanEntries);
    const double f0 = TrackedNote::pitchToFrequency (p);
    const double k = 1.0 / (settings.bandQ * qualityFactor);

    const float fs = (float) rate;
    const float exponent =
        fs > 0.0f ? (float) (envelopeLnOf100 / ((double) fs * envelopeReleaseSeconds)) : fallbackEnvelopeExponent;
    const double followerRelease = std::exp (-(double) exponent);

    for (int h = 0; h < nativeHarmonics; ++h)
    {
        auto& band = bands[(size_t) h];
        const double frequency = (double) (h + 1) * f0;
        // The tangent below has its pole at half the rate, so a band must stay under it. With f0 =
        // 3000 Hz at 44100 Hz, harmonic 7 (21000 Hz) is active and harmonic 8 (24000 Hz) is not.
        const bool active = rate > 0.0 && std::isfinite (frequency) && frequency > 0.0 && frequency < 0.5 * rate;

        if (! active)
        {
            // No band-pass exists here: the harmonic is left alone, and a band that slid above
            // half the rate forgets its state.
            band = {};
            followers[(size_t) h].state = 0.0;
            continue;
        }

        band.active = true;
        // Only coefficients change here; ic1 and ic2 carry on, so a sounding note can be retuned
        // without restarting its filters.
        band.g = std::tan (juce::MathConstants<double>::pi * frequency / rate);
        band.k = k;
        band.a1 = 1.0 / (1.0 + band.g * (band.g + k));
        band.a2 = band.a1 * band.g;
        band.a3 = band.a2 * band.g;

        // A zero attack makes the follower jump to a higher value at once; only the fall is
        // smoothed.
        followers[(size_t) h].attack = 0.0;
        followers[(size_t) h].release = followerRelease;
    }
}

bool ScriptedVoiceRenderer::renderSamples (const TrackedNote&, int stage, float& addOut, float& throughOut,
                                           float inputSample)
{
    auto stageOut = (signed char) stage;

    if (releasedFlag)
    {
        level *= releaseFactor;

        // Multiplication alone would not bring the level to 0 in useful time, and the voice ends
        // only at 0. From level 1 this limit is reached after about 2.25 release times.
        if (level < silentLevel)
            level = 0.0;

        stageOut = released;
    }
    else if (level < 1.0)
    {
        const double rate = settings.sampleRate;
        // Held between one sample and one second. 7 ms at 44100 Hz is 308.7 samples, so the level
        // reaches 1 on the 309th; 0 ms gives full level on the first.
        const double attackSamples = juce::jmax (1.0, juce::jmin (rate, (double) settings.attackMs * rate / 1000.0));
        level = juce::jmin (1.0, level + 1.0 / attackSamples);
    }

    double x = (double) inputSample;

    for (int h = 0; h < nativeHarmonics; ++h)
    {
        auto& band = bands[(size_t) h];
        auto& follower = followers[(size_t) h];

        if (! band.active)
        {
            bandValues[(size_t) h] = 0.0;
            envelopes[(size_t) h] = 0.0;
            continue;
        }

        // A state-variable filter step: u1 is the band-pass output, u2 the low-pass one, and ic1
        // and ic2 are the integrator states for the next sample. They must be updated after u1 and
        // u2 are computed.
        band.u3 = x - band.ic2;
        band.u1 = band.a1 * band.ic1 + band.a2 * band.u3;
        band.u2 = band.ic2 + band.a2 * band.ic1 + band.a3 * band.u3;
        band.ic1 = 2.0 * band.u1 - band.ic1;
        band.ic2 = 2.0 * band.u2 - band.ic2;

        // Scaling by k gives the band unit gain at its centre, so subtracting it at level 1
        // removes the harmonic there.
        const double b = band.k * band.u1;
        bandValues[(size_t) h] = b;

        const double v = (double) (float) std::abs (b);
        const double c = v > follower.state ? follower.attack : follower.release;
        follower.state = v + (follower.state - v) * c;
        envelopes[(size_t) h] = (double) (float) follower.state;

        // The bands work in series: the next harmonic filters what this one left.
        x -= level * b;
    }

    auto* module = settings.module;

    // The module gets bandValues as both its first and last argument. The bands have already left
    // x, so its changes reach addOut only; without a module, addOut and throughOut add up to the
    // input, apart from rounding.
    if (module != nullptr && module->binds (NativeEntry::processVoice) && ! module->hasFaulted())
        module->processVoice ((signed char) juce::jlimit (-128, 127, pitch), stageOut, bandValues.data(),
                              envelopes.data(), bandValues.data());

    double sum = 0.0;

    for (const double b : bandValues)
        sum += b;

    // What the module leaves is outside data: a value that is not a number adds nothing.
    if (! std::isfinite (sum))
        sum = 0.0;

    addOut = (float) (level * sum);
    throughOut = (float) x;

    if (releasedFlag && level == 0.0)
        finished = true;

    ++sampleCount;
    return true;
}
