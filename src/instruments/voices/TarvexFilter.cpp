/*
 * Filters a voice's block in place after running the input filter on the same buffer, so a chain
 * is processed by recursion from its last link back to its first. setup() stores the values, and
 * processWave() picks the algorithm by kind and derives what it needs from them. The
 * state-variable filters, ladder and circuit keep separate state for two channels between blocks,
 * while the gain kinds carry the last gain over as the start of the next ramp. reset() clears this
 * history.
 */
#include "instruments/voices/TarvexFilter.h"

#include <cmath>

namespace
{
constexpr int voiceChannels = 2;
} // namespace

TarvexFilter::TarvexFilter (TarvexFilterContext* filterContext)
    : context (filterContext)
{
}

void TarvexFilter::setup (int newType, TarvexFilter* inputFilter, float newFrequency, float newQuality, float newGain)
{
    type = newType;
    // A NaN frequency also becomes 20000, because fmin returns the other operand.
    frequency = std::fmin (newFrequency, maxFrequency);
    quality = newQuality;

    // Only this kind is converted here: -20 dB is stored as 0.1, and -100 dB or less as 0. The
    // bell and shelves keep their decibels, which design() converts itself.
    if (newType == VoiceFilterType::gainDecibels)
        gain = newGain > silentDecibels ? std::pow (10.0f, newGain / 20.0f) : 0.0f;
    else
        gain = newGain;

    input = inputFilter;
}

bool TarvexFilter::process (int voicePosition, int releasePosition, TarvexAudio* audio, float pitch,
                            float level) noexcept
{
    if (auto* wave = dynamic_cast<TarvexWave*> (audio))
        return processWave (voicePosition, releasePosition, wave->getBuffer(), pitch, level);

    if (auto* spectrum = dynamic_cast<TarvexSpectrum*> (audio))
        return processSpectrum (voicePosition, releasePosition, *spectrum, pitch, level);

    return false;
}

// Leaves the spectrum as it is and reports success; a derived filter can override this.
bool TarvexFilter::processSpectrum (int, int, TarvexSpectrum&, float, float) noexcept
{
    return true;
}

void TarvexFilter::reset() noexcept
{
    type = VoiceFilterType::none;
    // With previousGain at 0, a gain kind fades in from silence over its first block.
    frequency = quality = gain = previousGain = 0.0f;
    input = nullptr;
    position = 0;
    firstBlock = true;
    svf = {};
    for (auto& l : ladder)
        l.reset();
    for (auto& c : circuit)
        c.reset();
}

// A quality of 5.75 gives 0.5, while 11.5 would give 1 and is held at 0.9.
float TarvexFilter::ladderResonanceFor (float q) noexcept
{
    return std::fmax (0.0f, std::fmin (q / ladderResonanceDivisor, ladderMaxResonance));
}

float TarvexFilter::ladderCutoffFor (float f) noexcept
{
    return std::fmax (ladderMinCutoff, std::fmin (f, ladderMaxCutoff));
}

bool TarvexFilter::processWave (int voicePosition, int releasePosition, juce::AudioBuffer<float>& buffer, float pitch,
                                float level) noexcept
{
    // A failing input ends the call before this filter does its own processing or advances its
    // position.
    if (input != nullptr && ! input->processWave (voicePosition, releasePosition, buffer, pitch, level))
        return false;

    const int n = buffer.getNumSamples();
    // The state arrays have two entries, so further channels are left without this filter's
    // processing.
    const int channels = juce::jmin (voiceChannels, buffer.getNumChannels());

    switch (type)
    {
        case VoiceFilterType::lowPass:
        case VoiceFilterType::bandPass:
        case VoiceFilterType::highPass:
        case VoiceFilterType::notch:
        case VoiceFilterType::peak:
        case VoiceFilterType::bell:
        case VoiceFilterType::lowShelf:
        case VoiceFilterType::highShelf:
            processStateVariable (buffer, channels, n);
            break;

        case VoiceFilterType::gainDecibels:
        case VoiceFilterType::gainFactor:
            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                // The ramp stops one step short of its target, which the next block starts from: 0
                // to 1 over 4 samples gives 0, 0.25, 0.5 and 0.75.
                for (int i = 0; i < n; ++i)
                    x[i] *= rampedGain (i, n);
            }
            // Updated only after the channel loop, so that both channels follow the same ramp.
            previousGain = gain;
            break;

        case VoiceFilterType::ladder:
        {
            const float cutoff = ladderCutoffFor (frequency);
            const float resonance = ladderResonanceFor (quality);
            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    x[i] = ladder[(size_t) c].processSample (x[i], cutoff, resonance);
            }
            break;
        }

        case VoiceFilterType::hardClip:
            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                // The gain comes before the limit, so 0.5 with a gain of 4 gives 1. Unlike the
                // gain kinds, a new gain applies at once, without a ramp.
                for (int i = 0; i < n; ++i)
                    x[i] = std::fmax (-1.0f, std::fmin (1.0f, x[i] * gain));
            }
            break;

        case VoiceFilterType::softClip:
            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    x[i] = std::tanh (x[i] * gain);
            }
            break;

        case VoiceFilterType::circuit:
            for (int c = 0; c < channels; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    x[i] = circuit[(size_t) c].processSample (x[i], gain);
            }
            break;

        default:
            return false; // none, and the kinds without processing of their own
    }

    position += n;
    return true;
}

