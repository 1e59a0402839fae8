/*
 * Feeds a one-bar input meter whose colour also tells whether notes are recognised; update() takes
 * that state once, and getColour() uses the stored copy.
 */
#include "ui/main/NoiseGateMeterComponent.h"

#include "ui/toolkit/UiStyle.h"

#include <cmath>

NoiseGateMeterComponent::NoiseGateMeterComponent (UiStyle& styleToUse, UiContext::Player& playerToUse)
    : CorvMeterComponent (styleToUse),
      player (playerToUse)
{
}

juce::Colour NoiseGateMeterComponent::dimmed (juce::Colour colour)
{
    const auto scale = [] (juce::uint8 channel) { return (juce::uint8) ((float) channel * silenceDimming); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()),
                         colour.getAlpha());
}

float NoiseGateMeterComponent::getValue (int channel)
{
    if (channel != 0)
        return 0.0f;

    // The root lifts quiet input: a peak of 0.25 fills half the bar.
    return std::sqrt (juce::jmax (0.0f, player.getInputPeak()));
}

juce::Colour NoiseGateMeterComponent::getColour (int, float level)
{
    if (level >= 1.0f)
        return getStyle().palette[(size_t) clipPaletteIndex];

    const auto plain = getStyle().palette[(size_t) UiStyle::baseColourIndex];
    return silentShown ? dimmed (plain) : plain;
}

void NoiseGateMeterComponent::update()
{
    silentNow = isSilent();
    CorvMeterComponent::update();
    // Copied only after the base update, since needsRepaint() would otherwise compare equal values
    // and miss a change at a steady level.
    silentShown = silentNow;
}

bool NoiseGateMeterComponent::needsRepaint()
{
    return silentNow != silentShown;
}
