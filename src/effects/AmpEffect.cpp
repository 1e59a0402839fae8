/*
 * Runs channel 0 through an AmpChain between two gains derived from Drive, and copies the result
 * to the other channels. Parameters, programs and state all pass through setParameter(), which
 * filters the value and stores it. Drive and the tone knobs are picked up by the next process()
 * call, while a flip of oversampling or a prepare() goes through rebuild(), which publishes a
 * whole new chain. process() holds its own reference to the chain for the length of the block.
 */
#include "effects/AmpEffect.h"

#include "effects/EffectValues.h"

#include <cmath>

namespace
{
constexpr int ampStateBytes = AmpEffect::numReportedParameters * (int) sizeof (float);
constexpr float middleKnob = 0.5f;

/** Drive of programs 0 to 2 and the program-name thresholds. */
constexpr float programDrive[AmpEffect::numPrograms] = { 0.25f, 0.5f, 0.75f };
const char* const ampProgramNames[AmpEffect::numPrograms] = { "Clean", "Crunch", "Overdrive" };
// Each program's own Drive falls inside its band: 0.25 is below both limits, 0.5 lies between them
// and 0.75 is above both. Changing a limit or a program value must keep that, or a program would
// report another's name.
constexpr double crunchAbove = 0.33;
constexpr double overdriveAbove = 0.66;

const char* const ampParameterNames[] = { "Drive", "Low", "Mid", "High", "Oversampling" };
constexpr int numAmpParameters = (int) (sizeof (ampParameterNames) / sizeof (ampParameterNames[0]));
} // namespace

AmpEffect::AmpEffect (AmpKind ampKind)
    : Effect (nameOf (ampKind), nameOf (ampKind)),
      kind (ampKind)
{
    // The first chain is built with the default tone of 0.5, the same value program 0 sets, so
    // selecting the program needs no second build.
    rebuild();
    setCurrentProgram (0);
}

AmpEffect::~AmpEffect() = default;

juce::String AmpEffect::nameOf (AmpKind kind)
{
    switch (kind)
    {
        case AmpKind::vorn:
            return "Vorn Amp";
        case AmpKind::solidState:
            return "Solid State Amp";
        case AmpKind::tube:
        default:
            return "Tube Amp";
    }
}

AmpEffect::Gains AmpEffect::gainsFor (AmpKind kind, float drive) noexcept
{
    // The quotients and maxima in single precision, tanh and the rest in double, both gains
    // rounded to float.
    Gains gains;

    switch (kind)
    {
        case AmpKind::tube:
        {
            // At Drive 0.5 the cube is 0.125, the input gain (0.125 + 0.01) x 100 = 13.5 and the
            // knee 1.35, so the output gain is 1.7 / (400 x 0.874), about 0.00486. More input gain
            // thus comes with less output gain. The floor of 0.1 keeps tanh, and with it the
            // divisor, away from zero; Drive 0 lands right on it with an input gain of 1.
            const float cube = drive * drive * drive;
            gains.input = (float) (((double) cube + 0.01) * 100.0);
            const float knee = std::max (0.1f, gains.input / 10.0f);
            gains.output = (float) (1.7 / (400.0 * std::tanh ((double) knee)));
            break;
        }
        case AmpKind::solidState:
        {
            // At Drive 0.5 the input gain is 0.03125 + 0.01 = 0.04125, the knee 0.66 and the
            // output gain 27.2 / 0.578, about 47. This kind attenuates before the stage and
            // amplifies after it, the reverse of the tube at the same Drive.
            gains.input = (float) ((double) (drive * 0.0625f) + 0.01);
            const float knee = std::max (0.01f, gains.input * 16.0f);
            gains.output = (float) (1.7 * 16.0 / std::tanh ((double) knee));
            break;
        }
        // Both gains stay at 1, which makes process() skip both gain steps.
        case AmpKind::vorn:
        default:
            break;
    }

    return gains;
}

//==============================================================================
juce::String AmpEffect::getProgramName (int index)
{
    return index >= 0 && index < numPrograms ? ampProgramNames[index] : "default";
}

juce::String AmpEffect::getCurrentProgramName()
{
    // The name follows the knob, not the last program chosen. Drive is widened from float, so a
    // knob set to 0.66 holds about 0.66000003 and already counts as "Overdrive".
    const double value = (double) drive.load();

    if (value > overdriveAbove)
        return ampProgramNames[2];
    if (value > crunchAbove)
        return ampProgramNames[1];
    return ampProgramNames[0];
}

void AmpEffect::setCurrentProgram (int index)
{
    if (index >= 0 && index < numPrograms)
        setParameter (driveParameter, programDrive[index]);

    // This runs for an index out of range as well; only Drive depends on the index.
    for (const int knob : { lowParameter, midParameter, highParameter })
        setParameter (knob, middleKnob);
}