void TarvexFilter::processStateVariable (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    if (firstBlock)
    {
        previousGain = gain;
        firstBlock = false;
    }

    for (int c = 0; c < channels; ++c)
    {
        auto& state = svf[(size_t) c];
        // setup() may have stored new values since the last block, so the coefficients are derived
        // again. design() leaves ic1eq and ic2eq alone, so the signal history carries on through
        // the change.
        state.design (type, frequency, quality, gain);

        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            x[i] = (float) state.processSample ((double) x[i]);
    }
}

// Sets the weights m0, m1 and m2 of the input, band-pass and low-pass signals, and the loop
// coefficients a1 to a3. High-pass, for example, is the input minus k times band-pass minus
// low-pass.
void TarvexFilter::StateVariable::design (int kind, double f, double q, double gainDecibels) noexcept
{
    // The tangent makes up for the frequency warping of the trapezoidal rule. The 20 kHz cap in
    // setup() keeps the angle below pi / 2, where the tangent has its pole.
    double g = std::tan (juce::MathConstants<double>::pi * f / timeBase);
    double k = 1.0 / q;
    // This is the square root of the gain factor: 12 dB gives about 2, and a * a, about 4, is the
    // gain at the bell's centre or on the shelf.
    const double a = std::pow (10.0, gainDecibels / 40.0);

    switch (kind)
    {
        case VoiceFilterType::lowPass:
            m0 = 0.0;
            m1 = 0.0;
            m2 = 1.0;
            break;
        case VoiceFilterType::bandPass:
            m0 = 0.0;
            m1 = 1.0;
            m2 = 0.0;
            break;
        case VoiceFilterType::highPass:
            m0 = 1.0;
            m1 = -k;
            m2 = -1.0;
            break;
        case VoiceFilterType::notch:
            m0 = 1.0;
            m1 = -k;
            m2 = 0.0;
            break;
        case VoiceFilterType::peak:
            m0 = 1.0;
            m1 = -k;
            m2 = -2.0;
            break;
        case VoiceFilterType::bell:
            // At the centre the band-pass signal is x / k, so m1 adds (a * a - 1) times the input
            // and the total is a * a.
            k = 1.0 / (q * a);
            m0 = 1.0;
            m1 = k * (a * a - 1.0);
            m2 = 0.0;
            break;
        case VoiceFilterType::lowShelf:
            // Well below the corner y2 equals the input, so the mix gives a * a; far above it only
            // m0 = 1 remains.
            g /= std::sqrt (a);
            m0 = 1.0;
            m1 = k * (a - 1.0);
            m2 = a * a - 1.0;
            break;
        case VoiceFilterType::highShelf:
            g *= std::sqrt (a);
            m0 = a * a;
            m1 = k * (1.0 - a) * a;
            m2 = 1.0 - a * a;
            break;
        default:
            break;
    }

    // Solves the feedback loop directly, without a sample of delay in it. It must follow the
    // switch, since the bell changes k and the shelves change g.
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

double TarvexFilter::StateVariable::processSample (double x) noexcept
{
    // y1 (band-pass) and y2 (low-pass) both need the old state, so the state is updated only once
    // both are known.
    const double y3 = x - ic2eq;
    const double y1 = a1 * ic1eq + a2 * y3;
    const double y2 = ic2eq + a2 * ic1eq + a3 * y3;
    ic1eq = 2.0 * y1 - ic1eq;
    ic2eq = 2.0 * y2 - ic2eq;
    return m0 * x + m1 * y1 + m2 * y2;
}
