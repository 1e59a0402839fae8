#pragma once

// What the main window shows in place of the control panel until the panel's sections exist: the
// window's ground and the product's name in the style's title face, filling the page, and below the
// title the rack row (PluginDetailsComponent), which the main window's refreshes and ticks reach.
// It counts its refreshes, so that a test can see the window refresh its panel. Message thread
// only.

#include "ui/main/ControlPanelPage.h"
#include "ui/main/PluginDetailsComponent.h"

#include <memory>

class PlaceholderPanel : public ControlPanelPage
{
public:
    /** The page alone, without a rack row. */
    explicit PlaceholderPanel (UiStyle& styleToUse);

    /** The page with the rack row of the window's context. */
    PlaceholderPanel (MainWindow& mainWindow, const UiContext& context);
    ~PlaceholderPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void refresh (bool rebuildModules) override;
    void update() override;

    /** Where the rack row lies: the page's width, from rackTopPerPageHeight of its height down. */
    juce::Rectangle<int> getRackArea() const;

    /** The rack row; null for the page alone. */
    PluginDetailsComponent* getRack() const noexcept { return rack.get(); }

    /** Where the title is drawn, and in which font; both follow the page's size. */
    juce::Rectangle<int> getTitleArea() const;
    juce::Font getTitleFont() const;

    static juce::String getTitle() { return PELVANORE_PRODUCT_NAME; }

    int getRefreshCount() const noexcept { return refreshCount; }

private:
    std::unique_ptr<PluginDetailsComponent> rack;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderPanel)
};
