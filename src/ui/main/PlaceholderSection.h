#pragma once

// A section of the control panel that is not built yet, standing in its place: the section's
// title on its header bar, its header colour and ground, its height in rows, and the help pages
// that explain it, which it registers over its whole area. It counts the panel's refreshes and
// updates, so that a test can see the panel drive it.
//
// Message thread only.

#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/SectionComponent.h"

class PlaceholderSection : public SectionComponent,
                           public ControlPanelSection
{
public:
    /** How the section looks: its title (empty: no header), header colour (a palette entry of the
        style), ground, rows and help pages. */
    struct Look
    {
        juce::String title;
        int headerPaletteIndex = UiStyle::baseColourIndex;
        juce::Colour ground;
        int rows = 0;
        juce::Array<int> helpPages;
    };

    PlaceholderSection (UiStyle& style, const Look& look);

    int getNumRows() override { return rows; }
    void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds) override;
    void update() override { ++updateCount; }
    void refreshSection (bool) override { ++refreshCount; }

    int getUpdateCount() const noexcept { return updateCount; }
    int getRefreshCount() const noexcept { return refreshCount; }

private:
    const int rows;
    const juce::Array<int> helpPages;
    int updateCount = 0;
    int refreshCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderSection)
};
