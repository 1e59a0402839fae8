/*
 * Mixes three delayed voices into the block: left and centre onto channel 0, right and centre onto
 * channel 1. The knobs live in atomics; the units made by makeUnit() hold a reference to the
 * shared settings, so a depth or rate change reaches them without a rebuild, while the dry/wet
 * balance is applied here. process() cuts the block into pieces the units accept, and within each
 * piece runs the voices before it changes the buffer.
 */
#include "effects/ChorusEffect.h"

#include "effects/EffectValues.h"
#include "effects/ParameterTexts.h"

#include <array>

namespace
{
constexpr std::array<const char*, ChorusEffect::numParameters> chorusParameterNames { "Depth", "Rate", "Dry/Wet" };
} // namespace

ChorusEffect::ChorusEffect()
    : ATKEffect ("Chorus", "Chorus")
{
}

ChorusEffect::~ChorusEffect()
{
    publishUnits (nullptr); // the units read `settings`: they go first
}

juce::String ChorusEffect::getParameterName (int index)
{
    return index >= 0 && index < numParameters ? chorusParameterNames[(size_t) index] : "error";
}

double ChorusEffect::getParameter (int index)
{
    // An index that matches no case leaves the switch and gives 0.
    switch ((Parameter) index)
    {
        case Parameter::depth:
            return settings.depth.load();
        case Parameter::rate:
            return settings.rate.load();
        case Parameter::dryWet:
            return dryWet.load();
    }
    return 0.0;
}

void ChorusEffect::setParameter (int index, double value)
{
    const auto v = EffectValues::normalised (value);

    if (! v.has_value())
        return;

    switch ((Parameter) index)
    {
        case Parameter::depth:
            settings.depth = *v;
            break;
        case Parameter::rate:
            settings.rate = *v;
            break;
        case Parameter::dryWet:
            dryWet = *v;
            break;
    }
}

juce::String ChorusEffect::getParameterText (int index)
{
    switch ((Parameter) index)
    {
        case Parameter::depth:
            // The knob's 0 to 1 is turned into units by the voice class's own mapping: 0.5 shows 1
            // + 19 x 0.5 = 10.5 ms, and a rate of 0.2 shows 0.1 + 2.4 x 0.2 = 0.58 Hz.
            return ParameterTexts::decimalText (ATKMonoChorus::depthMilliseconds (settings.depth.load())) + " ms";
        case Parameter::rate:
            return ParameterTexts::decimalText (ATKMonoChorus::rateHertz (settings.rate.load())) + " Hz";
        case Parameter::dryWet:
            return EffectValues::wholeNumberText (dryWet.load()) + "%";
    }
    return {};
}

std::unique_ptr<ATKMonoUnit> ChorusEffect::makeUnit (int index)
{
    switch (index)
    {
        case UnitSet::leftUnit:
            return std::make_unique<ATKMonoChorus> (ATKMonoChorus::Voice::left, settings);
        case UnitSet::rightUnit:
            return std::make_unique<ATKMonoChorus> (ATKMonoChorus::Voice::right, settings);
        case centreUnit:
            return std::make_unique<ATKMonoChorus> (ATKMonoChorus::Voice::centre, settings);
        default:
            return nullptr;
    }
}

void ChorusEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    constexpr int maxPiece = ATKMonoUnit::maxBlockSamples;

    // The block's own reference: a set replaced meanwhile lives until the block is over.
    const auto set = getUnits();
    auto* left = set != nullptr ? set->getUnit (UnitSet::leftUnit) : nullptr;
    auto* right = set != nullptr ? set->getUnit (UnitSet::rightUnit) : nullptr;
    auto* centre = set != nullptr ? set->getUnit (centreUnit) : nullptr;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // All three voices are required, even for a mono buffer that never runs the right one;
    // otherwise the block passes through unchanged.
    if (left == nullptr || right == nullptr || centre == nullptr || numChannels == 0)
        return;

    // Loaded once, so the weights agree over the whole block. At 0.5, channel 0 becomes 0.5 of the
    // input plus 0.25 each of the left and centre voices; the weights add up to 1 at any setting.
    const float wet = dryWet.load (std::memory_order_relaxed);
    const float dry = 1.0f - wet;
    const float half = 0.5f * wet;

    float leftVoice[maxPiece];
    float rightVoice[maxPiece];
    float centreVoice[maxPiece];

    for (int start = 0; start < numSamples; start += maxPiece)
    {
        // The last piece takes what is left: a block of two full pieces and 10 samples ends with n
        // = 10, which keeps the voice arrays within bounds.
        const int n = juce::jmin (maxPiece, numSamples - start);

        // Every voice reads the block before it is mixed.
        left->process (buffer.getReadPointer (0, start), leftVoice, n);
        centre->process (buffer.getReadPointer (0, start), centreVoice, n);
        // In mono, rightVoice stays unwritten, so the mix below must read it under the same
        // condition.
        if (numChannels > 1)
            right->process (buffer.getReadPointer (1, start), rightVoice, n);

        if (dry != 1.0f)
            buffer.applyGain (start, n, dry); // clears when dry is 0

        // Only the mixing is skipped at 0. The voices have run regardless, so their delay lines
        // hold recent input when the knob is turned up.
        if (wet != 0.0f)
        {
            buffer.addFrom (0, start, leftVoice, n, half);
            buffer.addFrom (0, start, centreVoice, n, half);

            if (numChannels > 1)
            {
                buffer.addFrom (1, start, rightVoice, n, half);
                buffer.addFrom (1, start, centreVoice, n, half);
            }
        }

        // Further channels repeat the mixed channel 0, so this has to follow the mix of the same
        // piece.
        for (int c = 2; c < numChannels; ++c)
            buffer.copyFrom (c, start, buffer, 0, start, n);
    }
}
