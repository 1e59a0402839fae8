/*
 * Computes an envelope level one sample at a time as a chain of segments. startNote() picks the
 * first segment with a positive time, step() in the header moves the level and counts down, and
 * nextSegment() chooses what follows, skipping stages without a time. Releases can start from any
 * segment, because they take the current level as their starting point. The sample rate must be
 * set before a segment starts, since it turns seconds into counts.
 */
#include "instruments/sfz/SfzEG.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace sfzero
{
namespace
{
constexpr float fallToSilence = -9.226f; // ln (1e-4): an exponential segment falls by 80 dB
constexpr double quickFadeSeconds = 0.01;
constexpr double shortestRelease = 0.01;
} // namespace

int EG::countOf (double seconds) const noexcept
{
    const double samples = seconds * sampleRate;

    // Written as a negated test so that a NaN also gives 0, as negative times do.
    if (! (samples > 0.0))
        return 0;

    return samples >= (double) INT_MAX ? INT_MAX : (int) samples;
}

void EG::startSegment (Segment newSegment, float newLevel, float newSlope, int count, bool exponential) noexcept
{
    segment = newSegment;
    level = newLevel;
    slope = newSlope;
    samplesUntilNextSegment = count;
    segmentIsExponential = exponential;
}

void EG::startNote (const EGParameters& envelope, float velocity, double rate, const EGParameters& velocityAmounts)
{
    // A negative velocity amount can push a time to zero or below, which later skips that stage: a
    // decay of 0.5 s with an amount of -1 at full velocity becomes -0.5.
    parameters = envelope;
    parameters.delay += velocity * velocityAmounts.delay;
    parameters.attack += velocity * velocityAmounts.attack;
    parameters.hold += velocity * velocityAmounts.hold;
    parameters.decay += velocity * velocityAmounts.decay;
    parameters.sustain = std::clamp (parameters.sustain + velocity * velocityAmounts.sustain, 0.0f, 100.0f);
    parameters.release += velocity * velocityAmounts.release;
    sampleRate = rate > 0.0 ? rate : 44100.0;

    if (parameters.delay > 0.0f)
        startSegment (delay, 0.0f, 0.0f, countOf (parameters.delay), false);
    else if (parameters.attack > 0.0f)
    {
        const int count = std::max (1, countOf (parameters.attack));
        startSegment (attack, parameters.start / 100.0f, 1.0f / (float) count, count, false);
    }
    else if (parameters.hold > 0.0f)
        startSegment (hold, 1.0f, 0.0f, countOf (parameters.hold), false);
    else
    {
        // With neither decay nor sustain, startDecay() runs straight through to startRelease(),
        // which fades from the current level, so that level must be full here.
        level = 1.0f;
        startDecay();
    }
}

void EG::nextSegment()
{
    switch (segment)
    {
        case delay:
            if (parameters.attack > 0.0f)
            {
                const int count = std::max (1, countOf (parameters.attack));
                startSegment (attack, parameters.start / 100.0f, 1.0f / (float) count, count, false);
                break;
            }
            [[fallthrough]];
        case attack:
            if (parameters.hold > 0.0f)
            {
                startSegment (hold, 1.0f, 0.0f, countOf (parameters.hold), false);
                break;
            }
            level = 1.0f;
            [[fallthrough]];
        case hold:
            startDecay();
            break;
        case decay:
            startSustain();
            break;
        case sustain:
            samplesUntilNextSegment = INT_MAX;
            break; // held as long as the note is
        case release:
        case done:
        default:
            startSegment (done, 0.0f, 0.0f, INT_MAX, false);
            break;
    }
}

void EG::startDecay()
{
    if (parameters.decay <= 0.0f)
    {
        startSustain();
        return;
    }

    const int count = std::max (1, countOf (parameters.decay));
    const float sustainLevel = parameters.sustain / 100.0f;

    if (! exponentialDecay)
    {
        startSegment (decay, 1.0f, (sustainLevel - 1.0f) / (float) count, count, false);
        return;
    }

    // m is the change of the level's logarithm per sample. For a 1 s decay at 44100 Hz to a
    // sustain of 50 %, ln (0.5) / m gives 3313 samples, so the sustain level is met after about 75
    // ms.
    const float m = fallToSilence / (float) count;
    int decayCount = count;

    if (sustainLevel > 0.0f)
    {
        // Only as long as the fall to the sustain level takes.
        decayCount = (int) std::min ((double) INT_MAX, (double) (std::log (sustainLevel) / m));
        // A sustain of 100 % has a logarithm of 0 and leaves nothing to fall through.
        if (decayCount <= 0)
        {
            startSustain();
            return;
        }
    }

    startSegment (decay, 1.0f, std::exp (m), decayCount, true);
}

void EG::startSustain()
{
    // A silent sustain would keep the voice busy until its note ends, so the envelope goes to
    // release by itself.
    if (parameters.sustain <= 0.0f)
    {
        startRelease();
        return;
    }

    startSegment (sustain, parameters.sustain / 100.0f, 0.0f, INT_MAX, false);
}

void EG::startRelease()
{
    const double seconds = parameters.release > 0.0f ? (double) parameters.release : shortestRelease;
    const int count = std::max (1, countOf (seconds));

    if (exponentialDecay)
        startSegment (release, level, std::exp (fallToSilence / (float) count), count, true);
    else
        startSegment (release, level, -level / (float) count, count, false);
}

void EG::fastRelease()
{
    // Linear even when exponentialDecay is set; at 44100 Hz the count is 441.
    const int count = std::max (1, countOf (quickFadeSeconds));
    startSegment (release, level, -level / (float) count, count, false);
}
} // namespace sfzero
