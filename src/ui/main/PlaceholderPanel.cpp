#include "ui/main/PlaceholderPanel.h"

namespace
{
constexpr float titleHeightPerPageHeight = 0.2f;
constexpr float rackTopPerPageHeight = 0.65f;
} // namespace

std::unique_ptr<ControlPanelPage> makeControlPanel (MainWindow& mainWindow, const UiContext& context)
{
    return std::make_unique<PlaceholderPanel> (mainWindow, context);
}

PlaceholderPanel::PlaceholderPanel (UiStyle& styleToUse)
    : ControlPanelPage (styleToUse)
{
    setOpaque (true);
}

PlaceholderPanel::PlaceholderPanel (MainWindow& mainWindow, const UiContext& context)
    : PlaceholderPanel (mainWindow.getStyle())
{
    rack = std::make_unique<PluginDetailsComponent> (mainWindow, context);
    addAndMakeVisible (*rack);
}

PlaceholderPanel::~PlaceholderPanel()
{
    rack.reset();
}

juce::Rectangle<int> PlaceholderPanel::getRackArea() const
{
    const int top = (int) ((float) getHeight() * rackTopPerPageHeight);
    return { 0, top, getWidth(), getHeight() - top };
}

void PlaceholderPanel::resized()
{
    if (rack != nullptr)
        rack->setBounds (getRackArea());
}

void PlaceholderPanel::update()
{
    if (rack != nullptr)
        rack->update();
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

void PlaceholderPanel::refresh (bool rebuildModules)
{
    ++refreshCount;

    if (rack != nullptr)
        rack->refresh (rebuildModules);
}
