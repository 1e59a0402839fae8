#pragma once

// The help viewer's centred panel, for a help page that explains no area of the page: the page's
// title and text on a rounded whitesmoke ground, with a picture from the style's drawables centred
// under the text when the page has one and the archive holds it. A click opens the text's link to
// the maker's website (HelpPanel).
//
// Message thread only.

#include "ui/toolkit/HelpPanel.h"

#include <memory>

class CustomHelpComponent : public HelpPanel
{
public:
    static constexpr juce::uint32 groundColour = 0xfff5f5f5; // juce::Colours::whitesmoke

    /** Lays the panel out for the width: the title part (even for an empty title), the text, then
        the drawable of that name (none for an empty name or one the archive lacks). */
    CustomHelpComponent (UiStyle& style, const juce::String& drawableName, int margin, const juce::String& title,
                         const juce::String& text, int width);
    ~CustomHelpComponent() override;

    /** The picture under the text, or null. */
    juce::Drawable* getImage() const noexcept { return image.get(); }

private:
    std::unique_ptr<juce::Drawable> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomHelpComponent)
};
