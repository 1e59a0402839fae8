#pragma once

// The help viewer's panel beside an explained area: a help page's title (when it has one) and text
// on a rounded lightTextColour ground, as high as the text needs at the width it is laid out for.
// The viewer places it; a click opens the text's link to the maker's website (HelpPanel).
//
// Message thread only.

#include "ui/toolkit/HelpPanel.h"

class HelpTextComponent : public HelpPanel
{
public:
    /** layoutMode is the platform's layout mode the viewer runs in (1 for the compact layout). */
    HelpTextComponent (UiStyle& style, int margin, int layoutMode);
    ~HelpTextComponent() override;

    /** Lays the title and the text out for the width and takes the size they need: that width (or
        the text's, when wider) and the text's height plus twice the margin. The position stays. */
    void setText (const juce::String& title, const juce::String& text, int width);

    int getLayoutMode() const noexcept { return layoutMode; }

private:
    const int layoutMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpTextComponent)
};
