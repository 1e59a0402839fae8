/*
 * Draws a centred title whose font and strip are worked out afresh from the component's current
 * height, so resizing needs no stored layout.
 */
#include "shell/EditorPlaceholder.h"

namespace
{
// An editor 600 pixels high gets a title 120 high.
constexpr float titleHeightPerWindowHeight = 0.2f;
}

EditorPlaceholder::EditorPlaceholder (UiStyle& styleToUse)
    : style (styleToUse)
{
    // Holds only while paint() fills the whole bounds, since JUCE then skips painting what lies
    // behind.
    setOpaque (true);
}

juce::Font EditorPlaceholder::getTitleFont() const
{
    return style.bebas.withHeight ((float) getHeight() * titleHeightPerWindowHeight);
}

juce::Rectangle<int> EditorPlaceholder::getTitleArea() const
{
    return getLocalBounds().withSizeKeepingCentre (getWidth(), juce::roundToInt (getTitleFont().getHeight()));
}

void EditorPlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (windowColour);
    g.setColour (lightTextColour);
    g.setFont (getTitleFont());
    g.drawText (getTitle(), getTitleArea(), juce::Justification::centred, false);
}
