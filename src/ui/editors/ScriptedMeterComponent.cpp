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

juce::Colour ScriptedMeterComponent::getColour (int, float level)
{
    if (level >= 1.0f)
        return getStyle().palette[fullColourIndex];

    const auto base = getStyle().palette[colourIndex];
    const auto twoThirds = [] (juce::uint8 channel) { return (juce::uint8) (channel * 2 / 3); };
    return juce::Colour (twoThirds (base.getRed()), twoThirds (base.getGreen()), twoThirds (base.getBlue()),
                         base.getAlpha());
}
