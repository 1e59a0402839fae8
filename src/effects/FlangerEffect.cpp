/*
 * Runs a flanger whose whole signal path is one loop in process(), with no units. The knobs are
 * stored as normalised atomics; getSweep() turns them and the sweep rate into the step, delays and
 * gains that hold for one block, and getParameterText() derives the depth text from the same
 * numbers. The rings, write position, phase and last delayed values carry over from block to block
 * and are touched by process() alone, while a feedback change reaches it through the restarts
 * counter.
 */
#include "effects/FlangerEffect.h"

#include "effects/EffectValues.h"
#include "effects/ParameterTexts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<const char*, FlangerEffect::numParameters> flangerParameterNames { "rate", "depth", "mix",
                                                                                        "feedback", "min delay" };

// Raw values of the knobs: rate = 0.6 v, depth = 0.5 v, feedback = 0.334 v + 0.1.
constexpr double rateScale = 0.6;
constexpr double depthScale = 0.5;
constexpr double feedbackScale = 0.334;
constexpr double feedbackOffset = 0.1;

constexpr double slowestRate = 0.01;         // below it the sweep stops
constexpr double longestDelayScale = 2000.0; // samples per depth^2 at the reference rate
constexpr double referenceRate = 44100.0;    // the rate at which the delays are counted as above
constexpr double highestRate = 768000.0;     // the highest host rate the rings hold the delays for
constexpr double feedbackGainScale = 1.9;
constexpr double feedbackGainOffset = 0.95;
constexpr float settledLevel = 1.0e-10f; // a delayed value below it does not carry into the next block
// With a power of two the mask replaces a modulo: 16383 keeps any index within 0 to 16383.
constexpr int ringMask = FlangerEffect::ringSamples - 1;

static_assert ((FlangerEffect::ringSamples & ringMask) == 0, "the rings wrap by masking");
// At the highest rate the longest delay is 500 x 768000 / 44100, about 8707.5 samples, well below
// 16384. Raising a scale or the highest rate needs this checked again, since a longer delay would
// wrap onto newer samples.
static_assert (longestDelayScale * depthScale * depthScale * highestRate / referenceRate + 1.0
                   < FlangerEffect::ringSamples,
               "the longest delay and its interpolation partner lie inside the rings");

/** What enters a ring: a sample that is not finite enters as silence, so it cannot circulate. */
inline float finiteOrSilence (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** The sweep's period in seconds at a raw rate. */
double sweepSeconds (double rawRate)
{
    // The knob at 0.5 gives a raw rate of 0.3 and so 10^1.1, about 12.6 seconds; the knob at 1
    // gives 10^0.2, about 1.6 seconds.
    return std::pow (10.0, 2.0 - 3.0 * rawRate);
}
} // namespace

FlangerEffect::FlangerEffect()
    : ATKEffect ("Flanger", "Flanger")
{
    const float defaults[numParameters] = { 0.5f, 0.5f, 0.47f, 0.5f, 1.0f };
    for (int i = 0; i < numParameters; ++i)
        values[(size_t) i] = defaults[i];

    // Called from the constructor, this runs the class's own buildUnits(), so texts and sweep have
    // a rate of 44100 before the first prepare.
    buildUnits (defaultSampleRate);
}

FlangerEffect::~FlangerEffect() = default;

juce::String FlangerEffect::getParameterName (int index)
{
    return index >= 0 && index < numParameters ? flangerParameterNames[(size_t) index] : "error";
}

double FlangerEffect::getParameter (int index)
{
    // The check uses numParameters, not the shown count, so the two hidden knobs can be read by
    // index as well.
    return index >= 0 && index < numParameters ? values[(size_t) index].load() : 0.0;
}

void FlangerEffect::setParameter (int index, double value)
{
    const auto v = EffectValues::normalised (value);

    if (! v.has_value() || index < 0 || index >= numParameters)
        return;

    values[(size_t) index] = *v;

    // Counted rather than flagged: the render thread compares the count with the last one it saw,
    // so nobody has to clear it, and several changes between two blocks cause one restart. Setting
    // the same value again counts too.
    if ((Parameter) index == Parameter::feedback)
        ++restarts;
}

juce::String FlangerEffect::getParameterText (int index)
{
    switch ((Parameter) index)
    {
        case Parameter::rate:
        {
            const double rawRate = rateScale * getValue (Parameter::rate);
            return rawRate < slowestRate ? juce::String ("-")
                                         : ParameterTexts::fixedText (sweepSeconds (rawRate), 1) + " s";
        }
        case Parameter::depth:
        {
            const int rate = sweepRate.load();
            // With the defaults the sweep spans 125 samples, which at 44100 Hz shows as 2.8 ms.
            const double milliseconds = getSweep().sweepDepth * 1000.0 / (rate > 0 ? rate : defaultSampleRate);
            return ParameterTexts::fixedText (milliseconds, 1) + " ms";
        }
        case Parameter::mix:
        case Parameter::feedback:
        case Parameter::minDelay:
            return EffectValues::wholeNumberText (getValue ((Parameter) index)) + "%";
    }
    return {};
}

