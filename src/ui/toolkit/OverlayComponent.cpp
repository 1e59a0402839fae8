/*
 * Fills its whole area with one colour and takes the clicks that land on it.
 */
#include "ui/toolkit/OverlayComponent.h"

OverlayComponent::OverlayComponent (juce::Colour colourToUse)
    : colour (colourToUse)
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
}

OverlayComponent::~OverlayComponent() = default;

void OverlayComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}
