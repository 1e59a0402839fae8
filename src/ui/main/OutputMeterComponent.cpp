/*
 * Feeds the base meter with the level of one output channel. update() takes the levels before the
 * base looks at them, so getValue() answers for both bars from one and the same copy.
 */
#include "ui/main/OutputMeterComponent.h"

#include "ui/main/NoiseGateMeterComponent.h"
#include "ui/toolkit/UiStyle.h"

OutputMeterComponent::OutputMeterComponent (UiStyle& styleToUse, UiContext::Player& playerToUse, Look lookToUse)
    : CorvMeterComponent (styleToUse),
      player (playerToUse),
      look (lookToUse)
{
}

void OutputMeterComponent::update()
{
    player.copyOutputLevels (latest); // busy: the previous reading stays
    CorvMeterComponent::update();
}

float OutputMeterComponent::getValue (int channel)
{
    if (channel != 0 && ! look.bothChannels)
        return 0.0f;

    return levelOf (latest, look.channel);
}

juce::Colour OutputMeterComponent::getColour (int, float level)
{
    // A level of exactly 1.0 already counts as clipping, and the clipping colour is not shaded.
    if (level >= 1.0f)
        return getStyle().palette[(size_t) NoiseGateMeterComponent::clipPaletteIndex];

    return getStyle().shaded (getStyle().palette[(size_t) look.paletteIndex]);
}
