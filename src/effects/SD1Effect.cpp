#include "effects/SD1Effect.h"

#include "effects/EffectValues.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr int pedalStateBytes = SD1Effect::numReportedParameters * (int) sizeof (float);

const char* const pedalParameterNames[] = { "Drive", "Tone", "Oversampling", "Shelf" };
constexpr int numPedalParameters = (int) (sizeof (pedalParameterNames) / sizeof (pedalParameterNames[0]));

/** Shelf value v sets the pre-shelf gain shelfScale v + shelfOffset (the post-shelf's is its
    inverse), the two constants in single precision. */
constexpr float shelfScale = 0.9f;
constexpr float shelfOffset = 0.1f;

/** Above this Drive the output gain stays where it is. */
constexpr float outputGainKnee = 0.334f;
} // namespace

SD1Effect::SD1Effect (OverdriveKind overdriveKind)
    : Effect (nameOf (overdriveKind), "Overdrive Pedal"),
      kind (overdriveKind)
{
    rebuild();
    publishCurve();
}

SD1Effect::~SD1Effect() = default;

juce::String SD1Effect::nameOf (OverdriveKind kind)
{
    return kind == OverdriveKind::ts9 ? "VS9 Screamer" : "VD1 Overdrive";
}

float SD1Effect::outputGainFor (float drive) noexcept
{
    const float knee = std::min (drive, outputGainKnee) / 60.0f;
    return (float) (0.003 / std::log ((double) knee + 1.01));
}

//==============================================================================
juce::String SD1Effect::getProgramName (int)
{
    return "default";
}

void SD1Effect::setCurrentProgram (int)
{
}

juce::String SD1Effect::getParameterName (int index)
{
    return index >= 0 && index < numPedalParameters ? pedalParameterNames[index] : "error";
}

double SD1Effect::getParameter (int index)
{
    switch (index)
    {
        case driveParameter:
            return drive.load();
        case toneParameter:
            return tone.load();
        case oversamplingParameter:
            return oversampling;
        case shelfParameter:
            return std::clamp (((float) shelfGain.load() - shelfOffset) / shelfScale, 0.0f, 1.0f);
        default:
            return 0.0;
    }
}

void SD1Effect::setParameter (int index, double value)
{
    if (std::isnan (value))
        return; // not a number: the parameter stays as it is

    const double kept = std::clamp (value, 0.0, 1.0);

    switch (index)
    {
        case driveParameter:
        {
            const double cubed = kept * kept * kept;
            drive = (float) kept;

            if (cubed != clippingDrive.exchange (cubed) || curve.isEmpty())
                publishCurve();
            break;
        }
        case toneParameter:
            tone = (float) kept;
            break;
        case oversamplingParameter:
        {
            const bool changed = EffectValues::oversamplingOn (kept) != EffectValues::oversamplingOn (oversampling);
            oversampling = (float) kept;

            if (changed)
                rebuild();
            break;
        }
        case shelfParameter:
            shelfGain = kept * (double) shelfScale + (double) shelfOffset;
            break;
        default:
            break;
    }
}

juce::String SD1Effect::getParameterText (int index)
{
    if (index == oversamplingParameter)
        return EffectValues::oversamplingText (oversampling);

    return EffectValues::wholeNumberText (getParameter (index));
}

void SD1Effect::getState (juce::MemoryBlock& state)
{
    for (int i = 0; i < numReportedParameters; ++i)
        EffectValues::appendFloat (state, (float) getParameter (i));
}

void SD1Effect::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes != pedalStateBytes)
        return;

    for (int i = 0; i < numReportedParameters; ++i)
        setParameter (i, (double) EffectValues::readFloat (data, i));
}

//==============================================================================
void SD1Effect::prepare (int newSampleRate, int blockSize)
{
    Effect::prepare (newSampleRate, blockSize);

    if (newSampleRate > 0)
        sampleRate = newSampleRate;

    rebuild();
}

void SD1Effect::rebuild()
{
    OverdriveChain::Settings settings;
    settings.kind = kind;
    settings.sampleRate = sampleRate;
    settings.oversampling = EffectValues::oversamplingOn (oversampling);
    settings.drive = clippingDrive.load();
    settings.tone = tone.load();

    try
    {
        chain.set (OverdriveChain::Ptr (new OverdriveChain (settings)));
        shelfGain = OverdriveChain::preShelfGain; // every new chain starts with its own tilt
    }
    catch (const std::exception&)
    {
        jassertfalse; // a chain that cannot be built: the running one stays
    }
}

void SD1Effect::publishCurve()
{
    try
    {
        curve.set (OverdriveChain::makeCurve (kind, clippingDrive.load()));
    }
    catch (const std::bad_alloc&)
    {
        curve.clear(); // blocks solve every sample
    }
}

void SD1Effect::releaseRetired()
{
    chain.releasePending();
    curve.releasePending();
}

void SD1Effect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // The block's own reference: a chain replaced meanwhile lives until the block is over and is
    // released on the message thread.
    const auto current = chain.get();

    if (current == nullptr || numChannels == 0 || numSamples == 0)
        return;

    // The curve is published after its drive: a block that sees the new drive with the old
    // curve solves its samples instead.
    const auto currentCurve = curve.get();
    current->applyDrive (clippingDrive.load());
    current->applyCurve (currentCurve.get());
    current->applyTone (tone.load());
    current->applyShelf (shelfGain.load());

    float* samples = buffer.getWritePointer (0);
    current->process (samples, samples, numSamples);
    current->applyCurve (nullptr); // the block's reference to it ends here

    // applyGain() leaves a cleared buffer as it is and clears for a gain of 0.
    const float gain = outputGainFor (drive.load());
    if (gain != 1.0f)
        buffer.applyGain (0, 0, numSamples, gain);

    for (int c = 1; c < numChannels; ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, numSamples);
}
