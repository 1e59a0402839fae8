#include "ui/main/PlaceholderPanel.h"

namespace
{
constexpr float titleHeightPerPageHeight = 0.2f;
}

std::unique_ptr<ControlPanelPage> makeControlPanel (MainWindow& mainWindow, const UiContext&)
{
    return std::make_unique<PlaceholderPanel> (mainWindow.getStyle());
}

PlaceholderPanel::PlaceholderPanel (UiStyle& styleToUse)
    : ControlPanelPage (styleToUse)
{
    setOpaque (true);
}

juce::Font PlaceholderPanel::getTitleFont() const
{
    return getStyle().bebas.withHeight ((float) getHeight() * titleHeightPerPageHeight);
}

juce::Rectangle<int> PlaceholderPanel::getTitleArea() const
{
    return getLocalBounds().withSizeKeepingCentre (getWidth(), juce::roundToInt (getTitleFont().getHeight()));
}

void PlaceholderPanel::paint (juce::Graphics& g)
{
    g.fillAll (windowColour);
    g.setColour (lightTextColour);
    g.setFont (getTitleFont());
    g.drawText (getTitle(), getTitleArea(), juce::Justification::centred, false);
}

void PlaceholderPanel::refresh (bool)
{
    ++refreshCount;
}
