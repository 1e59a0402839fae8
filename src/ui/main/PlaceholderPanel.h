#pragma once

// What the main window shows in place of the control panel until the panel's sections exist: the
// window's ground and the product's name in the style's title face, filling the page. It counts
// its refreshes, so that a test can see the window refresh its panel. Message thread only.

#include "ui/main/ControlPanelPage.h"

class PlaceholderPanel : public ControlPanelPage
{
public:
    explicit PlaceholderPanel (UiStyle& styleToUse);

    void paint (juce::Graphics& g) override;
    void refresh (bool rebuildModules) override;

    /** Where the title is drawn, and in which font; both follow the page's size. */
    juce::Rectangle<int> getTitleArea() const;
    juce::Font getTitleFont() const;

    static juce::String getTitle() { return PELVANORE_PRODUCT_NAME; }

    int getRefreshCount() const noexcept { return refreshCount; }

private:
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderPanel)
};