void FlangerEffect::buildUnits (int newSampleRate)
{
    if (newSampleRate > 0)
        sweepRate = newSampleRate;
}

FlangerEffect::Sweep FlangerEffect::getSweep() const noexcept
{
    Sweep sweep;
    const int rate = sweepRate.load (std::memory_order_relaxed);
    const double rawRate = rateScale * getValue (Parameter::rate);
    const double depth = depthScale * getValue (Parameter::depth);
    const double minDelay = getValue (Parameter::minDelay);
    const double feedback = feedbackScale * getValue (Parameter::feedback) + feedbackOffset;
    const float mix = getValue (Parameter::mix);

    // A sweep covers a phase distance of 2, from -1 to 1, hence the 2 over the samples in one
    // period.
    sweep.phaseStep =
        rawRate < slowestRate ? 0.0 : 2.0 / (sweepSeconds (rawRate) * (rate > 0 ? rate : defaultSampleRate));

    // The delays last as long at every rate as they do in samples at the reference rate; a rate
    // beyond the highest keeps the highest's delays, inside the rings.
    const double rateRatio = std::min ((double) (rate > 0 ? rate : defaultSampleRate), highestRate) / referenceRate;
    const double longest = longestDelayScale * depth * depth * rateRatio;
    // With the depth knob at 0.5 the longest delay is 2000 x 0.25^2 = 125 samples at 44.1 kHz. A
    // min delay of 1 gives base 0 and span 125; a min delay of 0 gives base 125 and span 0, a
    // fixed delay.
    sweep.baseDelay = longest - longest * minDelay;
    sweep.sweepDepth = longest - sweep.baseDelay;
    sweep.wetGain = mix;
    sweep.dryGain = 1.0f - mix;
    // The gain runs from -0.76 at knob 0 to about -0.125 at knob 1, and is about -0.443 at the
    // default. Its size stays below 1, so what circulates in the rings dies away.
    sweep.feedbackGain = (float) (feedbackGainScale * feedback - feedbackGainOffset);
    return sweep;
}

void FlangerEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const Sweep sweep = getSweep();

    if (const auto requested = restarts.load (std::memory_order_relaxed); requested != restartsSeen)
    {
        restartsSeen = requested;
        phase = 0.0;
    }

    if (sweep.phaseStep == 0.0)
        phase = 0.0;

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float fL = lastLeft, fR = lastRight;
    int index = writeIndex;

    for (int n = 0; n < numSamples; ++n)
    {
        index = (index - 1) & ringMask; // wraps from 0 to the ring's end, never to -1

        const float xL = left[n];
        // Written before the read below, because a delay under one sample reads this very place.
        leftRing[(size_t) index] = finiteOrSilence (sweep.feedbackGain * fL + xL);

        phase += sweep.phaseStep;
        // The jump from 1 to -1 is not heard as a step: the delay depends on the phase squared and
        // is the base delay at both ends.
        if (phase > 1.0)
            phase -= 2.0;

        const double delay = sweep.baseDelay + sweep.sweepDepth * (1.0 - phase * phase);
        const int whole = (int) delay;
        const auto fraction = (float) (delay - whole);
        // Writing moves downwards, so a higher index is an older sample. A delay of 124.25 takes
        // three quarters of the sample 124 places up and one quarter of the one at 125.
        const auto nearer = (size_t) ((index + whole) & ringMask);
        const auto farther = (size_t) ((index + whole + 1) & ringMask);

        fL = leftRing[nearer] + fraction * (leftRing[farther] - leftRing[nearer]);
        left[n] = xL * sweep.dryGain - sweep.wetGain * fL;

        if (right != nullptr)
        {
            // The right ring shares the write position and delay of the left, so both channels
            // sweep together.
            const float xR = right[n];
            rightRing[(size_t) index] = finiteOrSilence (sweep.feedbackGain * fR + xR);
            fR = rightRing[nearer] + fraction * (rightRing[farther] - rightRing[nearer]);
            right[n] = xR * sweep.dryGain - sweep.wetGain * fR;
        }
    }

    if (std::abs (fL) > settledLevel)
    {
        lastLeft = fL;
        lastRight = fR;
    }
    else
    {
        lastLeft = lastRight = 0.0f;
    }

    writeIndex = index;
}