juce::String AmpEffect::getParameterName (int index)
{
    return index >= 0 && index < numAmpParameters ? ampParameterNames[index] : "error";
}

double AmpEffect::getParameter (int index)
{
    switch (index)
    {
        case driveParameter:
            return drive.load();
        case lowParameter:
            return low.load();
        case midParameter:
            return middle.load();
        case highParameter:
            return high.load();
        case oversamplingParameter:
            return oversampling;
        default:
            return 0.0;
    }
}

void AmpEffect::setParameter (int index, double value)
{
    const auto stored = EffectValues::normalised (value);

    if (! stored.has_value())
        return; // not a number: the parameter stays as it is

    switch (index)
    {
        case driveParameter:
            drive = *stored;
            break;
        case lowParameter:
            low = *stored;
            break;
        case midParameter:
            middle = *stored;
            break;
        case highParameter:
            high = *stored;
            break;
        case oversamplingParameter:
        {
            // Only a flip of the on/off decision is worth a new chain, which also loses the
            // filters' history. The new value is stored before rebuild() because rebuild() reads
            // the member.
            const bool changed = EffectValues::oversamplingOn (*stored) != EffectValues::oversamplingOn (oversampling);
            oversampling = *stored;

            if (changed)
                rebuild();
            break;
        }
        default:
            break;
    }
}

juce::String AmpEffect::getParameterText (int index)
{
    if (index == oversamplingParameter)
        return EffectValues::oversamplingText (oversampling);

    return EffectValues::wholeNumberText (getParameter (index));
}

void AmpEffect::getParameterLayout (int, std::vector<int>& layout)
{
    layout.insert (layout.end(),
                   { driveParameter, layoutGroupBreak, lowParameter, midParameter, highParameter, layoutGroupBreak });
}

void AmpEffect::getState (juce::MemoryBlock& state)
{
    for (int i = 0; i < numReportedParameters; ++i)
        EffectValues::appendFloat (state, (float) getParameter (i));
}

void AmpEffect::setState (const void* data, int sizeInBytes)
{
    // The size is checked before any knob is touched, so a rejected block changes nothing. In an
    // accepted block, a float that is not a number skips just its own knob.
    if (data == nullptr || sizeInBytes != ampStateBytes)
        return;

    for (int i = 0; i < numReportedParameters; ++i)
        setParameter (i, (double) EffectValues::readFloat (data, i));
}

//==============================================================================
void AmpEffect::prepare (int newSampleRate, int blockSize)
{
    Effect::prepare (newSampleRate, blockSize);

    // A rate of zero or less keeps the previous one, yet the rebuild still happens, so playback
    // starts with a silent chain either way.
    if (newSampleRate > 0)
        sampleRate = newSampleRate;

    rebuild();
}

void AmpEffect::rebuild()
{
    AmpChain::Settings settings;
    settings.kind = kind;
    settings.sampleRate = sampleRate;
    settings.oversampling = EffectValues::oversamplingOn (oversampling);
    settings.low = low.load();
    settings.middle = middle.load();
    settings.high = high.load();

    try
    {
        // The chain is complete before set() is called, so an exception from the constructor
        // leaves the published chain in place.
        chain.set (AmpChain::Ptr (new AmpChain (settings)));
    }
    catch (const std::exception&)
    {
        jassertfalse; // a chain that cannot be built: the running one stays
    }
}

void AmpEffect::releaseRetired()
{
    chain.releasePending();
}

void AmpEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // The block's own reference: a chain replaced meanwhile lives until the block is over and is
    // released on the message thread.
    const auto current = chain.get();

    if (current == nullptr || numChannels == 0 || numSamples == 0)
        return;

    // Knob moves made since the chain was built arrive here, without a rebuild. Drive is loaded
    // once, so both gains of a block belong to the same value.
    current->applyTone (low.load(), middle.load(), high.load());
    const auto gains = gainsFor (kind, drive.load());

    // applyGain() leaves a cleared buffer as it is and clears for a gain of 0.
    if (gains.input != 1.0f)
        buffer.applyGain (0, 0, numSamples, gains.input);

    // Asking for the write pointer also drops the buffer's cleared mark. That is why it comes
    // after the input gain, which may skip a silent buffer, and before the output gain, which must
    // act on what the chain wrote.
    float* samples = buffer.getWritePointer (0);
    current->process (samples, samples, numSamples);

    if (gains.output != 1.0f)
        buffer.applyGain (0, 0, numSamples, gains.output);

    // Copying comes after the output gain, so the other channels receive the finished signal and
    // need no gain of their own.
    for (int c = 1; c < numChannels; ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, numSamples);
}
