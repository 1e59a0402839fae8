/*
 * Supplies the meter base class with a bar level read from a module parameter and a colour taken
 * from the style's palette. The module is looked up once, in the constructor. barColour() is
 * static and needs no meter object, so ScriptedSliderComponent's inner meter uses the same colour
 * rule.
 */
#include "ui/editors/ScriptedMeterComponent.h"

ScriptedMeterComponent::ScriptedMeterComponent (UiContext& context, int slot, int parameterIndexToShow)
    : CorvMeterComponent (context.getStyle()),
      processor (context.getRack().getModule (slot)),
      parameterIndex (parameterIndexToShow)
{
}

ScriptedMeterComponent::~ScriptedMeterComponent() = default;

float ScriptedMeterComponent::getValue (int channel)
{
    if (channel != 0 || processor == nullptr || parameterIndex < 0 || parameterIndex >= processor->getNumParameters())
        return 0.0f;

    return (float) processor->getParameter (parameterIndex);
}

juce::Colour ScriptedMeterComponent::barColour (const UiStyle& style, int channel, float level)
{
    if (channel == 0 && level >= 1.0f)
        return style.palette[fullColourIndex];

    const auto base = style.palette[channel == 0 ? colourIndex : secondChannelColourIndex];
    // The product is worked out as an int and cannot overflow the byte: 255 gives 510 / 3 = 170.
    const auto twoThirds = [] (juce::uint8 value) { return (juce::uint8) (value * 2 / 3); };
    return juce::Colour (twoThirds (base.getRed()), twoThirds (base.getGreen()), twoThirds (base.getBlue()),
                         base.getAlpha());
}

juce::Colour ScriptedMeterComponent::getColour (int channel, float level)
{
    return barColour (getStyle(), channel, level);
}
