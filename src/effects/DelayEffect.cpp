/*
 * Mixes a left and a right echo line with the dry signal and carries knob values to the running
 * lines. Delay time, feedback and slapback live in settings, which makeUnit() hands to each line
 * it creates, so setParameter() only has to store a value there. Dry/Wet stays outside settings,
 * and process() turns it into the two gains for processUnits().
 */
#include "effects/DelayEffect.h"

#include "effects/EffectValues.h"
#include "effects/ParameterTexts.h"

namespace
{
constexpr std::array<const char*, DelayEffect::numParameters> delayParameterNames { "Delay Time", "Feedback", "Dry/Wet",
                                                                                    "Slapback" };
} // namespace

DelayEffect::DelayEffect()
    : ATKEffect ("Delay", "Delay")
{
}

DelayEffect::~DelayEffect()
{
    publishUnits (nullptr); // the units read `settings`: they go first
}

juce::String DelayEffect::getParameterName (int index)
{
    return index >= 0 && index < numParameters ? delayParameterNames[(size_t) index] : "error";
}

double DelayEffect::getParameter (int index)
{
    switch ((Parameter) index)
    {
        case Parameter::delayTime:
            return settings.delayTime.load();
        case Parameter::feedback:
            return settings.feedback.load();
        case Parameter::dryWet:
            return dryWet.load();
        case Parameter::slapback:
            return settings.slapback.load();
    }
    // An index outside the enum matches no case and reads as 0.
    return 0.0;
}

void DelayEffect::setParameter (int index, double value)
{
    const auto v = EffectValues::normalised (value);

    // A NaN keeps the old knob value; 1.5 is stored as 1 and -0.2 as 0.
    if (! v.has_value())
        return;

    switch ((Parameter) index)
    {
        case Parameter::delayTime:
            settings.delayTime = *v;
            break;
        case Parameter::feedback:
            settings.feedback = *v;
            break;
        case Parameter::dryWet:
            dryWet = *v;
            break;
        case Parameter::slapback:
            settings.slapback = *v;
            break;
    }
}

juce::String DelayEffect::getParameterText (int index)
{
    if ((Parameter) index == Parameter::delayTime)
        return ParameterTexts::decimalText (settings.delayTime.load() * EffectValues::millisecondsPerSecond) + " ms";

    // Index 0 was answered above, so 1 to 3 remain, and all three are percentages.
    if (index > 0 && index < numParameters)
        return EffectValues::wholeNumberText (getParameter (index)) + "%";

    return {};
}

void DelayEffect::getParameterLayout (int slots, std::vector<int>& layout)
{
    layout.push_back ((int) Parameter::delayTime);
    layout.push_back (layoutGroupBreak);
    layout.push_back ((int) Parameter::feedback);

    // Four slots or more give 0, break, 1, break, 3, break, 2; with three, Slapback joins
    // Feedback's group: 0, break, 1, 3, break, 2.
    if (slots > 3)
        layout.push_back (layoutGroupBreak);

    layout.push_back ((int) Parameter::slapback);
    layout.push_back (layoutGroupBreak);
    layout.push_back ((int) Parameter::dryWet);
}

void DelayEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    // Loaded once per block, so both gains come from the same knob value and add up to 1 even if
    // the knob moves meanwhile.
    const float wet = dryWet.load (std::memory_order_relaxed);
    processUnits (buffer, 1.0f - wet, wet);
}

std::unique_ptr<ATKMonoUnit> DelayEffect::makeUnit (int index)
{
    if (index == UnitSet::leftUnit || index == UnitSet::rightUnit)
        return std::make_unique<ATKMonoDelay> (settings);

    return nullptr;
}
