#pragma once

// What the editor shows until the main window exists: the window's ground and the product's
// name in the style's title face, filling the editor. Message thread only.

#include "ui/toolkit/UiStyle.h"

class EditorPlaceholder : public juce::Component
{
public:
    /** The style is not owned and must outlive the component. */
    explicit EditorPlaceholder (UiStyle& styleToUse);

    void paint (juce::Graphics& g) override;

    /** Where the title is drawn, and in which font; both follow the component's size. */
    juce::Rectangle<int> getTitleArea() const;
    juce::Font getTitleFont() const;

    static juce::String getTitle() { return PELVANORE_PRODUCT_NAME; }

private:
    UiStyle& style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPlaceholder)
};
